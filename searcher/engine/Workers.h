#pragma once
// The worker threads of a run. All are joinable toolkit threads; a worker
// reaches nothing but its run (SearchRun), which joins and deletes every
// worker before it goes.

#include "plugin_host/plugin_api.h"

#include <wx/string.h>
#include <wx/thread.h>

#include <atomic>

class SearchRun;
struct CoverHit;
struct PictureSize;

// What the plug-in tells of each part of hit without a request (nothing
// when it lacks the optional export).
void ReadKnownSizes(PluginFunctions* plugin, CoverHit* hit);
// One part's picture from the plug-in, fetch allowing a request; false when
// it knows nothing (size unchanged).
bool ReadPictureSize(PluginFunctions* plugin, uint32_t index, uint32_t part, bool fetch, PictureSize* size);

// What every worker of a run is: its run, its plug-in and its stop.
class RunWorker : public wxThread
{
public:
    RunWorker(SearchRun& run, PluginFunctions* plugin);

    // The toolkit's stop request, or the run's.
    bool TestDestroy() override;
    // Under the slot lock.
    void RequestStop();
    SearchRun& Owner() { return m_run; }
    // A job of the run (not the cancel worker).
    virtual bool IsJob() const { return true; }

protected:
    // Worker thread, as it ends: leaves the run.
    void OnExit() override;

    SearchRun& m_run;
    PluginFunctions* m_plugin;

private:
    std::atomic<bool> m_stop{false};
    // 0 running, 1 its stop announced to the plug-ins, 2 ended.
    std::atomic<int> m_announced{0};
};

// Searches one plug-in and hands its hits to the run.
class SearchWorker : public RunWorker
{
public:
    // searching: the row's first text, with %s for the site; maxResults: 0
    // for no limit.
    SearchWorker(SearchRun& run, PluginFunctions* plugin, const wxString& text, const wxString& searching,
                uint32_t category, int maxResults);
    void SetRow(int row) { m_row = row; }

protected:
    ExitCode Entry() override;

private:
    wxString m_text;
    wxString m_searching;
    uint32_t m_category;
    int m_maxResults;
    int m_row = -1;
};

// Saves one part of one hit to a file.
class CoverWorker : public RunWorker
{
public:
    CoverWorker(SearchRun& run, PluginFunctions* plugin, uint32_t index, uint32_t part,
                        const wxString& name, const wxString& path);
    void SetRow(int row) { m_row = row; }

protected:
    ExitCode Entry() override;

private:
    uint32_t m_index;
    int m_row = -1;
    uint32_t m_part;
    wxString m_name;
    wxString m_path;
};

// Fetches one part of one hit for the preview window.
class PreviewWorker : public RunWorker
{
public:
    PreviewWorker(SearchRun& run, PluginFunctions* plugin, uint32_t index, uint32_t part,
                          const wxString& name);
    void SetRow(int row) { m_row = row; }

protected:
    ExitCode Entry() override;

private:
    uint32_t m_index;
    int m_row = -1;
    uint32_t m_part;
    wxString m_name;
};

// Has the user asked whether to cancel, then cancels on Yes.
class CancelWorker : public RunWorker
{
public:
    explicit CancelWorker(SearchRun& run);
    bool IsJob() const override { return false; }

protected:
    ExitCode Entry() override;
};
