#include "settings/ConfigurationWindow.h"

#include "platform/Credential.h"
#include "platform/DefaultProxy.h"
#include "plugin_host/PluginManager.h"
#include "settings/Icons.h"
#include "settings/Languages.h"
#include "settings/LanguagesGui.h"
#include "settings/MessageBox.h"
#include "settings/Settings.h"
#include "platform/Md5.h"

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

// The silenced messages: label (translated when shown) and their settings.
struct MessageKey {
    const char* label;
    bool (Settings::*get)();
    void (Settings::*set)(bool);
};
const MessageKey kMessages[] = {
    {wxTRANSLATE("Cancel configuration"), &Settings::GetConfigurationCancel, &Settings::SetConfigurationCancel},
    {wxTRANSLATE("Language restart"), &Settings::GetLanguageRestart, &Settings::SetLanguageRestart},
    {wxTRANSLATE("Language error"), &Settings::GetLanguageError, &Settings::SetLanguageError},
    {wxTRANSLATE("No preview available"), &Settings::GetNoPreview, &Settings::SetNoPreview},
    {wxTRANSLATE("Show admitted updates only"), &Settings::GetAutoUpdateRegistered,
     &Settings::SetAutoUpdateRegistered},
};

// The section tree: sections with their items and the items' page numbers.
struct TreeItem {
    const char* text;
    int page;
};
const TreeItem kFileItems[] = {{wxTRANSLATE("Target folder"), ConfigurationWindow::PageTargetFolder},
                               {wxTRANSLATE("AutoSave to"), ConfigurationWindow::PageAutoSave},
                               {wxTRANSLATE("Remember last folder"), ConfigurationWindow::PageRememberLast},
                               {wxTRANSLATE("Plug-ins"), ConfigurationWindow::PagePlugins}};
const TreeItem kGeneralItems[] = {{wxTRANSLATE("Maximum results"), ConfigurationWindow::PageMaxResults},
                                  {wxTRANSLATE("Save window position"), ConfigurationWindow::PageSavePosition},
                                  {wxTRANSLATE("Splash screen"), ConfigurationWindow::PageSplash},
                                  {wxTRANSLATE("Messages"), ConfigurationWindow::PageMessages}};
const TreeItem kLanguageItems[] = {{wxTRANSLATE("Choose language"), ConfigurationWindow::PageLanguage}};
const TreeItem kNetworkItems[] = {{wxTRANSLATE("Proxy"), ConfigurationWindow::PageProxy},
                                  {wxTRANSLATE("AutoUpdate"), ConfigurationWindow::PageAutoUpdate}};

template <size_t N> int PageIn(const TreeItem (&items)[N], const wxString& text)
{
    for (const TreeItem& item : items)
        if (text == wxGetTranslation(item.text))
            return item.page;
    return 0;
}

bool SameMap(const ConfigBoolMap& a, const ConfigBoolMap& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& kv : a) {
        auto it = b.find(kv.first);
        if (it == b.end() || it->second != kv.second)
            return false;
    }
    return true;
}

// The system language's name without a trailing "(...)": "English (U.S.)" -> "English".
wxString SystemLanguageName()
{
    wxString name = wxLocale::GetLanguageName(wxLocale::GetSystemLanguage());
    const int paren = name.Find('(', true);
    if (paren != wxNOT_FOUND)
        name = name.Left(paren);
    return name.Trim(true).Trim(false);
}

wxString CurrentLanguageName()
{
    return TheSettings != nullptr ? TheSettings->GetLanguageName() : GetLanguageName();
}

constexpr int kMaxSpin = 32767;

wxString g_pluginFolder;

} // namespace

bool ConfigurationValues::operator==(const ConfigurationValues& o) const
{
    return targetFolder == o.targetFolder && autoSave == o.autoSave && rememberLastFolder == o.rememberLastFolder &&
           language == o.language && proxy == o.proxy && autoUpdate == o.autoUpdate && SameMap(plugins, o.plugins) &&
           maxResults == o.maxResults && savePosition == o.savePosition && disableSplash == o.disableSplash &&
           username == o.username && passwordDigest == o.passwordDigest && SameMap(messages, o.messages);
}

wxIMPLEMENT_DYNAMIC_CLASS(ConfigurationWindow, wxDialog);

wxBEGIN_EVENT_TABLE(ConfigurationWindow, wxDialog)
    EVT_TREE_ITEM_EXPANDING(ID_CONFIG_TREE, ConfigurationWindow::OnTreeExpandCollapse)
    EVT_TREE_ITEM_COLLAPSING(ID_CONFIG_TREE, ConfigurationWindow::OnTreeExpandCollapse)
    EVT_TREE_SEL_CHANGING(ID_CONFIG_TREE, ConfigurationWindow::OnTreeSelChanging)
    EVT_TREE_SEL_CHANGED(ID_CONFIG_TREE, ConfigurationWindow::OnTreeSelChanged)
    EVT_TREE_STATE_IMAGE_CLICK(ID_CONFIG_CHECKLIST, ConfigurationWindow::OnStateClick)
    EVT_BUTTON(wxID_OK, ConfigurationWindow::OnOk)
    EVT_BUTTON(wxID_APPLY, ConfigurationWindow::OnApply)
    EVT_BUTTON(wxID_CANCEL, ConfigurationWindow::OnCancel)
    EVT_BUTTON(ID_CONFIG_BROWSE, ConfigurationWindow::OnBrowse)
    EVT_CHOICE(wxID_ANY, ConfigurationWindow::OnChoice)
    EVT_CHECKBOX(wxID_ANY, ConfigurationWindow::OnCheckBox)
    EVT_SPINCTRL(ID_CONFIG_SPIN, ConfigurationWindow::OnSpin)
    EVT_TEXT(ID_CONFIG_SPIN, ConfigurationWindow::OnSpinText)
    EVT_CLOSE(ConfigurationWindow::OnClose)
    EVT_CHAR_HOOK(ConfigurationWindow::OnCharHook)
wxEND_EVENT_TABLE()

ConfigurationWindow::ConfigurationWindow() = default;

ConfigurationWindow::ConfigurationWindow(wxWindow* parent, bool showModal)
{
    Build(parent);
    if (showModal)
        ShowModal();
}

void ConfigurationWindow::SetPluginFolder(const wxString& folder)
{
    g_pluginFolder = folder;
}

wxString ConfigurationWindow::PasswordDigest(const wxString& password)
{
    return Md5OfText(password);
}

void ConfigurationWindow::Build(wxWindow* parent)
{
    m_firstRun = TheSettings != nullptr && TheSettings->IsFirstRun();
    long style = wxCAPTION | wxSYSTEM_MENU;
    if (!m_firstRun)
        style |= wxCLOSE_BOX;
    Create(parent, wxID_ANY, _("Configuration"), wxDefaultPosition, wxSize(375, 400), style, "dialog");
    m_building = true;
    m_restart = true;
    m_page = PageNone;
    if (m_firstRun)
        SetEscapeId(wxID_NONE);

    wxIcon icon;
    icon.CopyFromBitmap(GetProgramPicture());
    SetIcon(icon);

    LoadValues();
    m_snapshot = m_values;

    auto* outer = new wxBoxSizer(wxVERTICAL);
    m_row = new wxBoxSizer(wxHORIZONTAL);
    m_tree = new wxTreeCtrl(this, ID_CONFIG_TREE, wxDefaultPosition, wxDefaultSize,
                            wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT | wxBORDER_SIMPLE, wxDefaultValidator, "treeCtrl");
    m_row->Add(m_tree, 0, wxALL | wxEXPAND, 3);
    m_pageSizer = new wxBoxSizer(wxVERTICAL);
    m_pageSizer->SetMinSize(400, 210);
    m_pageSizer->Add(400, 200);
    m_row->Add(m_pageSizer, 1, wxALL | wxEXPAND, 3);
    outer->Add(m_row, 1, wxEXPAND);

    const bool narrow = wxSystemSettings::GetMetric(wxSYS_SCREEN_X) < 640;
    auto* buttonRow = new wxBoxSizer(narrow ? wxVERTICAL : wxHORIZONTAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, _("Ok")), 0, wxLEFT | wxRIGHT, 3);
    buttons->Add(new wxButton(this, wxID_APPLY, _("Apply")), 0, wxLEFT | wxRIGHT, 3);
    if (!m_firstRun)
        buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxLEFT | wxRIGHT, 3);
    buttonRow->Add(buttons, 0, wxTOP | wxBOTTOM, 3);
    outer->Add(buttonRow, 0, wxALIGN_RIGHT);

    FillTree();

    SetSizer(outer);
    outer->SetSizeHints(this);
    Fit();
    GrowToFit();
    CentreOnScreen();
    m_building = false;
}

void ConfigurationWindow::LoadValues()
{
    ConfigurationValues& v = m_values;
    Settings* s = TheSettings;
    if (s != nullptr) {
        v.targetFolder = s->GetSaveTo();
        v.autoSave = s->GetAutoSave();
        v.rememberLastFolder = s->GetRememberLastSave();
        v.proxy = s->GetProxy();
        v.autoUpdate = s->GetAutoUpdate();
        v.maxResults = s->GetMaxResults();
        v.savePosition = s->GetSavePosition();
        v.disableSplash = !s->GetShowSplash();
        v.username = s->GetUsername();
        v.passwordDigest = s->GetPassword();
    }
    v.language = CurrentLanguageName();
    if (v.language.empty())
        v.language = SystemLanguageName();

    v.plugins.clear();
    if (s != nullptr) {
        const wxString folder = g_pluginFolder.empty() ? s->GetPluginFolder() : g_pluginFolder;
        // Exactly the files the manager loads, so each one can be disabled.
        for (const wxString& f : ListPluginFiles(folder))
            v.plugins[f] = s->IsPluginEnabled(f);
    }

    v.messages.clear();
    for (const MessageKey& m : kMessages)
        v.messages[wxGetTranslation(m.label)] = s != nullptr && (s->*m.get)();
}

void ConfigurationWindow::FillTree()
{
    // Start-up builds the icon list first; without it every icon would be invalid.
    if (GetIconCount() < kFirstFlagIcon)
        BuildIconList();
    wxImageList* icons = GetImageList();
    m_tree->SetImageList(icons);
    const wxTreeItemId root = m_tree->AddRoot("root");

    int languageIcon = kIconCancelHover; // no language applied yet
    const int current = FindLanguage(CurrentLanguageName(), false);
    if (!CurrentLanguageName().empty() && current >= 0 && kFirstFlagIcon + current < static_cast<int>(GetIconCount()))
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
        const wxTreeItemId node = m_tree->AppendItem(root, wxGetTranslation(sec.text), sec.icon, sec.icon);
        if (!first.IsOk())
            first = node;
        for (size_t i = 0; i < sec.count; ++i)
            m_tree->AppendItem(node, wxGetTranslation(sec.items[i].text), kIconTreeItem, kIconTreeItemSelected);
        m_tree->Expand(node);
    }

    // As wide as the widest item's text plus room for a scroll bar and the border.
    int right = 0;
    wxTreeItemIdValue cookie, cookie2;
    for (wxTreeItemId sec = m_tree->GetFirstChild(root, cookie); sec.IsOk(); sec = m_tree->GetNextChild(root, cookie)) {
        wxRect r;
        if (m_tree->GetBoundingRect(sec, r, true))
            right = std::max(right, r.GetRight());
        for (wxTreeItemId it = m_tree->GetFirstChild(sec, cookie2); it.IsOk(); it = m_tree->GetNextChild(sec, cookie2))
            if (m_tree->GetBoundingRect(it, r, true))
                right = std::max(right, r.GetRight());
    }
    const int width = right + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_tree) +
                      std::max(0, wxSystemSettings::GetMetric(wxSYS_BORDER_X, m_tree));
    // Tall enough for every item with the theme's font, and never below 200.
    const int height = std::max(200, m_tree->GetBestSize().y);
    m_tree->SetMinSize(wxSize(width, height));
    m_tree->SetSize(wxSize(width, height));
    m_tree->ScrollTo(first);
}

wxTreeItemId ConfigurationWindow::FindItem(int page) const
{
    wxTreeItemIdValue c1, c2;
    const wxTreeItemId root = m_tree->GetRootItem();
    for (wxTreeItemId sec = m_tree->GetFirstChild(root, c1); sec.IsOk(); sec = m_tree->GetNextChild(root, c1))
        for (wxTreeItemId it = m_tree->GetFirstChild(sec, c2); it.IsOk(); it = m_tree->GetNextChild(sec, c2))
            if (PageOfText(m_tree->GetItemText(it)) == page)
                return it;
    return wxTreeItemId();
}

int ConfigurationWindow::PageOfText(const wxString& text) const
{
    // The items are told apart by their translated texts, as the tree shows them.
    for (int page : {PageIn(kFileItems, text), PageIn(kGeneralItems, text), PageIn(kLanguageItems, text),
                     PageIn(kNetworkItems, text)})
        if (page != PageNone)
            return page;
    return PageNone;
}

bool ConfigurationWindow::SelectPage(int page)
{
    const wxTreeItemId item = FindItem(page);
    if (!item.IsOk())
        return false;
    m_tree->SelectItem(item);
    return m_page == page;
}

void ConfigurationWindow::OnTreeExpandCollapse(wxTreeEvent& event)
{
    if (!m_building)
        event.Veto();
}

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
    ShowPage(item.IsOk() ? PageOfText(m_tree->GetItemText(item)) : PageNone);
}

// What leaving the Proxy or AutoUpdate page keeps of their fields. With
// checkPort a server without a port refuses to leave.
bool ConfigurationWindow::LeavePage(bool checkPort)
{
    if (m_page == PageProxy && m_text1 && m_text2) {
        const wxString server = m_text1->GetValue();
        const wxString port = m_text2->GetValue();
        if (server.empty()) {
            m_values.proxy.clear();
        } else if (port.empty() && checkPort) {
            Vesko_MessageBox(_("Please enter a port!"), "Message", wxOK | wxICON_INFORMATION);
            return false;
        } else {
            m_values.proxy = server + ":" + port;
        }
    } else if (m_page == PageAutoUpdate && m_text1 && m_text2) {
        const wxString user = m_text1->GetValue();
        const wxString password = m_text2->GetValue();
        if (user.empty()) {
            m_values.username.clear();
            m_values.passwordDigest.clear();
        } else if (user != m_values.username) {
            m_values.username = user;
            m_values.passwordDigest = PasswordDigest(password);
        } else if (!password.empty()) {
            m_values.passwordDigest = PasswordDigest(password);
        }
        // The typed password is not kept in the dialog once it is digested.
        m_text2->ChangeValue(wxString());
    }
    return true;
}

void ConfigurationWindow::TakePageEdits()
{
    LeavePage(false);
}

void ConfigurationWindow::ShowPage(int page)
{
    m_checkListMap = nullptr;
    m_page = page;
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
    const wxSize needed = GetSizer()->ComputeFittingWindowSize(this);
    const wxSize least(std::max({375, needed.x, GetMinSize().x}), std::max({400, needed.y, GetMinSize().y}));
    SetMinSize(least);
    const wxSize now = GetSize();
    if (now.x < least.x || now.y < least.y)
        SetSize(std::max(now.x, least.x), std::max(now.y, least.y));
}

void ConfigurationWindow::AddDescription(const wxString& description)
{
    auto* text = new wxStaticText(this, wxID_ANY, description + ":");
    text->Wrap(400);
    m_pageSizer->Add(text, 0, wxEXPAND);
    m_pageSizer->AddSpacer(20);
}

void ConfigurationWindow::AddCheckBox(const wxString& label, bool value)
{
    auto* box = new wxCheckBox(this, wxID_ANY, label);
    box->SetValue(value);
    m_pageSizer->Add(box, 0);
}

void ConfigurationWindow::AddCheckList(ConfigBoolMap* map)
{
    m_checkListMap = map;
    m_checkList = new wxTreeCtrl(this, ID_CONFIG_CHECKLIST, wxDefaultPosition, wxDefaultSize,
                                 wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_HIDE_ROOT | wxBORDER_SIMPLE);
    m_checkList->SetStateImageList(GetImageList());
    const wxTreeItemId root = m_checkList->AddRoot("root");
    for (const auto& kv : *map) {
        const wxTreeItemId item = m_checkList->AppendItem(root, kv.first);
        m_checkList->SetItemState(item, kv.second ? kIconCheckTicked : kIconCheckEmpty);
    }
    m_pageSizer->Add(m_checkList, 5, wxEXPAND);
}

void ConfigurationWindow::BuildPage()
{
    switch (m_page) {
    case PageTargetFolder:
        AddDescription(_("Default folder to save covers into"));
        m_pageSizer->Add(new wxStaticText(this, ID_CONFIG_FOLDER_TEXT, m_values.targetFolder), 0, wxEXPAND);
        m_pageSizer->AddSpacer(10);
        m_pageSizer->Add(new wxButton(this, ID_CONFIG_BROWSE, _("Browse")), 0);
        break;
    case PageAutoSave:
        AddDescription(_("Check this box to automatically save your covers to the default location"));
        AddCheckBox(_("Autosave covers"), m_values.autoSave);
        break;
    case PageRememberLast:
        AddDescription(_("Check this box to keep track of the last folder.\nThis is only applicable when not using autosave"));
        AddCheckBox(_("Remember last folder"), m_values.rememberLastFolder);
        break;
    case PageLanguage: {
        AddDescription(_("Choose your language"));
        m_pageSizer->Add(new wxStaticText(this, wxID_ANY, _("Available languages") + ": "), 0);
        wxArrayString names;
        for (size_t i = 0; i < GetLanguageCount(); ++i)
            names.push_back(GetLanguageDisplayName(i));
        names.Sort();
        m_languageRow = new wxBoxSizer(wxHORIZONTAL);
        auto* choice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, names, 0,
                                    wxDefaultValidator, "choice");
        const int sel = names.Index(m_values.language);
        if (sel != wxNOT_FOUND)
            choice->SetSelection(sel);
        m_languageRow->Add(choice, 0, wxALIGN_CENTER_VERTICAL);
        m_flag = new wxStaticBitmap(this, wxID_ANY, GetLanguageIcon(m_values.language));
        m_languageRow->Add(m_flag, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
        m_pageSizer->Add(m_languageRow, 0);
        break;
    }
    case PageProxy: {
        AddDescription(_("If you use a proxy, please set this here"));
        wxString server, port;
        SplitProxy(m_values.proxy, &server, &port);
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
        AddCheckBox(_("Enable auto-updating"), m_values.autoUpdate);
        m_pageSizer->AddSpacer(10);
        m_pageSizer->Add(new wxStaticText(this, wxID_ANY, _("Please enter your username") + ": "), 0);
        m_text1 = new wxTextCtrl(this, wxID_ANY, m_values.username, wxDefaultPosition, wxDefaultSize, 0,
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
        AddCheckList(&m_values.plugins);
        break;
    case PageMaxResults: {
        AddDescription(_("Choose what the maximum amount of returned items is (per plugin), 0 = no limit"));
        const int value = m_values.maxResults < 0 || m_values.maxResults > kMaxSpin ? 0 : m_values.maxResults;
        m_spin = new wxSpinCtrl(this, ID_CONFIG_SPIN, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS | wxSP_WRAP, 0, kMaxSpin, value, "wxSpinCtrl");
        m_pageSizer->Add(m_spin, 0);
        break;
    }
    case PageSavePosition:
        AddDescription(_("Check this box to save the previous window position.\nElse they will be shown centered"));
        AddCheckBox(_("Save window position"), m_values.savePosition);
        break;
    case PageSplash:
        AddDescription(_("Check this box to disable the splashscreen"));
        AddCheckBox(_("Disable splash screen"), m_values.disableSplash);
        break;
    case PageMessages:
        AddDescription(_("Messages"));
        AddCheckList(&m_values.messages);
        break;
    default:
        m_pageSizer->Add(400, 200);
        break;
    }
}

bool* ConfigurationWindow::CheckBoxField()
{
    switch (m_page) {
    case PageAutoSave: return &m_values.autoSave;
    case PageRememberLast: return &m_values.rememberLastFolder;
    case PageAutoUpdate: return &m_values.autoUpdate;
    case PageSavePosition: return &m_values.savePosition;
    case PageSplash: return &m_values.disableSplash;
    default: return nullptr;
    }
}

void ConfigurationWindow::OnCheckBox(wxCommandEvent& event)
{
    if (bool* field = CheckBoxField())
        *field = event.IsChecked();
}

void ConfigurationWindow::OnStateClick(wxTreeEvent& event)
{
    if (m_checkList == nullptr || m_checkListMap == nullptr)
        return;
    const wxTreeItemId item = event.GetItem();
    if (!item.IsOk())
        return;
    const bool ticked = m_checkList->GetItemState(item) != kIconCheckTicked;
    m_checkList->SetItemState(item, ticked ? kIconCheckTicked : kIconCheckEmpty);
    (*m_checkListMap)[m_checkList->GetItemText(item)] = ticked;
}

void ConfigurationWindow::OnChoice(wxCommandEvent& event)
{
    if (m_page != PageLanguage)
        return;
    m_values.language = event.GetString();
    m_restart = true;
    if (m_flag) {
        m_flag->SetBitmap(GetLanguageIcon(m_values.language));
        Layout();
    }
}

void ConfigurationWindow::OnBrowse(wxCommandEvent&)
{
    const wxString folder = wxDirSelector(_("Select folder to save covers to"), m_values.targetFolder,
                                          wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON, wxDefaultPosition, this);
    if (folder.empty())
        return;
    m_values.targetFolder = folder;
    if (wxWindow* text = FindWindow(ID_CONFIG_FOLDER_TEXT))
        text->SetLabel(folder);
    Layout();
}

void ConfigurationWindow::OnSpin(wxSpinEvent& event)
{
    m_values.maxResults = event.GetPosition();
}

void ConfigurationWindow::OnSpinText(wxCommandEvent& event)
{
    if (m_spin == nullptr)
        return;
    const wxString text = event.GetString().Strip(wxString::both);
    long value = 0;
    const bool number = text.ToLong(&value);
    if (!number || value < 0 || value > kMaxSpin) {
        value = 0;
        // Shown back only when the text was not a number in range, so the
        // user can still clear the field while typing.
        if (!text.empty())
            m_spin->SetValue(0);
    }
    m_values.maxResults = static_cast<int>(value);
}

void ConfigurationWindow::Save()
{
    Settings* s = TheSettings;
    if (s == nullptr)
        return;
    const ConfigurationValues& v = m_values;
    s->SetSaveTo(v.targetFolder);
    s->SetAutoSave(v.autoSave);
    s->SetAutoUpdate(v.autoUpdate);
    s->SetRememberLastSave(v.rememberLastFolder);
    s->SetProxy(v.proxy);
    s->SetMaxResults(v.maxResults);
    s->SetSavePosition(v.savePosition);
    s->SetShowSplash(!v.disableSplash);
    // The login is one pair: a password that cannot be stored keeps both as
    // they are, and the box says so (the protection's own log would say it
    // a second time).
    bool passwordStored;
    {
        wxLogNull quiet;
        passwordStored = s->SetPassword(v.passwordDigest);
    }
    if (passwordStored)
        s->SetUsername(v.username);
    else
        Vesko_MessageBox(wxString::Format(_("The password could not be stored, so the stored login is unchanged.\n"
                                            "The key file \"%s\" that protects it cannot be written."),
                                          CredentialKeyFile()),
                         _("Error"), wxOK | wxICON_ERROR, this);

    if (v.language != CurrentLanguageName()) {
        // A language that is not installed has no English name: nothing to record.
        const wxString english = GetEnglishLanguageName(v.language);
        if (!english.empty())
            SetNewLanguage(*s, english, m_restart);
        m_restart = false;
    }

    for (const auto& kv : v.plugins) {
        s->SetPluginEnabled(kv.first, kv.second);
        if (ThePluginManager != nullptr)
            ThePluginManager->SyncPlugin(kv.first, kv.second, false);
    }

    for (const MessageKey& m : kMessages) {
        auto it = v.messages.find(wxGetTranslation(m.label));
        if (it != v.messages.end())
            (s->*m.set)(it->second);
    }
}

void ConfigurationWindow::Finish(int code)
{
    if (IsModal())
        EndModal(code);
    else {
        SetReturnCode(code);
        Hide();
    }
}

void ConfigurationWindow::OnOk(wxCommandEvent&)
{
    TakePageEdits();
    Save();
    Finish(wxID_OK);
}

void ConfigurationWindow::OnApply(wxCommandEvent&)
{
    TakePageEdits();
    Save();
}

void ConfigurationWindow::OnCancel(wxCommandEvent&)
{
    if (m_firstRun)
        return; // a first run ends only through "Ok"
    TakePageEdits();
    bool silenced = TheSettings != nullptr && TheSettings->GetConfigurationCancel();
    if (m_values != m_snapshot && !silenced) {
        Vesko_MessageBox box(_("Some options have been changed.\nAre you sure you want to cancel?"), "Message",
                             wxYES_NO | wxICON_WARNING, this, &silenced);
        if (TheSettings != nullptr)
            TheSettings->SetConfigurationCancel(silenced);
        if (box.GetResult() != wxYES)
            return;
    } else if (TheSettings != nullptr) {
        TheSettings->SetConfigurationCancel(silenced);
    }
    Finish(wxID_CANCEL);
}

void ConfigurationWindow::OnClose(wxCloseEvent& event)
{
    if (m_firstRun && event.CanVeto()) {
        event.Veto();
        return;
    }
    // The close box acts as "Cancel".
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    OnCancel(cancel);
    if (IsShown() && event.CanVeto())
        event.Veto();
}

void ConfigurationWindow::OnCharHook(wxKeyEvent& event)
{
    if (m_firstRun && event.GetKeyCode() == WXK_ESCAPE)
        return; // Escape does nothing on a first run
    event.Skip();
}

void ShowFirstRunConfiguration()
{
    ConfigurationWindow* dialog = new ConfigurationWindow(nullptr);
    dialog->Destroy();
}

void ShowConfiguration(wxWindow* mainWindow)
{
    // The previous dialog stayed as a hidden child; its values are stale.
    if (mainWindow != nullptr) {
        for (wxWindow* child : mainWindow->GetChildren())
            if (auto* old = wxDynamicCast(child, ConfigurationWindow))
                if (!old->IsShown())
                    old->Destroy();
    }
    new ConfigurationWindow(mainWindow);
}
