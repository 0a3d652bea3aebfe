#pragma once
// Every command of the main window: the menu, the three buttons, Enter in
// the search text, the part labels, the result list's selection and size,
// and the end of a run. The main window pushes one onto itself, one onto its
// result list and one onto each part label; they share one event table, so
// each handler first checks where its event comes from. GUI thread.

#include "plugin_host/plugin_api.h"
#include "searcher/engine/CoverHit.h"

#include <wx/event.h>
#include <wx/listctrl.h>

#include <cstdint>
#include <memory>

class Frame;
class SearchRun;
class wxDownloadDoneEvent;
struct RunReport;

class FrameCommands : public wxEvtHandler
{
public:
    explicit FrameCommands(Frame* frame);

    // The plug-in of the hit in row, after the checks the commands share (a
    // row, with partOut a selected part, a plug-in still loaded); null after
    // the message that says what is missing.
    PluginFunctions* SelectHit(long row, uint32_t* partOut, CoverHit* hitOut);
    // The same for a hit by its place in the hit list (-1: none).
    PluginFunctions* SelectHitAt(long hit, uint32_t* partOut, CoverHit* hitOut);
    uint32_t SelectedPart() const;
    // Saves one part of the hit in row: picks the folder, builds the file
    // name and starts the download run.
    void DownloadHit(long row, uint32_t part);
    // The same for a hit by its place in the hit list (the preview's).
    void DownloadHitAt(long hit, uint32_t part);

private:
    void OnMenu(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnPartClick(wxMouseEvent& event);
    void OnListSize(wxSizeEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnDownloadDone(wxDownloadDoneEvent& event);
    void OnTextEnter(wxCommandEvent& event);

    void Search();
    void Preview();
    void StartUpdater();
    void EnablePreviewDownload(bool enable);
    bool RunPending() const;
    // A progress window for the service's new run, which it starts; nothing
    // without a run.
    void ShowRun(std::shared_ptr<SearchRun> run, CoverHitList* results);
    // The end of a download: where the cover went, or why it was not saved.
    void ReportSave(RunReport& report);
    // The cover's name was taken: the user decides, or with auto-save both are kept.
    void PlaceOverTakenName(RunReport& report);
    void TellSaved(const wxString& text, const wxString& path);
    void TellNotSaved(const wxString& reason);

    Frame* m_frame;

    wxDECLARE_EVENT_TABLE();
};
