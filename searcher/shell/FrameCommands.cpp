/*
 * Turns the main window's menu items, buttons, Enter key, part-label clicks and list events, and
 * the end of each run, into work on the Frame and its search service. Search, Preview and a
 * download each refuse while a run is pending, check the selection and settings, stop the
 * background size run, and hand a new run to a ThreadWindow that starts it. When a run ends,
 * OnDownloadDone first ends it in the service so the next command may start. It then reports a
 * save, shows the preview or lists the hits. A cover whose file name is taken is replaced, kept
 * beside the old file or discarded here, before its pending file is released.
 */
#include "searcher/shell/FrameCommands.h"

#include "platform/AtomicFile.h"
#include "platform/Browser.h"
#include "platform/ProgramFolder.h"
#include "plugin_host/Categories.h"
#include "plugin_host/PluginManager.h"
#include "searcher/engine/DownloadDoneEvent.h"
#include "searcher/engine/RunReport.h"
#include "searcher/engine/SearchService.h"
#include "searcher/engine/ThreadWindow.h"
#include "searcher/shell/Frame.h"
#include "searcher/shell/Help.h"
#include "searcher/shell/Ids.h"
#include "searcher/update/UpdatePrompt.h"
#include "searcher/windows/About.h"
#include "searcher/windows/ConfigurationWindow.h"
#include "searcher/windows/PreviewPane.h"
#include "gui/MessageBox.h"
#include "settings/TheSettings.h"

#include <wx/choice.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cerrno>

// The wxID_ANY entries catch every id. OnMenu and OnButton map the id through Ids().Which and skip
// anything that is not one of their commands, so other handlers still see it.
wxBEGIN_EVENT_TABLE(FrameCommands, wxEvtHandler)
    EVT_MENU(wxID_ANY, FrameCommands::OnMenu)
    EVT_BUTTON(wxID_ANY, FrameCommands::OnButton)
    EVT_LEFT_DOWN(FrameCommands::OnPartClick)
    EVT_SIZE(FrameCommands::OnListSize)
    EVT_LIST_ITEM_SELECTED(wxID_ANY, FrameCommands::OnItemSelected)
    EVT_LIST_COL_CLICK(wxID_ANY, FrameCommands::OnColumnClick)
    EVT_TEXT_ENTER(wxID_ANY, FrameCommands::OnTextEnter)
wxEND_EVENT_TABLE()

namespace {

// The checks' message boxes: centred, no parent.
void ShowCheckMessage(const wxString& text)
{
    wxMessageBox(text, "Message", wxOK | wxICON_ERROR | wxCENTRE, nullptr);
}

// An error of 0 means no system reason was learnt, so EIO is put in and the message always names
// one; for example, a failed check that left error at 0 shows the EIO text.
wxString CannotWriteText(const wxString& folder, int error)
{
    // TRANSLATORS: the folder, then the system's reason ("Permission denied").
    return wxString::Format(_("The cover could not be saved in the folder %s:\n%s"), folder,
                            wxSysErrorMsgStr(error != 0 ? error : EIO));
}

} // namespace

// The download-done event is bound at run time rather than in the table; its handler ends the run
// in the service before doing anything else.
FrameCommands::FrameCommands(Frame* frame) : m_frame(frame)
{
    Bind(wxEVT_DOWNLOAD_DONE, &FrameCommands::OnDownloadDone, this);
}

void FrameCommands::OnMenu(wxCommandEvent& event)
{
    switch (m_frame->Ids().Which(event.GetId())) {
    // The order matters: sizes stop before the dialog. The list is rebuilt after it, so a new
    // smallest size filters rows. The size run restarts last, so it asks only about the rows now
    // listed.
    case ShellCommand::Configuration:
        // The dialog may unload a plug-in the size run is asking.
        m_frame->StopSizes();
        ShowConfiguration(m_frame);
        // The smallest cover size applies at once.
        m_frame->RelistHits();
        m_frame->StartSizes();
        break;
    case ShellCommand::Update:
        StartUpdater();
        break;
    case ShellCommand::About:
        ShowAbout(m_frame);
        break;
    case ShellCommand::Site:
        OpenInBrowser(HomePageAddress());
        break;
    case ShellCommand::Help:
        ShowHelp(GetProgramFolder());
        break;
    // Unknown ids are skipped so the frame's own menu handlers still receive them.
    default:
        event.Skip();
        break;
    }
}

void FrameCommands::StartUpdater()
{
    StartUpdaterAndClose(m_frame);
}

void FrameCommands::OnButton(wxCommandEvent& event)
{
    switch (m_frame->Ids().Which(event.GetId())) {
    case ShellCommand::Search:
        Search();
        break;
    case ShellCommand::Download:
        // The preview's Download is off only while DownloadHit runs its checks and folder
        // question, so it cannot be pressed twice meanwhile; it comes back on when DownloadHit
        // returns, whether a run started or not.
        EnablePreviewDownload(false);
        DownloadHit(m_frame->GetSelectedRow(), SelectedPart());
        EnablePreviewDownload(true);
        break;
    case ShellCommand::Preview:
        Preview();
        break;
    default:
        event.Skip();
        break;
    }
}

void FrameCommands::EnablePreviewDownload(bool enable)
{
    // Until the first preview creates the pane there is nothing to enable or disable.
    if (PreviewPane* preview = m_frame->GetPreviewPane())
        preview->EnableDownload(enable);
}

// One run at a time: until the last run has been reported (the service's
// run is ended), a command that reaches here anyway (a queued Enter) starts
// nothing.
bool FrameCommands::RunPending() const
{
    return m_frame->Searches().Busy();
}

void FrameCommands::ShowRun(std::shared_ptr<SearchRun> run, CoverHitList* results)
{
    if (!run)
        return;
    // The window is not kept here: the frame is its parent and, as OnDownloadDone notes, it
    // destroys itself when the run ends. results is where a search run puts its hits; preview and
    // download runs pass null.
    auto* window = new ThreadWindow(m_frame);
    window->StartRun(m_frame->Searches(), std::move(run), results);
}

void FrameCommands::Search()
{
    if (RunPending())
        return;
    EnablePreviewDownload(false);
    wxString text = m_frame->GetSearchText()->GetValue();
    // Trim(true) removes trailing whitespace only; leading spaces stay in the search and in the
    // stored latest search.
    text.Trim(true);
    TheSettings->SetLatestSearch(text);

    wxChoice* choice = m_frame->GetCategoryChoice();
    int selection = choice->GetSelection();
    if (selection == wxNOT_FOUND) {
        choice->SetFocus();
        wxMessageBox(_("Couldn't find a plug-in with the requested cover-type"), _("Error"), wxOK | wxICON_ERROR,
                     m_frame);
        return;
    }
    wxString name = choice->GetString(selection);
    uint32_t category = CategoryFromName(name);
    // By its English name: the translated one is lost with a change of language.
    TheSettings->SetLatestLabelType(CategoryStoredName(category));

    // No run when no loaded plug-in searches this category: nothing to do.
    std::shared_ptr<SearchRun> run =
        m_frame->Searches().NewSearch(text, category, TheSettings ? TheSettings->GetMaxResults() : 0);
    // Returning here leaves the earlier hits, their size run and the preview pane's hit as they
    // were.
    if (!run)
        return;
    // The sizes of the last hits are no longer wanted, and the run replaces them.
    m_frame->StopSizes();
    // The run replaces the hit list the pane's row points into.
    if (PreviewPane* preview = m_frame->GetPreviewPane())
        preview->ForgetHit();
    // The frame's hit list is the run's results, so the list the pane pointed into is the one
    // being refilled.
    ShowRun(std::move(run), &m_frame->GetHits());
}

void FrameCommands::Preview()
{
    if (RunPending())
        return;
    uint32_t part = 0;
    CoverHit hit;
    PluginFunctions* plugin = SelectHit(m_frame->GetSelectedRow(), &part, &hit);
    if (!plugin)
        return;
    // The stored "don't ask" flag goes into PreviewGoesOn, whose callback may show the question
    // and write the box's tick back through dontAskOut; the possibly changed flag is stored again
    // even when the preview does not go on.
    bool dontAsk = TheSettings->GetNoPreview();
    const bool goOn = SearchService::PreviewGoesOn(plugin->Can_Show_Preview(), &dontAsk, [this](bool* dontAskOut) {
        Vesko_MessageBox box(_("There is no preview available on this site, shall I download the cover instead?"),
                             _("Question"), wxYES_NO | wxICON_QUESTION, m_frame, dontAskOut);
        return box.GetResult() != 8;
    });
    TheSettings->SetNoPreview(dontAsk);
    if (!goOn)
        return;
    // From here the preview's Download stays off until the run ends: OnDownloadDone turns it back
    // on after a cancel, or ShowPreview shows the new image.
    EnablePreviewDownload(false);

    // One call at a time per plug-in: the size run waits until this one is done.
    m_frame->StopSizes();
    ShowRun(m_frame->Searches().NewPreview(plugin, hit, part), nullptr);
}

PluginFunctions* FrameCommands::SelectHit(long row, uint32_t* partOut, CoverHit* hitOut)
{
    // HitOfRow maps the displayed row through the size filter and the chosen order; -1 for no row
    // reaches SelectHitAt as no selection.
    return SelectHitAt(m_frame->HitOfRow(row), partOut, hitOut);
}

PluginFunctions* FrameCommands::SelectHitAt(long hit, uint32_t* partOut, CoverHit* hitOut)
{
    // Rejects -1 and any place past the end, e.g. hit 5 when the list now holds 3.
    if (hit < 0 || static_cast<size_t>(hit) >= m_frame->GetHits().size()) {
        ShowCheckMessage(_("Please select the name of a cover first!"));
        return nullptr;
    }
    // A null partOut skips the part check: DownloadHitAt passes null because its part comes from
    // its caller, and it checks that part for 0 itself.
    if (partOut) {
        *partOut = SelectedPart();
        if (*partOut == 0) {
            ShowCheckMessage(_("Please select which part of the cover first!"));
            return nullptr;
        }
    }
    *hitOut = m_frame->GetHits()[hit];
    // Looked up by the hit's site; null when no loaded plug-in serves that site any more.
    PluginFunctions* plugin = m_frame->PluginOfSite(hitOut->site);
    if (!plugin)
        ShowCheckMessage(_("Couldn't find plug-in to download the cover!"));
    return plugin;
}

uint32_t FrameCommands::SelectedPart() const
{
    return m_frame->SelectedPart();
}

void FrameCommands::DownloadHit(long row, uint32_t part)
{
    DownloadHitAt(m_frame->HitOfRow(row), part);
}

void FrameCommands::DownloadHitAt(long at, uint32_t part)
{
    if (RunPending())
        return;
    CoverHit hit;
    PluginFunctions* plugin = SelectHitAt(at, nullptr, &hit);
    if (!plugin)
        return;
    if (part == 0) {
        ShowCheckMessage(_("Please select which part of the cover first!"));
        return;
    }
    SearchService::SaveOptions options;
    options.autoSave = TheSettings->GetAutoSave();
    options.saveTo = TheSettings->GetSaveTo();
    options.rememberLast = TheSettings->GetRememberLastSave();
    options.latestSaveTo = TheSettings->GetLatestSaveTo();
    // DownloadFolder decides from the settings whether the folder is fixed or asked for;
    // step.folder is then either the folder itself or where the chooser starts.
    const SearchService::FolderStep step = SearchService::DownloadFolder(options);
    wxString folder = step.folder;
    if (step.ask) {
        folder = m_frame->ChooseFolder(_("Select folder to save covers to"), step.folder);
        // An empty answer means the user cancelled: nothing is saved and nothing is said.
        if (folder.empty())
            return;
        // Only a folder the user picked is remembered, and only when remember-last is on.
        if (options.rememberLast)
            TheSettings->SetLatestSaveTo(folder);
    }
    // Also catches a configured or remembered folder that no longer exists.
    if (!wxDirExists(folder)) {
        ShowCheckMessage(_("Cannot find target folder! Aborting..."));
        return;
    }
    const wxString path = SearchService::CoverPath(folder, hit.name, part);
    // A folder that takes no file is said before anything is fetched.
    int error = 0;
    if (!SearchService::FolderTakesFile(path, &error)) {
        TellNotSaved(CannotWriteText(wxPathOnly(path), error));
        return;
    }

    // As with a preview, the size run stops so that the plug-in handles one call at a time.
    m_frame->StopSizes();
    ShowRun(m_frame->Searches().NewDownload(plugin, hit, part, path), nullptr);
}

void FrameCommands::OnPartClick(wxMouseEvent& event)
{
    auto* label = dynamic_cast<wxStaticText*>(event.GetEventObject());
    // The same handler sits on the list and the frame, so a left click on anything that is not one
    // of the part labels gets -1 and is skipped.
    int index = label ? m_frame->PartLabelIndex(label) : -1;
    if (index < 0) {
        event.Skip();
        return;
    }
    // The new states come from the old ones and the clicked label, and SetPartStates writes them
    // as the labels' colours.
    m_frame->SetPartStates(shell::PartStatesAfterClick(m_frame->GetPartStates(), index));
}

void FrameCommands::OnListSize(wxSizeEvent& event)
{
    // Skipped first so the list still handles its own resize; the widths below are set on top of
    // it.
    event.Skip();
    auto* list = dynamic_cast<wxListView*>(event.GetEventObject());
    if (!list)
        return;
    int site, name, size;
    // The client width is split among the three columns given the Size column's width; columns 0,
    // 1 and 2 are Site, Name and Size.
    shell::ResultColumnWidths(list->GetClientSize().x, m_frame->SizeColumnWidth(), &site, &name, &size);
    list->SetColumnWidth(0, site);
    list->SetColumnWidth(1, name);
    list->SetColumnWidth(2, size);
}

void FrameCommands::OnItemSelected(wxListEvent& event)
{
    if (event.GetEventObject() != m_frame->GetResultList()) {
        event.Skip();
        return;
    }
    // The list keeping the same hit selected as it is rewritten leaves the
    // part the user ticked alone.
    if (m_frame->IsRelisting())
        return;
    // With no selected row the hit is -1 and the parts mask 0, so the labels are set as for a hit
    // with no parts.
    const long hit = m_frame->HitOfRow(m_frame->GetSelectedRow());
    const uint32_t parts = hit >= 0 ? m_frame->GetHits()[hit].parts : 0;
    m_frame->SetPartStates(shell::PartStatesForHit(parts));
}

void FrameCommands::OnColumnClick(wxListEvent& event)
{
    if (event.GetEventObject() != m_frame->GetResultList()) {
        event.Skip();
        return;
    }
    m_frame->ColumnClicked(event.GetColumn());
}

void FrameCommands::OnDownloadDone(wxDownloadDoneEvent& event)
{
    // The run's window is destroying itself; the next run may start.
    m_frame->Searches().EndRun(event.GetRun());
    switch (event.GetStatus()) {
    case kRunDownloadDone:
        // After the user's own cancel nothing is said.
        if (event.GetReport() && !event.IsCancelled())
            ReportSave(*event.GetReport());
        m_frame->StartSizes();
        break;
    case kRunPreviewDone:
        // After the user's own cancel the pane stays as it was.
        if (event.IsCancelled())
            EnablePreviewDownload(true);
        else
            m_frame->ShowPreview(m_frame->GetSelectedRow(), SelectedPart(), event.GetText());
        m_frame->StartSizes();
        break;
    // Any other status, the end of a search among them, lists the hits or says there are none,
    // naming the unreachable sites when a report came with the event.
    default:
        m_frame->ShowSearchResults(event.GetReport() ? event.GetReport()->unreachable : wxArrayString());
        break;
    }
}

void FrameCommands::ReportSave(RunReport& report)
{
    using Save = RunReport::Save;
    switch (report.save) {
    // Nothing was saved and nothing needs saying; the status line keeps its text.
    case Save::None:
        break;
    case Save::Saved:
        TellSaved(wxString::Format(_("Saved as %s"), report.path), report.path);
        break;
    case Save::NameTaken:
        PlaceOverTakenName(report);
        break;
    case Save::FolderNotWritable:
        TellNotSaved(CannotWriteText(report.path, report.error));
        break;
    case Save::Unreachable:
        TellNotSaved(wxString::Format(_("%s could not be reached, so the cover was not saved."), report.site) +
                     "\n\n" + _("Check the network connection and the proxy in the configuration."));
        break;
    case Save::NotDelivered:
        // TRANSLATORS: the site, the part ("Back"), the cover's title.
        TellNotSaved(wxString::Format(_("%s has no %s of \"%s\", so nothing was saved."), report.site,
                                      PartName(report.part), report.name));
        break;
    }
}

void FrameCommands::PlaceOverTakenName(RunReport& report)
{
    // The downloaded cover waits in report.pending until it is committed over the taken name,
    // saved under a numbered name beside it, or discarded.
    AtomicFile& file = *report.pending;
    const wxString taken = report.path;
    const wxString folder = wxPathOnly(taken);
    bool placed = false;
    if (TheSettings->GetAutoSave()) {
        // Saving without a question never replaces a file.
        placed = SearchService::KeepBoth(file);
        if (placed) {
            // TRANSLATORS: the new file's path, then the name another file has.
            TellSaved(wxString::Format(_("Saved as %s (%s was taken)"), file.Target(), wxFileNameFromPath(taken)),
                      file.Target());
        }
    } else {
        wxMessageDialog ask(m_frame,
                            // TRANSLATORS: a file name, then its folder.
                            wxString::Format(_("A file named %s is already in the folder %s."),
                                             wxFileNameFromPath(taken), folder) +
                                "\n\n" +
                                _("Replace it with the new cover, or keep both and save the new one under a "
                                  "numbered name?"),
                            _("Save cover"), wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION);
        // Yes and No become Replace and Keep both; wxNO_DEFAULT makes Keep both, not Replace, the
        // default button.
        ask.SetYesNoCancelLabels(_("&Replace"), _("&Keep both"), wxID_CANCEL);
        switch (ask.ShowModal()) {
        case wxID_YES:
            placed = file.Commit();
            break;
        case wxID_NO:
            placed = SearchService::KeepBoth(file);
            break;
        // Closing the dialog lands here too.
        default:
            // Cancelled: the new cover goes, the old file stays as it was.
            file.Discard();
            m_frame->SetStatusLine(wxString());
            return;
        }
        if (placed)
            TellSaved(wxString::Format(_("Saved as %s"), file.Target()), file.Target());
    }
    if (!placed)
        TellNotSaved(CannotWriteText(folder, file.AlreadyExists() ? EEXIST : file.Error()));
    report.pending.reset();
}

void FrameCommands::TellSaved(const wxString& text, const wxString& path)
{
    m_frame->SetStatusLine(text, wxPathOnly(path));
}

void FrameCommands::TellNotSaved(const wxString& reason)
{
    // An earlier "Saved as" would now mislead.
    m_frame->SetStatusLine(wxString());
    wxMessageBox(reason, _("Error"), wxOK | wxICON_ERROR, m_frame);
}

void FrameCommands::OnTextEnter(wxCommandEvent& WXUNUSED(event))
{
    // Enter becomes a queued click on the Search button rather than a direct call, so it goes
    // through OnButton and RunPending just as a click does.
    wxCommandEvent click(wxEVT_BUTTON, m_frame->Ids()[ShellCommand::Search]);
    AddPendingEvent(click);
}
