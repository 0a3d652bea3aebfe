#include "searcher/shell/Frame.h"

#include "plugin_host/Categories.h"
#include "plugin_host/PluginManager.h"
#include "searcher/shell/App.h"
#include "searcher/shell/FrameCommands.h"
#include "searcher/shell/Ids.h"
#include "searcher/shell/PartLabelBox.h"
#include "searcher/engine/SearchService.h"
#include "searcher/engine/SizeRun.h"
#include "searcher/engine/ThreadWindow.h"
#include "searcher/update/AutoUpdateCheck.h"
#include "searcher/windows/PreviewPane.h"
#include "gui/Icons.h"
#include "settings/TheSettings.h"
#include "gui/WindowPlacement.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <algorithm>

namespace {

const wxColour kSelectedText(255, 255, 0);

// The bold face every part label uses.
wxFont LabelFont()
{
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold();
}

} // namespace

Frame::Frame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL,
              "frame"),
      m_hits(std::make_unique<CoverHitList>()),
      m_searches(std::make_unique<SearchService>([this] { return LoadedPlugins(); }))
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    wxIcon icon;
    icon.CopyFromBitmap(GetProgramPicture());
    SetIcon(icon);

    PushEventHandler(new FrameCommands(this));
    BuildMenu();
    BuildContents();

    wxString language = TheSettings ? TheSettings->Locale().GetCanonicalName() : wxString();
    m_threading = std::make_unique<AutoUpdateCheck>(this, TheSettings && TheSettings->GetAutoUpdate(), language);
    Place();
}

Frame::~Frame()
{
    // Its workers call the plug-ins and report into the hit list.
    StopSizes();
    // A run's window is a child of this one; its destruction stops its workers
    // before the hit list they fill goes away.
    delete GetProgressWindow();
    if (m_preview) {
        PreviewPane* preview = m_preview;
        m_preview = nullptr;
        preview->SetOnClose(nullptr);
        delete preview;
    }
    if (TheSettings && TheSettings->GetSavePosition())
        SavePlacement();
    SearcherApp::CloseSplash();

    PopEventHandler(true);
    if (m_list)
        m_list->PopEventHandler(true);
    for (wxStaticText*& label : m_labels) {
        if (label)
            label->PopEventHandler(true);
    }
    m_labels.fill(nullptr);

    m_threading.reset();
    m_searches.reset();
    m_hits.reset();
}

ShellIds::ShellIds()
{
    for (wxWindowIDRef& id : m_ids)
        id = wxWindow::NewControlId();
}

ShellCommand ShellIds::Which(int id) const
{
    for (size_t i = 0; i < static_cast<size_t>(ShellCommand::Count); ++i)
        if (m_ids[i] == id)
            return static_cast<ShellCommand>(i);
    return ShellCommand::Count;
}

void Frame::BuildMenu()
{
    auto* menu = new wxMenu;
    auto add = [menu](int id, const wxString& text, int icon) {
        auto* item = new wxMenuItem(menu, id, text);
        if (icon >= 0)
            item->SetBitmap(::GetIcon(icon));
        menu->Append(item);
    };
    add(m_ids[ShellCommand::Configuration], _("&Configuration"), kIconConfiguration);
    menu->AppendSeparator();
    add(m_ids[ShellCommand::Update], _("&Update"), kIconUpdate);
    menu->AppendSeparator();
    add(m_ids[ShellCommand::About], _("&About"), -1);
    add(m_ids[ShellCommand::Site], _("&Site"), -1);
    add(m_ids[ShellCommand::Help], _("&Help"), -1);
    auto* bar = new wxMenuBar;
    bar->Append(menu, _("&Main"));
    SetMenuBar(bar);
    // The help picture comes from the desktop's icon theme, whose first load
    // costs a few milliseconds of every start; the item gets it once the
    // window is up, long before anyone can open the menu.
    CallAfter(&Frame::AddHelpPicture);
}

void Frame::AddHelpPicture()
{
    wxMenuBar* bar = GetMenuBar();
    wxMenu* menu = bar ? bar->GetMenu(0) : nullptr;
    size_t position = 0;
    wxMenuItem* item = menu ? menu->FindChildItem(m_ids[ShellCommand::Help], &position) : nullptr;
    const wxBitmap picture = ::GetIcon(kIconHelp);
    if (item == nullptr || item->GetBitmap().IsOk() || !picture.IsOk())
        return;
    // The toolkit shows a picture only on an item that had one when it was
    // put in the menu.
    menu->Remove(item);
    item->SetBitmap(picture);
    menu->Insert(position, item);
}

void Frame::BuildContents()
{
    const wxString siteTitle = _("Site");
    const wxString nameTitle = _("Name");
    // TRANSLATORS: the column of the pictures' sizes in pixels ("1000×1000").
    const wxString sizeTitle = _("Size");

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxBOTTOM, 3);

    // The search bar.
    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    bar->Add(new wxStaticText(this, wxID_ANY, _("Search for") + ":"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
    m_searchText = new wxTextCtrl(this, wxID_ANY, TheSettings ? TheSettings->GetLatestSearch() : wxString(),
                                  wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER | wxBORDER_SIMPLE);
    bar->Add(m_searchText, 1, wxEXPAND | wxLEFT | wxRIGHT, 3);
    wxArrayString categories;
    if (ThePluginManager)
        categories = ThePluginManager->GetSearchCategories();
    m_category = new wxChoice(this, m_ids[ShellCommand::CategoryChoice], wxDefaultPosition, wxDefaultSize, categories,
                              wxCB_SORT | wxBORDER_SIMPLE);
    // Always one chosen, so that Search never meets an empty choice.
    const int start = shell::StartCategory(categories, TheSettings ? TheSettings->GetLatestLabelType() : wxString());
    if (start >= 0)
        m_category->SetStringSelection(categories[start]);
    m_category->Bind(wxEVT_CHOICE, &Frame::OnCategoryChosen, this);
    bar->Add(m_category, 0, wxLEFT | wxRIGHT, 3);
    auto* search = new wxButton(this, m_ids[ShellCommand::Search], _("&Search"));
    search->SetDefault();
    bar->Add(search, 0, wxLEFT | wxRIGHT, 3);
    top->Add(bar, 0, wxEXPAND);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP | wxBOTTOM, 3);

    // The results area: part labels at the left, the list and its buttons.
    auto* results = new wxBoxSizer(wxHORIZONTAL);
    auto* labels = new wxBoxSizer(wxVERTICAL);
    wxFont font = LabelFont();
    int widest = 0, tallest = 0;
    for (int i = 0; i < shell::kPartLabelCount; ++i) {
        // Each label sits in a frame that takes the keyboard focus for it.
        auto* box = new PartLabelBox(
            this, [this, i] { return m_labels[i] && PartState(m_labels[i]) != shell::kPartNotOffered; });
        auto* label = new wxStaticText(box, wxID_ANY, PartName(1u << i), wxDefaultPosition, wxDefaultSize,
                                       wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxBORDER_SIMPLE);
        label->SetFont(font);
        wxSize extent = label->GetTextExtent(label->GetLabel());
        widest = std::max(widest, extent.x);
        tallest = std::max(tallest, extent.y);
        m_labels[i] = label;
        SetPartState(label, shell::kPartNotOffered);
        label->PushEventHandler(new FrameCommands(this));
        box->SetLabelWindow(label);
        m_boxes[i] = box;
        labels->Add(box, 0, wxALL, 3 - PartLabelBox::kRing);
    }
    Bind(wxEVT_CHAR_HOOK, &Frame::OnPartKey, this);
    Bind(wxEVT_IDLE, &Frame::OnPartsIdle, this);
    int borderX = wxSystemSettings::GetMetric(wxSYS_BORDER_X, this);
    int borderY = wxSystemSettings::GetMetric(wxSYS_BORDER_Y, this);
    int width, height;
    shell::PartLabelMinSize(widest, tallest, std::max(borderX, 1), std::max(borderY, 1), &width, &height);
    for (wxStaticText* label : m_labels)
        label->SetMinSize(wxSize(width, height));
    results->Add(labels, 0);

    auto* listColumn = new wxBoxSizer(wxVERTICAL);
    m_list = new wxListView(this, m_ids[ShellCommand::ResultList], wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxBORDER_SIMPLE);
    m_list->AppendColumn(siteTitle, wxLIST_FORMAT_LEFT);
    m_list->AppendColumn(nameTitle, wxLIST_FORMAT_LEFT);
    m_list->AppendColumn(sizeTitle, wxLIST_FORMAT_LEFT, SizeColumnWidth());
    m_list->PushEventHandler(new FrameCommands(this));
    // The list's parts (its rows and its header) are its children.
    for (wxWindow* part : m_list->GetChildren())
        part->Bind(wxEVT_LEFT_DCLICK, &Frame::OnHeaderDoubleClick, this);
    listColumn->Add(m_list, 1, wxEXPAND | wxALL, 3);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, m_ids[ShellCommand::Download], _("&Download selected item")), 1,
                 wxLEFT | wxRIGHT | wxBOTTOM, 3);
    buttons->Add(new wxButton(this, m_ids[ShellCommand::Preview], _("&Preview"), wxDefaultPosition, wxDefaultSize,
                              wxBU_EXACTFIT),
                 0, wxLEFT | wxRIGHT | wxBOTTOM, 3);
    listColumn->Add(buttons, 0, wxEXPAND);
    results->Add(listColumn, 1, wxEXPAND);
    top->Add(results, 1, wxEXPAND);
    BuildStatusLine(top);

    top->SetMinSize(549, 247);
    SetSizer(top);
    top->SetSizeHints(this);
}

void Frame::BuildStatusLine(wxSizer* top)
{
    top->Add(new wxStaticLine(this), 0, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_status = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
    row->Add(m_status, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    m_openFolder = new wxButton(this, wxID_ANY, _("Open &folder"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_openFolder->Bind(wxEVT_BUTTON, &Frame::OnOpenFolder, this);
    row->Add(m_openFolder, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    // The line keeps its height whether or not the button shows.
    row->SetMinSize(-1, m_openFolder->GetBestSize().y + 6);
    m_openFolder->Hide();
    top->Add(row, 0, wxEXPAND);
}

void Frame::SetStatusLine(const wxString& text, const wxString& folder)
{
    m_status->SetLabelText(text);
    m_status->SetToolTip(text);
    m_statusFolder = folder;
    m_openFolder->Show(!folder.empty());
    Layout();
}

wxString Frame::GetStatusLine() const
{
    return m_status->GetLabelText();
}

void Frame::OnOpenFolder(wxCommandEvent&)
{
    if (m_statusFolder.empty())
        return;
    if (m_openFolderWith) {
        m_openFolderWith(m_statusFolder);
        return;
    }
    bool started;
    {
        wxLogNull quiet;  // the toolkit's own complaint names no cause the user can act on
        started = wxLaunchDefaultApplication(m_statusFolder);
    }
    if (!started)
        wxMessageBox(wxString::Format(_("No file manager could be started to show the folder %s."), m_statusFolder),
                     _("Error"), wxOK | wxICON_ERROR, this);
}

void Frame::Place()
{
    StoredPlacement stored;
    if (TheSettings) {
        stored.savePosition = TheSettings->GetSavePosition();
        if (stored.savePosition) {
            stored.maximized = TheSettings->GetIsMaximized();
            stored.minimized = TheSettings->GetIsMinimized();
            stored.sizeX = TheSettings->GetSizeX();
            stored.sizeY = TheSettings->GetSizeY();
            stored.x = TheSettings->GetSavedX();
            stored.y = TheSettings->GetSavedY();
        }
    }
    ApplyPlacement(this, stored);
}

void Frame::SavePlacement()
{
    wxPoint at = GetPosition();
    wxSize size = GetSize();
    TheSettings->SetSavedX(at.x);
    TheSettings->SetSavedY(at.y);
    TheSettings->SetSizeX(size.x);
    TheSettings->SetSizeY(size.y);
    TheSettings->SetIsMaximized(IsMaximized());
    TheSettings->SetIsMinimized(IsIconized());
}

void Frame::OnCategoryChosen(wxCommandEvent& event)
{
    event.Skip();
    // Stored by its English name, so that it survives a change of language.
    const uint32_t category = CategoryFromName(m_category->GetStringSelection());
    if (TheSettings && category != 0)
        TheSettings->SetLatestLabelType(CategoryStoredName(category));
}

void Frame::ShowPreview(long row, uint32_t part, const wxString& imagePath)
{
    // The pane keeps the hit: its row changes as the list is ordered.
    const long hit = HitOfRow(row);
    if (m_preview) {
        m_preview->ShowImage(hit, part, imagePath);
    } else {
        m_preview = new PreviewPane(this, hit, part, imagePath, [this](long h, uint32_t p) {
            if (auto* handler = dynamic_cast<FrameCommands*>(GetEventHandler()))
                handler->DownloadHitAt(h, p);
        });
        m_preview->SetOnClose([this] { m_preview = nullptr; });
    }
    m_preview->Show();
    m_preview->Raise();
    m_preview->SetFocus();
}

void Frame::DownloadHit(long row, uint32_t part)
{
    if (auto* handler = dynamic_cast<FrameCommands*>(GetEventHandler()))
        handler->DownloadHit(row, part);
}

ThreadWindow* Frame::GetProgressWindow() const
{
    for (wxWindow* child : GetChildren())
        if (auto* progress = dynamic_cast<ThreadWindow*>(child))
            return progress;
    return nullptr;
}

long Frame::GetSelectedRow() const
{
    return m_list ? m_list->GetFirstSelected() : -1;
}

void Frame::SetPartState(wxStaticText* label, int state)
{
    switch (state) {
    case shell::kPartOffered:
        label->SetForegroundColour(*wxBLACK);
        label->SetBackgroundColour(*wxWHITE);
        break;
    case shell::kPartSelected:
        label->SetForegroundColour(kSelectedText);
        label->SetBackgroundColour(*wxRED);
        break;
    default:
        label->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        label->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        break;
    }
    label->Refresh(true);
}

int Frame::PartState(wxStaticText* label)
{
    wxColour background = label->GetBackgroundColour();
    if (background == *wxWHITE)
        return shell::kPartOffered;
    if (background == *wxRED)
        return shell::kPartSelected;
    return shell::kPartNotOffered;
}

shell::PartStates Frame::GetPartStates() const
{
    shell::PartStates states;
    for (int i = 0; i < shell::kPartLabelCount; ++i)
        states[i] = static_cast<shell::PartState>(PartState(m_labels[i]));
    return states;
}

void Frame::SetPartStates(const shell::PartStates& states)
{
    for (int i = 0; i < shell::kPartLabelCount; ++i) {
        if (PartState(m_labels[i]) != states[i])
            SetPartState(m_labels[i], states[i]);
    }
    // Not inside the list's own selection event, which may have brought it.
    if (SelectedPart() != m_listedPart && !m_followPending) {
        m_followPending = true;
        CallAfter(&Frame::FollowShownPart);
    }
}

uint32_t Frame::SelectedPart() const
{
    return shell::SelectedPartBit(GetPartStates());
}

void Frame::OnPartsIdle(wxIdleEvent& event)
{
    event.Skip();
    unsigned offered = 0;
    for (int i = 0; i < shell::kPartLabelCount; ++i)
        if (m_labels[i] && PartState(m_labels[i]) != shell::kPartNotOffered)
            offered |= 1u << i;
    if (offered == m_tabParts || !m_boxes[0] || !m_boxes[1])
        return;
    m_tabParts = offered;
    // The toolkit reads which windows Tab stops at when the order is set;
    // setting the same order again makes it read the labels anew, so Tab
    // passes the grey ones by.
    m_boxes[1]->MoveAfterInTabOrder(m_boxes[0]);
}

void Frame::OnPartKey(wxKeyEvent& event)
{
    wxWindow* focus = FindFocus();
    int index = shell::PartLabelForKey(event.GetKeyCode(), event.GetModifiers());
    // Digits typed into the search text are text.
    if (index >= 0 && dynamic_cast<wxTextEntry*>(focus))
        index = -1;
    if (index < 0 && event.GetKeyCode() == WXK_SPACE && event.GetModifiers() == wxMOD_NONE) {
        for (int i = 0; i < shell::kPartLabelCount; ++i)
            if (focus && focus == m_boxes[i])
                index = i;
    }
    if (index < 0) {
        event.Skip();
        return;
    }
    SetPartStates(shell::PartStatesAfterClick(GetPartStates(), index));
}

int Frame::PartLabelIndex(const wxWindow* window) const
{
    for (int i = 0; i < shell::kPartLabelCount; ++i)
        if (m_labels[i] == window)
            return i;
    return -1;
}

void Frame::ShowSearchResults(const wxArrayString& unreachable)
{
    m_list->DeleteAllItems();
    for (wxStaticText* label : m_labels)
        SetPartState(label, shell::kPartNotOffered);
    wxString sites, notReached;
    for (const wxString& site : unreachable)
        sites += (sites.empty() ? "" : ", ") + site;
    if (!unreachable.empty())
        notReached = wxString::Format(wxPLURAL("%s could not be reached.", "%s could not be reached.",
                                               unreachable.size()),
                                      sites);
    m_rows.clear();
    m_listedPart = 0;
    m_hiddenHits = 0;
    SetStatusLine(notReached);
    if (m_hits->empty()) {
        // Only a search every site answered found nothing.
        if (unreachable.empty())
            wxMessageBox(_("No results found"), "Message", wxOK | wxICON_EXCLAMATION | wxCENTRE, this);
        else
            wxMessageBox(notReached + "\n\n" + _("Check the network connection and the proxy in the configuration."),
                         "Message", wxOK | wxICON_EXCLAMATION | wxCENTRE, this);
        return;
    }
    RelistHits();
    StartSizes();
}

long Frame::HitOfRow(long row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() && m_rows[row] < m_hits->size()
               ? static_cast<long>(m_rows[row])
               : -1;
}

long Frame::RowOfHit(long hit) const
{
    const auto at = std::find(m_rows.begin(), m_rows.end(), static_cast<size_t>(hit));
    return hit < 0 || at == m_rows.end() ? -1 : static_cast<long>(at - m_rows.begin());
}

void Frame::ColumnClicked(int column)
{
    static const HitColumn kColumns[] = {HitColumn::Site, HitColumn::Name, HitColumn::Size};
    if (column < 0 || column >= static_cast<int>(WXSIZEOF(kColumns)))
        return;
    m_clicks[0] = m_clicks[1];
    m_clicks[1] = {column, wxGetLocalTimeMillis()};
    SortBy(kColumns[column]);
}

void Frame::OnHeaderDoubleClick(wxMouseEvent& event)
{
    event.Skip();
    // GTK turns the second of two quick clicks into a double click, and the
    // list's header passes only single clicks on: a quick second click on a
    // header would not reverse the order. Only the header: it is the part at
    // the list's top, narrower than its rows.
    auto* part = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!part || part->GetPosition().y != 0 || part->GetSize().y >= m_list->GetSize().y / 2)
        return;
    int column = -1;
    for (int c = 0, x = 0; c < m_list->GetColumnCount(); ++c) {
        x += m_list->GetColumnWidth(c);
        if (event.GetX() < x) {
            column = c;
            break;
        }
    }
    // The toolkit passed both clicks of the pair on already.
    int pairTime = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    if (pairTime <= 0)
        pairTime = 500;
    if (column < 0 ||
        (m_clicks[0].column == column && m_clicks[1].column == column &&
         wxGetLocalTimeMillis() - m_clicks[0].when < pairTime))
        return;
    ColumnClicked(column);
}

void Frame::SortBy(HitColumn column)
{
    if (m_sorted && m_sortColumn == column) {
        m_descending = !m_descending;
    } else {
        // The largest pictures first: what a user looking for a good scan wants.
        m_descending = column == HitColumn::Size;
        m_sortColumn = column;
        m_sorted = true;
    }
    m_list->ShowSortIndicator(static_cast<int>(column), !m_descending);
    RelistHits();
    const long row = GetSelectedRow();
    if (row >= 0)
        m_list->EnsureVisible(row);
}

void Frame::RelistHits()
{
    const uint32_t part = SelectedPart();
    const int smallest = TheSettings ? TheSettings->GetMinCoverSize() : 0;
    std::vector<size_t> rows =
        ListedHits(*m_hits, m_sortColumn, m_descending, static_cast<uint32_t>(std::max(0, smallest)), part);
    if (!m_sorted)
        std::sort(rows.begin(), rows.end());
    const long selectedHit = HitOfRow(GetSelectedRow());

    m_relisting = true;
    m_list->Freeze();
    // Rows are rewritten in place, added or removed at the end: the list
    // keeps its scroll position while sizes come in.
    while (m_list->GetItemCount() > static_cast<int>(rows.size()))
        m_list->DeleteItem(m_list->GetItemCount() - 1);
    while (m_list->GetItemCount() < static_cast<int>(rows.size()))
        m_list->InsertItem(m_list->GetItemCount(), wxString());
    auto put = [this](long row, int column, const wxString& text) {
        if (m_list->GetItemText(row, column) != text)
            m_list->SetItem(row, column, text);
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        const CoverHit& hit = (*m_hits)[rows[r]];
        put(r, 0, hit.site);
        put(r, 1, hit.name);
        put(r, 2, hit.SizeOf(hit.ShownPart(part)).Text());
    }
    m_hiddenHits = m_hits->size() - rows.size();
    m_hiddenBelow = static_cast<uint32_t>(std::max(0, smallest));
    m_rows = std::move(rows);
    m_listedPart = part;
    const long was = GetSelectedRow();
    const long now = RowOfHit(selectedHit);
    if (was != now) {
        if (was >= 0)
            m_list->Select(was, false);
        if (now >= 0) {
            m_list->Select(now);
            m_list->Focus(now);
        }
    }
    m_list->Thaw();
    m_relisting = false;
    ShowQuietStatus();
}

int Frame::SizeColumnWidth() const
{
    // The widest size text there is, and the column's margins.
    const wxString widest = wxString::FromUTF8("0000\u00d70000");
    return (m_list ? m_list->GetTextExtent(widest).x : GetTextExtent(widest).x) + 20;
}

void Frame::FollowShownPart()
{
    m_followPending = false;
    // A search run fills the hit list from its workers until it is reported.
    if (SelectedPart() == m_listedPart || m_rows.empty() || m_searches->Busy())
        return;
    RelistHits();
    StartSizes();
}

void Frame::StartSizes()
{
    StopSizes();
    std::vector<SizeRun::Task> tasks = SizeRun::TasksFor(
        *m_hits, [this](const wxString& site) { return PluginOfSite(site); }, SelectedPart());
    if (tasks.empty())
        return;
    // Workers report through the GUI thread's queue; a stopped run's last
    // words find another number there and are dropped.
    const unsigned number = ++m_sizeRunNumber;
    m_sizesAsked = tasks.size();
    m_sizesTold = 0;
    m_sizeRun = std::make_unique<SizeRun>(
        std::move(tasks),
        [this, number](const SizeRun::Task& task, const PictureSize& size, bool learnt) {
            CallAfter([this, number, hit = task.hit, part = task.part, size, learnt] {
                TakeSize(number, hit, part, size, learnt);
            });
        },
        [this, number] { CallAfter([this, number] { SizesEnded(number); }); });
    if (!m_sizeRun->Start()) {
        m_sizeRun.reset();
        return;
    }
    ShowQuietStatus();
}

void Frame::StopSizes()
{
    ++m_sizeRunNumber;
    if (m_sizeRun) {
        m_sizeRun->Stop();
        m_sizeRun.reset();
        ShowQuietStatus();
    }
}

void Frame::ShowQuietStatus()
{
    wxString text;
    if (m_sizeRun)
        text = wxString::Format(_("Reading picture sizes (%u of %u)..."), static_cast<unsigned>(m_sizesTold),
                                static_cast<unsigned>(m_sizesAsked));
    else if (m_hiddenHits > 0)
        // Else a list left empty by the filter would look like a search that found nothing.
        text = wxString::Format(wxPLURAL("%u hit smaller than %u pixels is hidden.",
                                         "%u hits smaller than %u pixels are hidden.", m_hiddenHits),
                                static_cast<unsigned>(m_hiddenHits), m_hiddenBelow);
    // A line in use (a site not reached, a cover saved) keeps its text.
    const wxString shown = GetStatusLine();
    if (shown != m_quietStatus && !shown.empty())
        return;
    m_quietStatus = text;
    if (shown != text)
        SetStatusLine(text);
}

void Frame::TakeSize(unsigned run, size_t hit, uint32_t part, const PictureSize& size, bool learnt)
{
    if (run != m_sizeRunNumber || hit >= m_hits->size())
        return;
    (*m_hits)[hit].TakeFetchedSize(part, size, learnt);
    ++m_sizesTold;
    if (learnt)
        RelistHits();
    ShowQuietStatus();
}

void Frame::SizesEnded(unsigned run)
{
    if (run != m_sizeRunNumber)
        return;
    // Every report was queued before this one: the run has nothing left to say.
    StopSizes();
}

void Frame::SetPlugins(PluginList loaded, PluginLookup bySite)
{
    m_loadedPlugins = std::move(loaded);
    m_pluginOfSite = std::move(bySite);
}

std::vector<PluginFunctions*> Frame::LoadedPlugins() const
{
    if (m_loadedPlugins)
        return m_loadedPlugins();
    std::vector<PluginFunctions*> loaded;
    for (size_t i = 0; ThePluginManager && i < ThePluginManager->GetCount(); ++i)
        loaded.push_back(ThePluginManager->GetFunctions(i));
    return loaded;
}

PluginFunctions* Frame::PluginOfSite(const wxString& site) const
{
    if (m_pluginOfSite)
        return m_pluginOfSite(site);
    return ThePluginManager ? ThePluginManager->FindBySite(site) : nullptr;
}

wxString Frame::ChooseFolder(const wxString& message, const wxString& start)
{
    if (m_chooseFolder)
        return m_chooseFolder(message, start, this);
    return wxDirSelector(message, start, wxDD_DEFAULT_STYLE, wxDefaultPosition, this);
}
