#pragma once
// The worker threads of a run. All are detached toolkit threads that delete
// themselves; a worker reaches its progress window only through the
// workers' table it shares with it (WorkerSlots), which outlives both.

#include "plugin_host/plugin_api.h"

#include <wx/string.h>
#include <wx/thread.h>

#include <atomic>
#include <memory>

class ThreadWindow;
class WorkerSlots;

class MainThread : public wxThread
{
public:
    MainThread(ThreadWindow* window, PluginFunctions* plugin);

    // The toolkit's stop request, or the run's (StopAll).
    bool TestDestroy() override;
    // Under the slot lock (WorkerSlots).
    void RequestStop() { m_stop = true; }
    void SetWindow(ThreadWindow* window) { m_window = window; }
    ThreadWindow* GetWindowLocked() const { return m_window; }
    WorkerSlots& Slots() { return *m_slots; }

protected:
    // Worker thread, as it ends: leaves its slot and the table's live list.
    void OnExit() override;

    // Guarded by the slot lock; for the cancel worker by the cancel lock.
    ThreadWindow* m_window;
    PluginFunctions* m_plugin;
    std::shared_ptr<WorkerSlots> m_slots;

private:
    std::atomic<bool> m_stop{false};
};

// Searches one plug-in and hands its hits to the run.
class LeechThread : public MainThread
{
public:
    LeechThread(ThreadWindow* window, PluginFunctions* plugin, const wxString& text, uint32_t category);
    void SetRow(int row) { m_row = row; }

protected:
    ExitCode Entry() override;

private:
    wxString m_text;
    uint32_t m_category;
    int m_row = -1;
};

// Saves one part of one hit to a file.
class DownloadCoverThread : public MainThread
{
public:
    DownloadCoverThread(ThreadWindow* window, PluginFunctions* plugin, uint32_t index, uint32_t part,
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
class DownloadPreviewThread : public MainThread
{
public:
    DownloadPreviewThread(ThreadWindow* window, PluginFunctions* plugin, uint32_t index, uint32_t part,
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

// Asks (through the GUI thread) whether to cancel, then cancels.
class CancelThread : public MainThread
{
public:
    explicit CancelThread(ThreadWindow* window);

protected:
    ExitCode Entry() override;
    void OnExit() override;
};
