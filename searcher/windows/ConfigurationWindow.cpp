/*
 * Shows the configuration dialog: a tree of sections on the left and one page at a time on the
 * right, over a ConfigurationModel that holds every value and rule. A selection change first lets
 * LeavePage take the Proxy or AutoUpdate text fields into the model; a proxy server without a port
 * vetoes the change. ShowPage then destroys the old controls and BuildPage makes the new page's.
 * Check boxes, spin controls, check lists and the language choice write to the model as they
 * change. Ok and Apply take the open page's fields and save; Cancel and the close box may ask
 * first. On a first run the dialog cannot be cancelled and opens on the language page.
 */
#include "searcher/windows/ConfigurationWindow.h"

#include "plugin_host/PluginManager.h"
#include "gui/Icons.h"
#include "settings/Languages.h"
#include "gui/MessageBox.h"
#include "settings/TheSettings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// The section tree: sections with their items and the items' pages.
struct TreeItem {
    // English text marked with wxTRANSLATE; FillTree translates it when it adds the item.
    const char* text;
    ConfigurationWindow::Page page;
};
// Each table is one section's items in display order; a page listed in none of them can never be
// selected, and SelectPage returns false for it.
const TreeItem kFileItems[] = {{wxTRANSLATE("Target folder"), ConfigurationWindow::PageTargetFolder},
                               {wxTRANSLATE("AutoSave to"), ConfigurationWindow::PageAutoSave},
                               {wxTRANSLATE("Remember last folder"), ConfigurationWindow::PageRememberLast},
                               {wxTRANSLATE("Plug-ins"), ConfigurationWindow::PagePlugins}};
const TreeItem kGeneralItems[] = {{wxTRANSLATE("Maximum results"), ConfigurationWindow::PageMaxResults},
                                  {wxTRANSLATE("Smallest covers"), ConfigurationWindow::PageMinCoverSize},
                                  {wxTRANSLATE("Save window position"), ConfigurationWindow::PageSavePosition},
                                  {wxTRANSLATE("Splash screen"), ConfigurationWindow::PageSplash},
                                  {wxTRANSLATE("Messages"), ConfigurationWindow::PageMessages}};
const TreeItem kLanguageItems[] = {{wxTRANSLATE("Choose language"), ConfigurationWindow::PageLanguage}};
const TreeItem kNetworkItems[] = {{wxTRANSLATE("Proxy"), ConfigurationWindow::PageProxy},
                                  {wxTRANSLATE("AutoUpdate"), ConfigurationWindow::PageAutoUpdate}};

// What a tree item stands for, whatever its text says in the language shown:
// the page of a section-tree item, the map key of a check-list entry.
class PageData : public wxTreeItemData
{
public:
    // Set as a tree item's data, which the tree deletes along with the item.
    explicit PageData(int page) : m_page(page) {}
    int Page() const { return m_page; }

private:
    int m_page;
};

// Keeps the map key, a plug-in file name or a message's settings key, while the entry shows a
// label; ToggleEntry hands this key to the model.
class KeyData : public wxTreeItemData
{
public:
    explicit KeyData(const wxString& key) : m_key(key) {}
    const wxString& Key() const { return m_key; }

private:
    wxString m_key;
};

} // namespace

// Registers the class with wxWidgets' type information, which uses the default constructor.
wxIMPLEMENT_DYNAMIC_CLASS(ConfigurationWindow, wxDialog);

// The check-box and choice entries take events from any control in the dialog, so their handlers
// decide by the page shown; EVT_CHAR_HOOK sees keys before the focused control does.
wxBEGIN_EVENT_TABLE(ConfigurationWindow, wxDialog)
    EVT_BUTTON(wxID_OK, ConfigurationWindow::OnOk)
    EVT_BUTTON(wxID_APPLY, ConfigurationWindow::OnApply)
    EVT_BUTTON(wxID_CANCEL, ConfigurationWindow::OnCancel)
    EVT_CHOICE(wxID_ANY, ConfigurationWindow::OnChoice)
    EVT_CHECKBOX(wxID_ANY, ConfigurationWindow::OnCheckBox)
    EVT_CLOSE(ConfigurationWindow::OnClose)
    EVT_CHAR_HOOK(ConfigurationWindow::OnCharHook)
wxEND_EVENT_TABLE()

// Without settings: nothing is written, whatever is pressed.
ConfigurationWindow::ConfigurationWindow() : m_model(std::make_unique<ConfigurationModel>(nullptr)) {}

// Build makes the whole dialog, model included; with showModal the constructor returns only after
// the dialog has closed.
ConfigurationWindow::ConfigurationWindow(wxWindow* parent, bool showModal)
{
    Build(parent);
    if (showModal)
        ShowModal();
}

void ConfigurationWindow::Build(wxWindow* parent)
{
    // Made before Create, because whether a close box is offered depends on CanCancel.
    m_model = std::make_unique<ConfigurationModel>(TheSettings, ThePluginManager);
    const bool canCancel = m_model->CanCancel();
    long style = wxCAPTION | wxSYSTEM_MENU;
    if (canCancel)
        style |= wxCLOSE_BOX;
    Create(parent, wxID_ANY, _("Configuration"), wxDefaultPosition, wxSize(375, 400), style, "dialog");
    // While m_building is set, the tree's expand, collapse and selection handlers do nothing; it
    // is cleared only after layout, so building the tree shows no page.
    m_building = true;
    m_page = PageNone;
    // With wxID_NONE, Escape presses no button and does not close the dialog.
    if (!canCancel)
        SetEscapeId(wxID_NONE);

    wxIcon icon;
    icon.CopyFromBitmap(GetProgramPicture());
    SetIcon(icon);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    m_row = new wxBoxSizer(wxHORIZONTAL);
    m_tree = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT | wxBORDER_SIMPLE, wxDefaultValidator, "treeCtrl");
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDING, &ConfigurationWindow::OnTreeExpandCollapse, this);
    m_tree->Bind(wxEVT_TREE_ITEM_COLLAPSING, &ConfigurationWindow::OnTreeExpandCollapse, this);
    m_tree->Bind(wxEVT_TREE_SEL_CHANGING, &ConfigurationWindow::OnTreeSelChanging, this);
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, &ConfigurationWindow::OnTreeSelChanged, this);
    m_row->Add(m_tree, 0, wxALL | wxEXPAND, 3);
    m_pageSizer = new wxBoxSizer(wxVERTICAL);
    // The page area keeps at least 400 by 210, and the 400 by 200 spacer holds that room until a
    // page is shown.
    m_pageSizer->SetMinSize(400, 210);
    m_pageSizer->Add(400, 200);
    m_row->Add(m_pageSizer, 1, wxALL | wxEXPAND, 3);
    outer->Add(m_row, 1, wxEXPAND);

    const bool narrow = wxSystemSettings::GetMetric(wxSYS_SCREEN_X) < 640;
    auto* buttonRow = new wxBoxSizer(narrow ? wxVERTICAL : wxHORIZONTAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, _("Ok")), 0, wxLEFT | wxRIGHT, 3);
    buttons->Add(new wxButton(this, wxID_APPLY, _("Apply")), 0, wxLEFT | wxRIGHT, 3);
    if (canCancel)
        buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxLEFT | wxRIGHT, 3);
    buttonRow->Add(buttons, 0, wxTOP | wxBOTTOM, 3);
    outer->Add(buttonRow, 0, wxALIGN_RIGHT);

    // Filled before the sizer is set, so Fit and GrowToFit measure the tree at its final width.
    FillTree();

    SetSizer(outer);
    outer->SetSizeHints(this);
    Fit();
    GrowToFit();
    CentreOnScreen();
    m_building = false;
    // SelectPage goes through the tree's selection, so the language page is built by
    // OnTreeSelChanged, as any other page is.
    if (m_model->OpensOnLanguage())
        SelectPage(PageLanguage);
}

void ConfigurationWindow::FillTree()
{
    // Start-up builds the icon list first; without it every icon would be invalid.
    if (GetIconCount() < kFirstFlagIcon)
        BuildIconList();
    wxImageList* icons = GetImageList();
    m_tree->SetImageList(icons);
    const wxTreeItemId root = m_tree->AddRoot("root");

    // The Language section shows the current language's flag; without an applied language, or
    // without a flag in the icon list, it shows this icon instead.
    int languageIcon = kIconCancelHover; // no language applied yet
    const wxString currentLanguage = m_model->CurrentLanguage();
    const int current = FindLanguage(currentLanguage, false);
    // Flags follow kFirstFlagIcon in language-index order, so language 3 uses icon kFirstFlagIcon
    // + 3, taken only when the list holds that many icons.
    if (!currentLanguage.empty() && current >= 0 && kFirstFlagIcon + current < static_cast<int>(GetIconCount()))
        languageIcon = kFirstFlagIcon + current;

    struct Section {
        const char* text;
        int icon;
        const TreeItem* items;
        size_t count;
    };
    const Section sections[] = {
        {wxTRANSLATE("File section"), kIconFile, kFileItems, WXSIZEOF(kFileItems)},
        {wxTRANSLATE("General section"), kIconConfiguration, kGeneralItems, WXSIZEOF(kGeneralItems)},
        {wxTRANSLATE("Language section"), languageIcon, kLanguageItems, WXSIZEOF(kLanguageItems)},
        {wxTRANSLATE("Network section"), kIconNetwork, kNetworkItems, WXSIZEOF(kNetworkItems)},
    };
    wxTreeItemId first;
    for (const Section& sec : sections) {
        // Section items carry no PageData, so PageOf gives PageNone for them.
        const wxTreeItemId node = m_tree->AppendItem(root, wxGetTranslation(sec.text), sec.icon, sec.icon);
        if (!first.IsOk())
            first = node;
        for (size_t i = 0; i < sec.count; ++i)
            m_tree->AppendItem(node, wxGetTranslation(sec.items[i].text), kIconTreeItem, kIconTreeItemSelected,
                               new PageData(sec.items[i].page));
        // Allowed only while m_building is set; afterwards OnTreeExpandCollapse vetoes every
        // expand and collapse, so the tree stays fully open.
        m_tree->Expand(node);
    }

    // As wide as the widest item's text plus room for a scroll bar and the border.
    int right = 0;
    // Two cookies, because the inner walk must not disturb the outer one's position.
    wxTreeItemIdValue cookie, cookie2;
    for (wxTreeItemId sec = m_tree->GetFirstChild(root, cookie); sec.IsOk(); sec = m_tree->GetNextChild(root, cookie)) {
        wxRect r;
        // With textOnly true only the label is measured; an item that cannot be measured is
        // skipped.
        if (m_tree->GetBoundingRect(sec, r, true))
            right = std::max(right, r.GetRight());
        for (wxTreeItemId it = m_tree->GetFirstChild(sec, cookie2); it.IsOk(); it = m_tree->GetNextChild(sec, cookie2))
            if (m_tree->GetBoundingRect(it, r, true))
                right = std::max(right, r.GetRight());
    }
    // For example, a right edge of 150, a 17-pixel scroll bar and a 1-pixel border give 168; a
    // negative border metric counts as 0.
    const int width = right + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_tree) +
                      std::max(0, wxSystemSettings::GetMetric(wxSYS_BORDER_X, m_tree));
    // Tall enough for every item with the theme's font, and never below 200.
    const int height = std::max(200, m_tree->GetBestSize().y);
    m_tree->SetMinSize(wxSize(width, height));
    m_tree->SetSize(wxSize(width, height));
    // Brings the first section into view, so the tree opens at the top.
    m_tree->ScrollTo(first);
}

// Searches two levels only, sections and their items; a page no item carries gives an invalid id.
wxTreeItemId ConfigurationWindow::FindItem(int page) const
{
    wxTreeItemIdValue c1, c2;
    const wxTreeItemId root = m_tree->GetRootItem();
    for (wxTreeItemId sec = m_tree->GetFirstChild(root, c1); sec.IsOk(); sec = m_tree->GetNextChild(root, c1))
        for (wxTreeItemId it = m_tree->GetFirstChild(sec, c2); it.IsOk(); it = m_tree->GetNextChild(sec, c2))
            if (PageOf(it) == page)
                return it;
    return wxTreeItemId();
}

int ConfigurationWindow::PageOf(const wxTreeItemId& item) const
{
    // Sections carry no page.
    const auto* data = item.IsOk() ? dynamic_cast<PageData*>(m_tree->GetItemData(item)) : nullptr;
    return data != nullptr ? data->Page() : PageNone;
}

// True only when the page is now shown: false when no item has it, or when leaving the current
// page was refused, for example a proxy missing its port.
bool ConfigurationWindow::SelectPage(int page)
{
    const wxTreeItemId item = FindItem(page);
    if (!item.IsOk())
        return false;
    m_tree->SelectItem(item);
    return m_page == page;
}

// Every expand or collapse after building is vetoed.
void ConfigurationWindow::OnTreeExpandCollapse(wxTreeEvent& event)
{
    if (!m_building)
        event.Veto();
}

// Runs before the selection moves; a false from LeavePage keeps the current item selected and its
// page open.
void ConfigurationWindow::OnTreeSelChanging(wxTreeEvent& event)
{
    if (m_building)
        return;
    if (!LeavePage(true))
        event.Veto();
}

void ConfigurationWindow::OnTreeSelChanged(wxTreeEvent& event)
{
    if (m_building)
        return;
    const wxTreeItemId item = event.GetItem();
    // A section gives PageNone, which shows the empty default page.
    ShowPage(PageOf(item));
}

// What leaving the Proxy or AutoUpdate page keeps of their fields. With
// checkPort a server without a port refuses to leave.
bool ConfigurationWindow::LeavePage(bool checkPort)
{
    // Only the Proxy and AutoUpdate pages set both text fields; every other page leaves them null
    // and is left freely.
    if (m_text1 == nullptr || m_text2 == nullptr)
        return true;
    if (m_page == PageProxy) {
        if (m_model->TakeProxy(m_text1->GetValue(), m_text2->GetValue(), checkPort) ==
            ConfigurationModel::ProxyEdit::MissingPort) {
            Vesko_MessageBox(_("Please enter a port!"), "Message", wxOK | wxICON_INFORMATION);
            return false;
        }
    } else if (m_page == PageAutoUpdate) {
        // The model decides what the login becomes: cleared, replaced, or kept when the password
        // field is empty.
        m_model->TakeLogin(m_text1->GetValue(), m_text2->GetValue());
        // The typed password is not kept in the dialog once it is digested.
        m_text2->ChangeValue(wxString());
    }
    return true;
}

void ConfigurationWindow::TakePageEdits()
{
    // checkPort is false here, so on Ok, Apply and Cancel a server without a port is kept as
    // "server:" and the button is not stopped.
    LeavePage(false);
}

void ConfigurationWindow::ShowPage(int page)
{
    // Every page pointer is reset, because Clear(true) destroys the controls they point to;
    // BuildPage sets again only the ones its page uses.
    m_page = page;
    m_folder = nullptr;
    m_text1 = m_text2 = nullptr;
    m_flag = nullptr;
    m_languageRow = nullptr;
    m_checkList = nullptr;
    m_spin = nullptr;
    m_pageSizer->Clear(true);
    BuildPage();
    GrowToFit();
    Layout();
}

// Grows the dialog when a page needs more room than it has; never below its
// designed size, and never shrinking while pages change.
void ConfigurationWindow::GrowToFit()
{
    // The minimum only grows, because the current minimum takes part in the max; for example,
    // needed 420 by 380 with a minimum of 375 by 400 gives 420 by 400.
    const wxSize needed = GetSizer()->ComputeFittingWindowSize(this);
    const wxSize least(std::max({375, needed.x, GetMinSize().x}), std::max({400, needed.y, GetMinSize().y}));
    SetMinSize(least);
    const wxSize now = GetSize();
    if (now.x < least.x || now.y < least.y)
        SetSize(std::max(now.x, least.x), std::max(now.y, least.y));
}

void ConfigurationWindow::AddDescription(const wxString& description)
{
    // Wrapped at 400 pixels, the page area's width, and followed by a 20-pixel gap.
    auto* text = new wxStaticText(this, wxID_ANY, description + ":");
    text->Wrap(400);
    m_pageSizer->Add(text, 0, wxEXPAND);
    m_pageSizer->AddSpacer(20);
}

void ConfigurationWindow::AddCheckBox(const wxString& label, bool value)
{
    // The box gets no handler of its own; EVT_CHECKBOX sends its change to OnCheckBox, which finds
    // the option from the page shown.
    auto* box = new wxCheckBox(this, wxID_ANY, label);
    box->SetValue(value);
    m_pageSizer->Add(box, 0);
}

void ConfigurationWindow::AddCheckList(ConfigurationModel::CheckList list)
{
    // Remembered so ToggleEntry knows which model list a clicked entry belongs to.
    m_checkListShown = list;
    m_checkList = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_HIDE_ROOT | wxBORDER_SIMPLE);
    // The ticks are state images from the shared icon list; entries get no normal image (-1).
    m_checkList->SetStateImageList(GetImageList());
    const wxTreeItemId root = m_checkList->AddRoot("root");
    const std::map<wxString, bool>& entries = m_model->Entries(list);
    // An entry missing from the model's map is shown unticked.
    auto add = [&](const wxString& key, const wxString& text) {
        const auto it = entries.find(key);
        const bool ticked = it != entries.end() && it->second;
        const wxTreeItemId item = m_checkList->AppendItem(root, text, -1, -1, new KeyData(key));
        m_checkList->SetItemState(item, ticked ? kIconCheckTicked : kIconCheckEmpty);
    };
    if (list == ConfigurationModel::CheckList::Messages) {
        // In their table's order, under their translated labels.
        size_t count = 0;
        const SilencedMessage* messages = GetSilencedMessages(&count);
        for (size_t i = 0; i < count; ++i)
            add(messages[i].key, wxGetTranslation(messages[i].label));
    } else {
        // Each plug-in by the site it searches; its file stays the key.
        for (const auto& kv : entries)
            add(kv.first, m_model->PluginLabel(kv.first));
    }
    // A click on an entry's text ticks it as a click on its box does, and
    // Space ticks the selected one.
    m_checkList->Bind(wxEVT_TREE_STATE_IMAGE_CLICK, &ConfigurationWindow::OnStateClick, this);
    // These catch clicks on the text and the Space key, on top of the state-image click bound
    // above.
    m_checkList->Bind(wxEVT_LEFT_DOWN, &ConfigurationWindow::OnCheckListClick, this);
    m_checkList->Bind(wxEVT_TREE_KEY_DOWN, &ConfigurationWindow::OnCheckListKey, this);
    // Proportion 5 lets the list take the page area's remaining height.
    m_pageSizer->Add(m_checkList, 5, wxEXPAND);
}

void ConfigurationWindow::BuildPage()
{
    const ConfigurationValues& values = m_model->Values();
    switch (m_page) {
    case PageTargetFolder: {
        AddDescription(_("Default folder to save covers into"));
        // The folder is shown as text only; Browse is the one way to change it.
        m_folder = new wxStaticText(this, wxID_ANY, values.targetFolder, wxDefaultPosition, wxDefaultSize, 0, "folder");
        m_pageSizer->Add(m_folder, 0, wxEXPAND);
        m_pageSizer->AddSpacer(10);
        auto* browse = new wxButton(this, wxID_ANY, _("Browse"), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "browse");
        browse->Bind(wxEVT_BUTTON, &ConfigurationWindow::OnBrowse, this);
        m_pageSizer->Add(browse, 0);
        break;
    }
    case PageAutoSave:
        AddDescription(_("Check this box to automatically save your covers to the default location"));
        AddCheckBox(_("Autosave covers"), values.autoSave);
        break;
    case PageRememberLast:
        AddDescription(_("Check this box to keep track of the last folder.\nThis is only applicable when not using autosave"));
        AddCheckBox(_("Remember last folder"), values.rememberLastFolder);
        break;
    case PageLanguage: {
        AddDescription(_("Choose your language"));
        m_pageSizer->Add(new wxStaticText(this, wxID_ANY, _("Available languages") + ": "), 0);
        // The current language is selected by name; a name not in the list leaves nothing
        // selected.
        const wxArrayString names = ConfigurationModel::LanguageChoices();
        m_languageRow = new wxBoxSizer(wxHORIZONTAL);
        auto* choice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, names, 0,
                                    wxDefaultValidator, "choice");
        const int sel = names.Index(values.language);
        if (sel != wxNOT_FOUND)
            choice->SetSelection(sel);
        m_languageRow->Add(choice, 0, wxALIGN_CENTER_VERTICAL);
        // OnChoice swaps this bitmap when another language is picked.
        m_flag = new wxStaticBitmap(this, wxID_ANY, GetLanguageIcon(values.language));
        m_languageRow->Add(m_flag, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
        m_pageSizer->Add(m_languageRow, 0);
        break;
    }
    case PageProxy: {
        AddDescription(_("If you use a proxy, please set this here"));
        wxString server, port;
        // Filled from the model each time the page is shown, so a proxy taken as server:port when
        // the page was left shows split again.
        m_model->ProxyFields(&server, &port);
        m_pageSizer->Add(new wxStaticText(this, wxID_ANY, _("Proxy server") + ": "), 0);
        m_text1 = new wxTextCtrl(this, wxID_ANY, server, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "server");
        m_pageSizer->Add(m_text1, 0, wxEXPAND);
        m_pageSizer->AddSpacer(7);
        m_pageSizer->Add(new wxStaticText(this, wxID_ANY, _("Proxy port") + ": "), 0);
        m_text2 = new wxTextCtrl(this, wxID_ANY, port, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "port");
        m_pageSizer->Add(m_text2, 0, wxEXPAND);
        break;
    }
    case PageAutoUpdate:
        AddDescription(_("Check this box to keep automatically up to date"));
        AddCheckBox(_("Enable auto-updating"), values.autoUpdate);
        m_pageSizer->AddSpacer(10);
        m_pageSizer->Add(new wxStaticText(this, wxID_ANY, _("Please enter your username") + ": "), 0);
        // A changed username reaches the model only when the page is left or the dialog saves.
        m_text1 = new wxTextCtrl(this, wxID_ANY, values.username, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "username");
        m_pageSizer->Add(m_text1, 0, wxEXPAND);
        m_pageSizer->Add(new wxStaticText(this, wxID_ANY, _("Please enter your password (leave empty to not change)") + ": "), 0);
        // Never filled: only the digest is kept, and it is not shown.
        m_text2 = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                 wxDefaultValidator, "password");
        m_pageSizer->Add(m_text2, 0, wxEXPAND);
        break;
    case PagePlugins:
        AddDescription(_("Enable/disable plugins"));
        AddCheckList(ConfigurationModel::CheckList::Plugins);
        break;
    case PageMaxResults: {
        AddDescription(_("Choose what the maximum amount of returned items is (per plugin), 0 = no limit"));
        // No wrapping: one step down from 0 ("no limit") must not become the
        // largest limit there is.
        m_spin = new wxSpinCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS, 0, ConfigurationModel::kMaxResultsLimit,
                                m_model->MaxResultsShown(), "wxSpinCtrl");
        // The value is taken both on arrow steps (OnSpin) and on every edit of the text
        // (OnSpinText).
        m_spin->Bind(wxEVT_SPINCTRL, &ConfigurationWindow::OnSpin, this);
        m_spin->Bind(wxEVT_TEXT, &ConfigurationWindow::OnSpinText, this);
        m_pageSizer->Add(m_spin, 0);
        break;
    }
    case PageMinCoverSize: {
        AddDescription(_("Hide hits smaller than this many pixels (the long side of the picture), 0 = show all.\n"
                         "Hits whose size is not known are always shown"));
        // Same range and rules as the maximum results; a stored value out of range shows as 0.
        m_spin = new wxSpinCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                                ConfigurationModel::kMinCoverSizeLimit, m_model->MinCoverSizeShown(), "minCoverSize");
        m_spin->Bind(wxEVT_SPINCTRL, &ConfigurationWindow::OnSpin, this);
        m_spin->Bind(wxEVT_TEXT, &ConfigurationWindow::OnSpinText, this);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(m_spin, 0, wxALIGN_CENTER_VERTICAL);
        row->Add(new wxStaticText(this, wxID_ANY, _("pixels")), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
        m_pageSizer->Add(row, 0);
        break;
    }
    case PageSavePosition:
        AddDescription(_("Check this box to save the previous window position.\nElse they will be shown centered"));
        AddCheckBox(_("Save window position"), values.savePosition);
        break;
    case PageSplash:
        AddDescription(_("Check this box to show the splash screen while the program starts"));
        AddCheckBox(_("Show splash screen at start-up"), values.showSplash);
        break;
    case PageMessages:
        AddDescription(_("Messages"));
        AddCheckList(ConfigurationModel::CheckList::Messages);
        break;
    default:
        // A page without a case, PageNone included, gets only the spacer that keeps the page
        // area's size.
        m_pageSizer->Add(400, 200);
        break;
    }
}

// The option the check box of the page shown switches; false when it has none.
bool ConfigurationWindow::PageSwitch(ConfigurationModel::Switch* option) const
{
    using Switch = ConfigurationModel::Switch;
    // Lists only the pages built with one AddCheckBox, since OnCheckBox takes any check box in the
    // dialog to be the shown page's.
    switch (m_page) {
    case PageAutoSave: *option = Switch::AutoSave; return true;
    case PageRememberLast: *option = Switch::RememberLastFolder; return true;
    case PageAutoUpdate: *option = Switch::AutoUpdate; return true;
    case PageSavePosition: *option = Switch::SavePosition; return true;
    case PageSplash: *option = Switch::ShowSplash; return true;
    default: return false;
    }
}

void ConfigurationWindow::OnCheckBox(wxCommandEvent& event)
{
    ConfigurationModel::Switch option;
    // A check box on a page not listed changes nothing.
    if (PageSwitch(&option))
        m_model->Set(option, event.IsChecked());
}

void ConfigurationWindow::OnStateClick(wxTreeEvent& event)
{
    ToggleEntry(event.GetItem());
}

void ConfigurationWindow::ToggleEntry(const wxTreeItemId& item)
{
    // The check list may have been destroyed by a page change, and Space may arrive with no
    // focused item.
    if (m_checkList == nullptr || !item.IsOk())
        return;
    const auto* data = dynamic_cast<KeyData*>(m_checkList->GetItemData(item));
    if (data == nullptr)
        return;
    // The model flips the value and returns the new one, which picks the image; an unknown key
    // leaves the model unchanged and shows the entry unticked.
    const bool ticked = m_model->ToggleEntry(m_checkListShown, data->Key());
    m_checkList->SetItemState(item, ticked ? kIconCheckTicked : kIconCheckEmpty);
}

void ConfigurationWindow::OnCheckListClick(wxMouseEvent& event)
{
    // The box itself reports its own click (OnStateClick); the entry is
    // still selected as usual.
    event.Skip();
    int flags = 0;
    const wxTreeItemId item = m_checkList->HitTest(event.GetPosition(), flags);
    // Only a click on the label or the normal icon toggles here; a click on the state image is
    // left to OnStateClick, so it is not counted twice.
    if (item.IsOk() && (flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON)) != 0)
        ToggleEntry(item);
}

void ConfigurationWindow::OnCheckListKey(wxTreeEvent& event)
{
    // Space toggles the focused entry and is not passed on; other keys reach the tree as usual.
    if (event.GetKeyCode() == WXK_SPACE)
        ToggleEntry(m_checkList->GetFocusedItem());
    else
        event.Skip();
}

void ConfigurationWindow::OnChoice(wxCommandEvent& event)
{
    // EVT_CHOICE takes every choice control in the dialog, so only the language page's is acted
    // on.
    if (m_page != PageLanguage)
        return;
    // The event's string is the picked display name, the same form that Values().language holds.
    m_model->ChooseLanguage(event.GetString());
    if (m_flag) {
        m_flag->SetBitmap(GetLanguageIcon(event.GetString()));
        Layout();
    }
}

void ConfigurationWindow::OnBrowse(wxCommandEvent&)
{
    // The chooser starts in the current target folder and has this dialog as its parent.
    const wxString folder = wxDirSelector(_("Select folder to save covers to"), m_model->Values().targetFolder,
                                          wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON, wxDefaultPosition, this);
    // A cancelled chooser gives an empty string, which the model refuses, so the label stays as it
    // was.
    if (!m_model->TakeTargetFolder(folder))
        return;
    if (m_folder != nullptr)
        m_folder->SetLabel(folder);
    Layout();
}

void ConfigurationWindow::OnSpin(wxSpinEvent& event)
{
    // Only two pages have a spin control, so any page other than the smallest-cover one means
    // maximum results.
    if (m_page == PageMinCoverSize)
        m_model->TakeMinCoverSize(event.GetPosition());
    else
        m_model->TakeMaxResults(event.GetPosition());
}

void ConfigurationWindow::OnSpinText(wxCommandEvent& event)
{
    if (m_spin == nullptr)
        return;
    const wxString text = event.GetString();
    // Shown back only when the text was not a number in range, so the user
    // can still clear the field while typing.
    const bool taken =
        m_page == PageMinCoverSize ? m_model->TakeMinCoverSizeText(text) : m_model->TakeMaxResultsText(text);
    // For example, "abc" or "99999" resets the control to 0, which the model already holds; an
    // empty or blank field stays empty while the model holds 0.
    if (!taken && !wxString(text).Strip(wxString::both).empty())
        m_spin->SetValue(0);
}

void ConfigurationWindow::Save()
{
    // The callers take the open page's fields into the model just before this.
    const ConfigurationModel::SaveOutcome outcome = m_model->Save();
    if (outcome.passwordNotStored)
        Vesko_MessageBox(wxString::Format(_("The password could not be stored, so the stored login is unchanged.\n"
                                            "The key file \"%s\" that protects it cannot be written."),
                                          outcome.keyFile),
                         _("Error"), wxOK | wxICON_ERROR, this);
    if (outcome.restartNotice) {
        bool silenced = false;
        {
            // The notice box has no parent and lives only inside the braces; silenced is read
            // after the box is gone.
            Vesko_MessageBox box(_("The language will be changed upon application restart."), "Message",
                                 wxOK | wxICON_INFORMATION, nullptr, &silenced);
        }
        if (silenced)
            m_model->SilenceRestartNotice();
    }
}

void ConfigurationWindow::Finish(int code)
{
    // A dialog shown without ShowModal is only hidden and keeps its return code; ShowConfiguration
    // destroys such hidden dialogs the next time it is called.
    if (IsModal())
        EndModal(code);
    else {
        SetReturnCode(code);
        Hide();
    }
}

void ConfigurationWindow::OnOk(wxCommandEvent&)
{
    // The open page's text fields are taken first, so a proxy or login still in the edit boxes is
    // saved too.
    TakePageEdits();
    Save();
    Finish(wxID_OK);
}

void ConfigurationWindow::OnApply(wxCommandEvent&)
{
    // Apply saves without closing; the snapshot is not retaken, so a later Cancel still compares
    // against the values loaded when the dialog opened.
    TakePageEdits();
    Save();
}

void ConfigurationWindow::OnCancel(wxCommandEvent&)
{
    // On a first run there is no Cancel button, but OnClose still calls this when the close cannot
    // be vetoed; it then does nothing.
    if (!m_model->CanCancel())
        return;
    // Taken before asking, so edits still in the Proxy or AutoUpdate fields count as changes.
    TakePageEdits();
    if (m_model->AsksBeforeCancel()) {
        bool silence = false;
        Vesko_MessageBox box(_("Some options have been changed.\nAre you sure you want to cancel?"), "Message",
                             wxYES_NO | wxICON_WARNING, this, &silence);
        // "No" keeps the dialog open; AnswerCancel records the silence either way.
        if (!m_model->AnswerCancel(box.GetResult() == wxYES, silence))
            return;
    }
    Finish(wxID_CANCEL);
}

void ConfigurationWindow::OnClose(wxCloseEvent& event)
{
    // On a first run the close is refused whenever it can be.
    if (!m_model->CanCancel() && event.CanVeto()) {
        event.Veto();
        return;
    }
    // The close box acts as "Cancel".
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    OnCancel(cancel);
    // Cancel that was declined leaves the dialog shown, so the close is vetoed; otherwise Finish
    // has already ended the dialog or hidden it.
    if (IsShown() && event.CanVeto())
        event.Veto();
}

void ConfigurationWindow::OnCharHook(wxKeyEvent& event)
{
    // On a first run Escape is swallowed here, on top of SetEscapeId keeping it from closing the
    // dialog.
    if (!m_model->CanCancel() && event.GetKeyCode() == WXK_ESCAPE)
        return;
    event.Skip();
}

void ShowFirstRunConfiguration()
{
    // Created without a parent and destroyed as soon as the constructor returns.
    ConfigurationWindow* dialog = new ConfigurationWindow(nullptr);
    dialog->Destroy();
}

void ShowConfiguration(wxWindow* mainWindow)
{
    // The previous dialog stayed as a hidden child; its values are stale.
    if (mainWindow != nullptr) {
        // Only hidden dialogs are destroyed; one that is still shown is left alone.
        for (wxWindow* child : mainWindow->GetChildren())
            if (auto* old = dynamic_cast<ConfigurationWindow*>(child))
                if (!old->IsShown())
                    old->Destroy();
    }
    // Owned by the main window as its child; no pointer is kept here.
    new ConfigurationWindow(mainWindow);
}
