#include "updater/MyFrame.h"

#include "net/StopRequest.h"
#include "platform/Names.h"
#include "platform/Process.h"
#include "settings/Icons.h"
#include "settings/MessageBox.h"
#include "settings/Settings.h"
#include "update_client/UpdateRequests.h"
#include "updater/LoginDialogs.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <numeric>

namespace {
enum { ID_TREE = wxID_HIGHEST + 1, ID_BUTTON };

// How often a request on the GUI thread lets pending events through.
const long kYieldEveryMs = 50;

// Long entry names can ask for more than a small or scaled screen has: the
// window then takes the screen's width or height and the change view gives way.
void KeepOnScreen(wxTopLevelWindow* window)
{
    const wxRect area = wxDisplay(window).GetClientArea();
    wxRect r = window->GetRect();
    r.width = std::min(r.width, area.width);
    r.height = std::min(r.height, area.height);
    r.x = std::max(area.x, std::min(r.x, area.GetRight() + 1 - r.width));
    r.y = std::max(area.y, std::min(r.y, area.GetBottom() + 1 - r.height));
    if (r != window->GetRect())
        window->SetSize(r);
}

wxString LabelOf(UpdaterState state)
{
    switch (state) {
    case UpdaterState::Checking:
        return _("Checking for update...");
    case UpdaterState::RetrievingChanges:
        return _("Retrieving changes...");
    case UpdaterState::Ready:
        return _("Upgrade selected items");
    case UpdaterState::Upgrading:
        return _("Upgrading...");
    case UpdaterState::LoggingIn:
        return _("Trying to login...");
    }
    return wxString();
}
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
    EVT_TREE_ITEM_EXPANDING(ID_TREE, MyFrame::OnExpandCollapse)
    EVT_TREE_ITEM_COLLAPSING(ID_TREE, MyFrame::OnExpandCollapse)
    EVT_TREE_SEL_CHANGED(ID_TREE, MyFrame::OnSelectionChanged)
    EVT_TREE_STATE_IMAGE_CLICK(ID_TREE, MyFrame::OnStateImageClick)
    EVT_BUTTON(ID_BUTTON, MyFrame::OnButton)
    EVT_CLOSE(MyFrame::OnClose)
    EVT_IDLE(MyFrame::OnIdle)
wxEND_EVENT_TABLE()
// clang-format on

MyFrame::MyFrame(const wxString& title, bool beta, const wxString& folder)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMAXIMIZE_BOX | wxRESIZE_BORDER | wxCLOSE_BOX)
    , m_beta(beta)
    , m_folder(folder)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    wxIcon icon;
    icon.CopyFromBitmap(GetProgramPicture());
    SetIcon(icon);

    m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                          wxGA_HORIZONTAL | wxGA_SMOOTH | wxBORDER_SIMPLE);
    m_gauge->SetForegroundColour(wxColour(204, 204, 255));
    m_gauge->SetBackgroundColour(*wxWHITE);
    // Tall enough to be seen as a bar; some themes draw a hairline otherwise.
    m_gauge->SetMinSize(wxSize(-1, 14));

    m_tree = new wxTreeCtrl(this, ID_TREE, wxDefaultPosition, wxDefaultSize,
                            wxBORDER_SIMPLE | wxTR_HIDE_ROOT | wxTR_NO_LINES | wxTR_HAS_BUTTONS | wxTR_SINGLE);
    m_tree->SetStateImageList(GetImageList());
    m_changes = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxBORDER_NONE);
    m_changes->SetBackgroundColour(GetBackgroundColour());
    m_button = new wxButton(this, ID_BUTTON, LabelOf(UpdaterState::Checking));

    auto* rows = new wxBoxSizer(wxVERTICAL);
    rows->AddSpacer(3);
    rows->Add(m_gauge, 0, wxEXPAND | wxALL, 3);
    rows->AddSpacer(3);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    middle->Add(m_tree, 1, wxEXPAND | wxALL, 3);
    middle->Add(m_changes, 2, wxEXPAND | wxALL, 3);
    rows->Add(middle, 1, wxEXPAND);
    rows->AddSpacer(3);
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer(1);
    buttonRow->Add(m_button, 3);
    buttonRow->AddStretchSpacer(1);
    rows->Add(buttonRow, 0, wxEXPAND);
    rows->AddSpacer(3);
    SetSizer(rows);
    m_tree->SetMinSize(wxSize(-1, 200));
    SetMinClientSize(wxSize(480, 260));
    Fit();

    SetState(UpdaterState::Checking);
}

MyFrame::~MyFrame()
{
    // The image list is shared with the rest of the program.
    m_tree->SetStateImageList(nullptr);
}

MyFrame::BusyStep::BusyStep(MyFrame* frame)
    : m_frame(frame)
{
    ++m_frame->m_busy;
}

MyFrame::BusyStep::~BusyStep()
{
    // The window may be destroyed only once nothing of it is on the stack.
    if (--m_frame->m_busy == 0 && m_frame->m_closeRequested)
        m_frame->Close(m_frame->m_closeForced);
}

bool MyFrame::StopForClose()
{
    if (!m_closeRequested && m_sinceYield.Time() >= kYieldEveryMs) {
        wxSafeYield(this, true);
        m_sinceYield.Start();
    }
    return m_closeRequested;
}

void MyFrame::SetState(UpdaterState state)
{
    m_state = state;
    m_button->SetLabel(LabelOf(state));
    const bool ready = state == UpdaterState::Ready;
    m_button->Enable(ready);
    m_tree->Enable(ready);
}

void MyFrame::Progress(long long done, long long total)
{
    m_gauge->SetValue(ProgressPercent(done, total));
    // The request blocks the event loop; draw the bar now.
    m_gauge->Update();
}

void MyFrame::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (!m_checked)
        RunFirstCheck();
}

void MyFrame::RunFirstCheck()
{
    if (m_checked)
        return;
    m_checked = true;
    RunCheck();
    if (m_closing)
        return;
    Fit();
    KeepOnScreen(this);
    // From now on the category nodes stay expanded.
    m_expansionAllowed = false;
}

void MyFrame::RunCheck()
{
    BusyStep busy(this);
    m_gauge->SetValue(0);
    wxString answer;
    {
        net::ScopedStopTest stop([this] { return StopForClose(); });
        answer = RequestCheck([this](long long done, long long total) { Progress(done, total); });
    }
    if (m_closeRequested)
        return;
    // Not stopped halfway: a cut-short admission test would count as a refusal.
    CleanUpInstallationIn(m_folder, SplitAnswerLines(answer), IsAdmitted);
    std::vector<UpdateItem> items;
    {
        net::ScopedStopTest stop([this] { return StopForClose(); });
        items = CollectOutdatedItems(ParseCheckAnswer(answer), [this](const UpdateEntry& e) {
            if (m_closeRequested)
                return UpdateVersion();
            const UpdateVersion local = GetLocalVersionIn(m_folder, e.name, UpdateVersion::Parse(e.version).Format(),
                                                          e.digest, RequestServerMd5);
            wxSafeYield(this, true);
            return local;
        });
    }
    if (m_closeRequested)
        return;
    m_items = std::move(items);
    m_ids.clear();
    m_tree->DeleteAllItems();

    if (m_items.empty()) {
        Vesko_MessageBox(_("Nothing to update"), _("All Ok"), wxOK | wxICON_INFORMATION | wxCENTRE, this);
        Close(false);
        return;
    }

    const wxTreeItemId root = m_tree->AddRoot("root");
    std::vector<std::pair<UpdateKind, wxTreeItemId>> nodes;
    for (UpdateKind kind : CategoriesOf(m_items)) {
        const wxTreeItemId node = m_tree->AppendItem(root, wxGetTranslation(CategoryLabel(kind)));
        m_tree->SetItemState(node, kCheckNone);
        nodes.emplace_back(kind, node);
    }
    for (const UpdateItem& item : m_items) {
        const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.first == item.kind; });
        const wxTreeItemId id = m_tree->AppendItem(node->second, item.name);
        m_tree->SetItemState(id, item.selected ? kCheckTicked : kCheckCrossed);
        m_ids.push_back(id);
    }
    for (const auto& n : nodes)
        m_tree->Expand(n.second);

    // Wide enough for the longest entry without a horizontal scroll bar.
    int right = 0;
    for (size_t i = 0; i < m_ids.size(); ++i) {
        wxRect rect;
        if (m_tree->GetBoundingRect(m_ids[i], rect, true) && rect.GetWidth() > 0) {
            right = std::max(right, rect.GetRight());
        } else {
            // Not laid out yet: indent of two levels, the state picture and the text.
            right = std::max(right, 2 * static_cast<int>(m_tree->GetIndent()) + 24 +
                                        m_tree->GetTextExtent(m_items[i].name).GetWidth());
        }
    }
    // Tall enough for every entry, up to half the screen; a longer list scrolls.
    const int screenHeight = wxDisplay(this).GetClientArea().height;
    const int height = std::max(200, std::min(m_tree->GetBestSize().y, screenHeight / 2));
    m_tree->SetMinSize(wxSize(right + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_tree) +
                                  std::max(0, wxSystemSettings::GetMetric(wxSYS_BORDER_X, m_tree)),
                              height));
    SetState(UpdaterState::Ready);
}

wxTreeItemId MyFrame::TreeItemOf(const wxString& name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].name == name)
            return m_ids[i];
    return wxTreeItemId();
}

int MyFrame::IndexOf(const wxTreeItemId& id) const
{
    if (!id.IsOk())
        return -1;
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id)
            return static_cast<int>(i);
    return -1;
}

void MyFrame::OnExpandCollapse(wxTreeEvent& event)
{
    if (!m_expansionAllowed)
        event.Veto();
}

void MyFrame::OnSelectionChanged(wxTreeEvent& event)
{
    const int index = IndexOf(event.GetItem());
    if (index < 0)
        return;
    BusyStep busy(this);
    if (FetchChanges(index, true))
        ShowChanges(m_items[index].changes);
    SetState(UpdaterState::Ready);
}

bool MyFrame::FetchChanges(size_t index, bool showErrors)
{
    UpdateItem& item = m_items[index];
    if (!item.changes.empty())
        return true;
    SetState(UpdaterState::RetrievingChanges);
    m_gauge->SetValue(0);
    net::ScopedStopTest stop([this] { return StopForClose(); });
    const wxString answer =
        UpdateFetch(ChangesAddress(m_tree->GetItemText(m_ids[index]), item.local), wxString(),
                    [this](long long done, long long total) { Progress(done, total); });
    if (m_closeRequested)
        return false;
    wxString text;
    if (ReadChangesAnswer(answer, &text)) {
        item.changes = text;
        return true;
    }
    if (showErrors)
        wxLogError("%s", text);
    return false;
}

void MyFrame::ShowChanges(const wxString& text)
{
    m_changes->Clear();
    const wxFont base = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    wxFont headingFont = base;
    headingFont.SetWeight(wxFONTWEIGHT_BOLD);
    headingFont.SetUnderlined(true);
    const wxColour ink = m_changes->GetForegroundColour();
    const wxColour paper = m_changes->GetBackgroundColour();
    for (const ChangeRecord& r : ChangeRecordsOf(text)) {
        if (r.heading && !m_changes->IsEmpty())
            m_changes->AppendText("\n");
        m_changes->SetDefaultStyle(wxTextAttr(ink, paper, r.heading ? headingFont : base));
        m_changes->AppendText(r.text + "\n");
    }
    m_changes->SetInsertionPoint(0);
    m_changes->ShowPosition(0);
    m_changes->Refresh();
}

void MyFrame::OnStateImageClick(wxTreeEvent& event)
{
    const int index = IndexOf(event.GetItem());
    if (index < 0)
        return;
    int state = m_tree->GetItemState(m_ids[index]);
    switch (ToggleCheck(m_items[index].name, m_beta, &state, &m_items[index].selected)) {
    case ToggleOutcome::OwnEntryRefused:
        wxLogError("%s", _("You cannot disable the update of the updater!"));
        break;
    case ToggleOutcome::Toggled:
        m_tree->SetItemState(m_ids[index], state);
        break;
    case ToggleOutcome::Unchanged:
        break;
    }
}

void MyFrame::OnButton(wxCommandEvent&)
{
    if (m_state == UpdaterState::Ready)
        Upgrade();
}

bool MyFrame::LogIn()
{
    wxString user, pass;
    GetStoredCredentials(&user, &pass);
    if (!user.empty() && !pass.empty()) {
        SetState(UpdaterState::LoggingIn);
        wxString answer;
        {
            net::ScopedStopTest stop([this] { return StopForClose(); });
            answer = UpdateFetch(TryLoginAddress(user, pass));
        }
        if (m_closeRequested)
            return false;
        if (!answer.empty() && answer[0] != '0')
            return true;
        // No answer is no refusal; say so instead of an empty box.
        wxLogError("%s", answer.empty() ? wxString(_("Error downloading the webpage")) : answer.Mid(1));
        wxLog::FlushActive();
        if (TheSettings != nullptr) {
            TheSettings->SetUsername(wxString());
            TheSettings->SetPassword(wxString());
        }
    }
    bool success = false;
    wxString name, password;
    UserName_Pass dialog(this, &success, &name, &password);
    return success;
}

void MyFrame::Upgrade()
{
    BusyStep busy(this);
    if (!LogIn()) {
        if (!m_closeRequested)
            SetState(UpdaterState::Ready);
        return;
    }
    SetState(UpdaterState::Upgrading);

    if (const UpdateItem* own = OwnUpdateFirst(m_items, m_beta)) {
        const size_t index = own - m_items.data();
        const InstallResult result = InstallItem(index);
        if (m_closeRequested)
            return;
        if (result == InstallResult::Installed) {
            // The new Updater makes its own copy and carries on with the rest.
            wxString dir, file;
            if (InstallTargetOf(m_folder, m_items[index].name, &dir, &file))
                LaunchProgram(file);
            Close(true);
        } else {
            SetState(UpdaterState::Ready);
        }
        return;
    }

    std::vector<size_t> order(m_items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return CompareItems(m_items[a], m_items[b]); });
    bool everything = true;
    for (size_t index : order) {
        UpdateItem& item = m_items[index];
        if (!item.selected)
            continue;
        const InstallResult result = InstallItem(index);
        if (m_closeRequested)
            return; // the rest stays as it is; the window closes
        if (result == InstallResult::Installed) {
            item.local = GetLocalVersionIn(m_folder, item.name, item.server.Format(), wxString(), RequestServerMd5);
            item.selected = item.local < item.server;
            m_tree->SetItemState(m_ids[index], item.selected ? kCheckTicked : kCheckCrossed);
            continue;
        }
        everything = false;
        if (result == InstallResult::Failed)
            break;
    }
    SetState(UpdaterState::Ready);
    if (!everything)
        return;

    Vesko_MessageBox ask(wxString(_("Everything has been updated")) + "\n" + _("Launch main program?"), _("Question"),
                         wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
    if (ask.GetResult() == wxYES) {
        LaunchProgram(SF_SEARCHER_EXE);
        Close(true);
    } else if (ask.GetResult() == wxNO) {
        Close(true);
    }
}

InstallResult MyFrame::InstallItem(size_t index)
{
    UpdateItem& item = m_items[index];
    m_tree->EnsureVisible(m_ids[index]);
    m_tree->Refresh();
    if (FetchChanges(index, false))
        ShowChanges(item.changes);
    wxSafeYield(this, true);
    if (m_closeRequested)
        return InstallResult::Failed;
    m_button->SetLabel(_("Updating: ") + item.name);
    m_gauge->SetValue(0);

    InstallOutcome outcome;
    {
        // A stopped download leaves the installed file as it was.
        net::ScopedStopTest stop([this] { return StopForClose(); });
        outcome = InstallServerFile(
            m_folder, item.name, item.digest,
            StoredCredentialsDownload(item.name, [this](long long done, long long total) { Progress(done, total); }));
    }
    if (m_closeRequested && outcome.result != InstallResult::Installed)
        return InstallResult::Failed; // stopped for the close: nothing to report
    const wxString couldNot = wxString(_("Couldn't update file")) + ": " + item.name;
    switch (outcome.failure) {
    case InstallOutcome::Failure::None:
        break;
    case InstallOutcome::Failure::NoFolder:
        wxLogError(_("Couldn't create the directory '%s'!"), outcome.folder);
        break;
    case InstallOutcome::Failure::Download:
    case InstallOutcome::Failure::Digest:
        wxLogError("%s", couldNot);
        break;
    case InstallOutcome::Failure::Write:
        Vesko_MessageBox(couldNot, _("Error"), wxOK | wxICON_ERROR, this);
        break;
    }
    if (outcome.result == InstallResult::Refused)
        wxLogError("%s", outcome.message);
    return outcome.result;
}

void MyFrame::LaunchProgram(const wxString& file)
{
    const wxString path = m_folder + file;
    if (m_launch) {
        m_launch(path);
        return;
    }
    wxArrayString argv;
    argv.push_back(path);
    StartProgram(argv);
}

void MyFrame::OnClose(wxCloseEvent& event)
{
    if (m_busy > 0) {
        // A step of this window is further up the stack: its request stops,
        // and the window closes once the step has unwound.
        m_closeRequested = true;
        if (event.CanVeto())
            event.Veto();
        else
            m_closeForced = true;
        return;
    }
    if (event.CanVeto()) {
        Vesko_MessageBox ask(_("Launch main program?"), _("Question"), wxYES_NO | wxICON_QUESTION, this);
        if (ask.GetResult() == wxYES)
            LaunchProgram(SF_SEARCHER_EXE);
    }
    m_closing = true;
    event.Skip();
}
