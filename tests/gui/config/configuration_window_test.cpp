// The configuration dialog driven as a user would: pages chosen in the
// section tree, controls changed, then "Ok", "Apply" or "Cancel".
#include "plugin_host/HostFetch.h"
#include "plugin_host/SettingsOptions.h"
#include "plugin_host/PluginManager.h"
#include "searcher/windows/ConfigurationWindow.h"
#include "gui/Icons.h"
#include "settings/Languages.h"
#include "settings/TheSettings.h"
#include "tests/support/AnswerBox.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempDir.h"
#include "platform/Md5.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Closes the configuration dialog with "Ok" when the menu command shows it.
template <>
class wxExpectModal<ConfigurationWindow> : public wxExpectModalBase<ConfigurationWindow>
{
protected:
    int OnInvoked(ConfigurationWindow* dlg) const override
    {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dlg->FindWindow(wxID_OK));
        dlg->GetEventHandler()->ProcessEvent(ok);
        return dlg->GetReturnCode();
    }
};

// Cancels the folder chooser. (The GTK chooser reports a chosen folder only
// from its own response, so a hook cannot choose one.)
class CancelFolder : public wxExpectModalBase<wxDirDialog>
{
protected:
    int OnInvoked(wxDirDialog*) const override { return wxID_CANCEL; }
};

namespace {

using Page = ConfigurationWindow;

// A real click, through the X server, at a point of a window (its centre by default).
void ClickOn(wxWindow* window, wxPoint at = wxDefaultPosition)
{
    ASSERT_TRUE(PumpUntil([window] { return window->IsShownOnScreen(); }));
    wxTheApp->ProcessIdle();
    if (at == wxDefaultPosition)
        at = wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2);
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(at));
    wxYield();
    sim.MouseClick();
    wxYield();
}

// The settings file as it is on disk.
wxString FileText(const wxString& path)
{
    return wxFileExists(path) ? ReadTextFile(path) : wxString();
}

class Configuration : public testing::Test
{
protected:
    void SetUp() override
    {
        // An existing settings file: not a first run.
        WriteTextFile(m_app.File("SleeveFind.ini"), "[Options]\nSaveTo=" + m_app.Path() + "\n");
        m_settings = std::make_unique<ProgramSettings>(Settings::Program::Searcher, m_app.Path());
        ASSERT_FALSE(m_settings->IsFirstRun());
        m_settings->SetLanguageName("English"); // as after start-up
        SetLanguageProgramFolder(wxString(SF_DIST_DIR) + "/");
        BuildIconList();
        BuildLanguageList();
        ConfigurationModel::SetPluginFolder(m_app.File("Plugins/"));
        m_frame = new wxFrame(nullptr, wxID_ANY, "main");
    }
    void TearDown() override
    {
        m_dialog.reset();
        ConfigurationModel::SetPluginFolder(wxString());
        if (ThePluginManager) {
            delete ThePluginManager;
            ThePluginManager = nullptr;
        }
        m_frame->Destroy();
        wxYield();
        SetLanguageProgramFolder(wxString());
    }

    ConfigurationWindow& Open()
    {
        m_dialog.reset(new ConfigurationWindow(m_frame, false));
        return *m_dialog;
    }
    template <class T> T* Find(const char* name)
    {
        auto* w = dynamic_cast<T*>(m_dialog->FindWindow(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    wxCheckBox* PageCheckBox()
    {
        for (wxWindow* w : m_dialog->GetChildren())
            if (auto* c = dynamic_cast<wxCheckBox*>(w))
                return c;
        ADD_FAILURE() << "no check box on page " << m_dialog->GetPage();
        return nullptr;
    }
    void Click(wxCheckBox* box)
    {
        box->SetValue(!box->GetValue());
        wxCommandEvent ev(wxEVT_CHECKBOX, box->GetId());
        ev.SetEventObject(box);
        ev.SetInt(box->GetValue());
        box->GetEventHandler()->ProcessEvent(ev);
    }
    void Press(int id)
    {
        wxWindow* button = m_dialog->FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent ev(wxEVT_BUTTON, id);
        ev.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(ev);
    }
    void TypeSpin(const wxString& text, const wxString& name = "wxSpinCtrl")
    {
        auto* spin = Find<wxSpinCtrl>(name);
        ASSERT_NE(spin, nullptr);
        wxCommandEvent ev(wxEVT_TEXT, spin->GetId());
        ev.SetEventObject(spin);
        ev.SetString(text);
        spin->GetEventHandler()->ProcessEvent(ev);
    }
    void Choose(const wxString& language)
    {
        auto* choice = Find<wxChoice>("choice");
        ASSERT_NE(choice, nullptr);
        ASSERT_TRUE(choice->SetStringSelection(language)) << language;
        wxCommandEvent ev(wxEVT_CHOICE, choice->GetId());
        ev.SetEventObject(choice);
        ev.SetString(language);
        ev.SetInt(choice->GetSelection());
        choice->GetEventHandler()->ProcessEvent(ev);
    }
    // Clicks the state image of a check list entry.
    void Toggle(const wxString& label)
    {
        wxTreeCtrl* list = m_dialog->GetCheckList();
        ASSERT_NE(list, nullptr);
        wxTreeItemIdValue cookie;
        for (wxTreeItemId it = list->GetFirstChild(list->GetRootItem(), cookie); it.IsOk();
             it = list->GetNextChild(list->GetRootItem(), cookie))
            if (list->GetItemText(it) == label) {
                wxTreeEvent ev(wxEVT_TREE_STATE_IMAGE_CLICK, list, it);
                list->GetEventHandler()->ProcessEvent(ev);
                return;
            }
        ADD_FAILURE() << "no entry " << label;
    }
    int StateOf(const wxString& label)
    {
        wxTreeCtrl* list = m_dialog->GetCheckList();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId it = list->GetFirstChild(list->GetRootItem(), cookie); it.IsOk();
             it = list->GetNextChild(list->GetRootItem(), cookie))
            if (list->GetItemText(it) == label)
                return list->GetItemState(it);
        return -1;
    }
    void Shot(const wxString& name)
    {
        const bool wasShown = m_dialog->IsShown();
        m_dialog->Show();
        m_dialog->Raise();
        SettleWindows();
        // The X server's own pixels: what a user would see.
        const wxRect r = m_dialog->GetScreenRect();
        wxFileName::Mkdir("/tmp/shots", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        const wxString path = "/tmp/shots/" + name + ".png";
        wxRemoveFile(path);
        const wxString crop = wxString::Format("%dx%d+%d+%d", r.width, r.height, r.x, r.y);
        const char* argv[] = {"import", "-window", "root", "-crop", crop.c_str(), path.c_str(), nullptr};
        wxArrayString out, err;
        wxExecute(const_cast<char**>(argv), wxEXEC_SYNC);
        EXPECT_TRUE(wxFileExists(path)) << path;
        m_dialog->Show(wasShown);
    }

    TempDir m_config;
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_config.Path()};
    TempDir m_app;
    std::unique_ptr<Settings> m_settings;
    wxFrame* m_frame = nullptr;
    std::unique_ptr<ConfigurationWindow> m_dialog;
};

TEST_F(Configuration, EditsAreWrittenOnOkOnly)
{
    ConfigurationWindow& dlg = Open();
    EXPECT_EQ(dlg.GetPage(), Page::PageNone); // nothing selected at first
    ASSERT_TRUE(dlg.SelectPage(Page::PageAutoSave));
    Click(PageCheckBox());
    ASSERT_TRUE(dlg.SelectPage(Page::PageSplash));
    // Ticked while the splash is shown: the box says what it does.
    EXPECT_TRUE(PageCheckBox()->GetValue());
    EXPECT_EQ(PageCheckBox()->GetLabel(), "Show splash screen at start-up");
    Click(PageCheckBox());
    ASSERT_TRUE(dlg.SelectPage(Page::PageMaxResults));
    TypeSpin("250");
    ASSERT_TRUE(dlg.SelectPage(Page::PageMinCoverSize));
    TypeSpin("600", "minCoverSize");
    ASSERT_TRUE(dlg.SelectPage(Page::PageMessages));
    EXPECT_EQ(StateOf("Language error"), kIconCheckEmpty);
    Toggle("Language error");
    EXPECT_EQ(StateOf("Language error"), kIconCheckTicked);
    // Nothing is written before "Ok".
    EXPECT_FALSE(m_settings->GetAutoSave());
    EXPECT_FALSE(m_settings->GetLanguageError());

    Press(wxID_OK);
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    EXPECT_FALSE(dlg.IsShown());
    EXPECT_TRUE(m_settings->GetAutoSave());
    EXPECT_FALSE(m_settings->GetShowSplash());
    EXPECT_EQ(m_settings->GetMaxResults(), 250);
    EXPECT_EQ(m_settings->GetMinCoverSize(), 600);
    EXPECT_TRUE(m_settings->GetLanguageError());
    EXPECT_FALSE(m_settings->GetNoPreview());
    EXPECT_TRUE(m_settings->GetRememberLastSave()); // untouched values written back as they were
}

// "Ok" and "Apply" write the file at once: a crash or a kill later loses
// nothing the user saved.
TEST_F(Configuration, OkAndApplyWriteTheFileAtOnce)
{
    const wxString ini = m_app.File("SleeveFind.ini");
    ConfigurationWindow& dlg = Open();
    dlg.Show();
    ASSERT_TRUE(dlg.SelectPage(Page::PageAutoSave));
    ClickOn(PageCheckBox(), wxPoint(8, PageCheckBox()->GetSize().y / 2));
    ASSERT_TRUE(PumpUntil([&] { return dlg.GetValues().autoSave; }));
    EXPECT_EQ(FileText(ini).Find("AutoSave"), wxNOT_FOUND);
    ClickOn(dlg.FindWindow(wxID_APPLY));
    EXPECT_TRUE(PumpUntil([&] { return FileText(ini).Contains("AutoSave=1"); })) << FileText(ini);
    EXPECT_TRUE(dlg.IsShown());

    ASSERT_TRUE(dlg.SelectPage(Page::PageLanguage));
    Choose("Nederlands");
    ASSERT_TRUE(dlg.SelectPage(Page::PageSavePosition));
    ClickOn(PageCheckBox(), wxPoint(8, PageCheckBox()->GetSize().y / 2));
    ASSERT_TRUE(PumpUntil([&] { return dlg.GetValues().savePosition; }));
    // The new language's restart notice is answered on the way.
    wxTEST_DIALOG(ClickOn(dlg.FindWindow(wxID_OK)); PumpUntil([&] { return !dlg.IsShown(); }),
                  wxExpectModal<VeskoMessageDialog>(wxID_OK).Describe("restart notice"));
    const wxString text = FileText(ini);
    EXPECT_TRUE(text.Contains("SavePosition=1")) << text;
    EXPECT_TRUE(text.Contains("NewLanguage=Dutch")) << text;
}

// One step down from 0 ("no limit") stays at 0; it does not wrap to 32767.
TEST_F(Configuration, MaximumResultsStopAtZero)
{
    ConfigurationWindow& dlg = Open();
    dlg.Show();
    ASSERT_TRUE(dlg.SelectPage(Page::PageMaxResults));
    auto* spin = Find<wxSpinCtrl>("wxSpinCtrl");
    ASSERT_NE(spin, nullptr);
    ASSERT_EQ(spin->GetValue(), 0);
    ClickOn(spin, wxPoint(10, spin->GetSize().y / 2)); // into its text
    ASSERT_TRUE(PumpUntil([&] { return spin->HasFocus() || wxWindow::FindFocus() == spin; }));
    wxUIActionSimulator sim;
    sim.Char(WXK_DOWN);
    sim.Char(WXK_UP);
    // Wrapped, it would read 0 again after the two keys (32767, then 0).
    EXPECT_TRUE(PumpUntil([&] { return spin->GetValue() == 1; })) << spin->GetValue();
    EXPECT_EQ(dlg.GetValues().maxResults, 1);
    sim.Char(WXK_DOWN);
    sim.Char(WXK_DOWN);
    sim.Char(WXK_UP);
    EXPECT_TRUE(PumpUntil([&] { return spin->GetValue() == 1; })) << spin->GetValue();
}

TEST_F(Configuration, BrowseOpensTheFolderChooser)
{
    ConfigurationWindow& dlg = Open();
    ASSERT_TRUE(dlg.SelectPage(Page::PageTargetFolder));
    wxWindow* shown = dlg.FindWindow("folder");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetLabel(), m_settings->GetSaveTo());
    // The hook fails the test when no chooser opens; cancelling changes nothing.
    wxWindow* browse = dlg.FindWindow("browse");
    ASSERT_NE(browse, nullptr);
    wxTEST_DIALOG(Press(browse->GetId()), CancelFolder());
    EXPECT_EQ(shown->GetLabel(), m_settings->GetSaveTo());
    EXPECT_EQ(dlg.GetValues(), dlg.GetSnapshot());
}

// The range rule itself is the model's; the control shows its outcome.
TEST_F(Configuration, SpinShowsValuesOutsideTheRangeAsZero)
{
    m_settings->SetMaxResults(40000);
    ConfigurationWindow& dlg = Open();
    ASSERT_TRUE(dlg.SelectPage(Page::PageMaxResults));
    EXPECT_EQ(Find<wxSpinCtrl>("wxSpinCtrl")->GetValue(), 0);
    TypeSpin("123");
    EXPECT_EQ(dlg.GetValues().maxResults, 123);
    TypeSpin("32768");
    EXPECT_EQ(Find<wxSpinCtrl>("wxSpinCtrl")->GetValue(), 0);
    TypeSpin("32767");
    Press(wxID_OK);
    EXPECT_EQ(m_settings->GetMaxResults(), 32767);
}

TEST_F(Configuration, CancelAsksWhenChangedAndWritesNothing)
{
    ConfigurationWindow& dlg = Open();
    ASSERT_TRUE(dlg.SelectPage(Page::PageMaxResults));
    TypeSpin("7");
    // No: the dialog stays open with the change.
    BoxSeen seen;
    dlg.Show();
    wxTEST_DIALOG(Press(wxID_CANCEL), AnswerBox(wxID_NO, false, &seen));
    EXPECT_TRUE(seen.hasCheck);
    EXPECT_EQ(seen.text, "Some options have been changed.\nAre you sure you want to cancel?");
    EXPECT_TRUE(dlg.IsShown());
    EXPECT_EQ(dlg.GetValues().maxResults, 7);
    // Yes, ticking "Don't show this again": closed, nothing saved, the tick kept.
    wxTEST_DIALOG(Press(wxID_CANCEL), AnswerBox(wxID_YES, true));
    EXPECT_FALSE(dlg.IsShown());
    EXPECT_EQ(dlg.GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(m_settings->GetMaxResults(), 0);
    EXPECT_TRUE(m_settings->GetConfigurationCancel());

    // Silenced: closes at once.
    ConfigurationWindow& again = Open();
    again.Show();
    ASSERT_TRUE(again.SelectPage(Page::PageAutoSave));
    Click(PageCheckBox());
    BoxSeen none;
    wxTEST_DIALOG(Press(wxID_CANCEL), AnswerBox(wxID_YES, false, &none).Optional());
    EXPECT_FALSE(none.shown);
    EXPECT_FALSE(again.IsShown());
    EXPECT_FALSE(m_settings->GetAutoSave());
}

TEST_F(Configuration, ApplyStaysOpenAndCancelKeepsWhatWasApplied)
{
    ConfigurationWindow& dlg = Open();
    dlg.Show();
    ASSERT_TRUE(dlg.SelectPage(Page::PageSavePosition));
    Click(PageCheckBox());
    Press(wxID_APPLY);
    EXPECT_TRUE(dlg.IsShown());
    EXPECT_TRUE(m_settings->GetSavePosition());
    // The snapshot is still the opening state, so Cancel asks.
    BoxSeen seen;
    wxTEST_DIALOG(Press(wxID_CANCEL), AnswerBox(wxID_YES, false, &seen));
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(dlg.IsShown());
    EXPECT_TRUE(m_settings->GetSavePosition());
}

TEST_F(Configuration, PluginsAreSwitchedAtOnce)
{
    ASSERT_TRUE(wxFileName::Mkdir(m_app.File("Plugins"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxCopyFile(PLATTERBOX_SO, m_app.File("Plugins/Platterbox.so")));
    WriteTextFile(m_app.File("Plugins/readme.txt"), "not a plug-in");
    ThePluginManager = new PluginManager(m_app.File("Plugins/"), PluginsEnabledIn(*TheSettings));
    ASSERT_EQ(ThePluginManager->GetCount(), 1u);

    ConfigurationWindow& dlg = Open();
    dlg.Show();
    ASSERT_TRUE(dlg.SelectPage(Page::PagePlugins));
    ASSERT_EQ(dlg.GetValues().plugins.size(), 1u); // only the plug-in file
    // Listed by the site it searches; a click on that name ticks it.
    EXPECT_EQ(StateOf("Platterbox"), kIconCheckTicked);
    wxTreeCtrl* list = dlg.GetCheckList();
    wxTreeItemIdValue cookie;
    const wxTreeItemId entry = list->GetFirstChild(list->GetRootItem(), cookie);
    wxRect text;
    ASSERT_TRUE(list->GetBoundingRect(entry, text, true));
    ClickOn(list, text.GetPosition() + wxPoint(text.width / 2, text.height / 2));
    EXPECT_TRUE(PumpUntil([&] { return StateOf("Platterbox") == kIconCheckEmpty; }));
    EXPECT_FALSE(dlg.GetValues().plugins.at("Platterbox.so"));
    EXPECT_EQ(ThePluginManager->GetCount(), 1u);
    Press(wxID_APPLY);
    EXPECT_TRUE(dlg.IsShown());
    EXPECT_FALSE(m_settings->IsPluginEnabled("Platterbox.so"));
    EXPECT_EQ(ThePluginManager->GetCount(), 0u);

    // Space on the selected entry ticks it too.
    list->SetFocus();
    list->SelectItem(entry);
    ASSERT_TRUE(PumpUntil([&] { return list->HasFocus(); }));
    wxUIActionSimulator().Char(WXK_SPACE);
    EXPECT_TRUE(PumpUntil([&] { return StateOf("Platterbox") == kIconCheckTicked; }));
    Press(wxID_OK);
    EXPECT_TRUE(m_settings->IsPluginEnabled("Platterbox.so"));
    ASSERT_EQ(ThePluginManager->GetCount(), 1u);
    EXPECT_EQ(ThePluginManager->GetName(0), "Platterbox");
}

TEST_F(Configuration, LanguageChoiceShowsTheRestartMessageOnce)
{
    ASSERT_GE(FindLanguage("Dutch", true), 0) << "the built catalogs include Dutch";
    wxString pending;
    ConfigurationWindow& dlg = Open();
    ASSERT_TRUE(dlg.SelectPage(Page::PageLanguage));
    EXPECT_EQ(Find<wxChoice>("choice")->GetStringSelection(), "English");

    Choose("Nederlands");
    EXPECT_EQ(dlg.GetValues().language, "Nederlands");
    dlg.Show();
    BoxSeen seen;
    wxTEST_DIALOG(Press(wxID_APPLY), AnswerBox(wxID_OK, false, &seen));
    EXPECT_EQ(seen.text, "The language will be changed upon application restart.");
    ASSERT_TRUE(m_settings->ReadString("/General/NewLanguage", &pending));
    EXPECT_EQ(pending, "Dutch");

    // A second Apply records it again, silently.
    m_settings->DeleteEntry("/General/NewLanguage");
    BoxSeen silent;
    wxTEST_DIALOG(Press(wxID_APPLY), AnswerBox(wxID_OK, false, &silent).Optional());
    EXPECT_FALSE(silent.shown);
    EXPECT_TRUE(m_settings->ReadString("/General/NewLanguage", &pending));

    // Chosen again and silenced in the box: the Messages page shows it
    // ticked, and a later "Ok" keeps it.
    Choose("Nederlands");
    wxTEST_DIALOG(Press(wxID_APPLY), AnswerBox(wxID_OK, true));
    EXPECT_TRUE(m_settings->GetLanguageRestart());
    ASSERT_TRUE(dlg.SelectPage(Page::PageMessages));
    EXPECT_EQ(StateOf("Language restart"), kIconCheckTicked);
    Press(wxID_OK);
    EXPECT_TRUE(m_settings->GetLanguageRestart());
}

TEST_F(Configuration, ProxyNeedsAPortToLeaveThePage)
{
    m_settings->SetProxy("proxy.lan:8080");
    ConfigurationWindow& dlg = Open();
    dlg.Show();
    ASSERT_TRUE(dlg.SelectPage(Page::PageProxy));
    EXPECT_EQ(Find<wxTextCtrl>("server")->GetValue(), "proxy.lan");
    EXPECT_EQ(Find<wxTextCtrl>("port")->GetValue(), "8080");

    Find<wxTextCtrl>("server")->SetValue("other.lan");
    Find<wxTextCtrl>("port")->SetValue("");
    BoxSeen seen;
    wxTEST_DIALOG(EXPECT_FALSE(dlg.SelectPage(Page::PageSplash)), AnswerBox(wxID_OK, false, &seen));
    EXPECT_EQ(seen.text, "Please enter a port!");
    EXPECT_EQ(dlg.GetPage(), Page::PageProxy);
    EXPECT_EQ(dlg.GetTree()->GetItemText(dlg.GetTree()->GetSelection()), "Proxy");

    // "Ok" takes it without the check: the server and ":".
    Press(wxID_OK);
    EXPECT_EQ(m_settings->GetProxy(), "other.lan:");

    // A server and a port: stored together once the page is left.
    ConfigurationWindow& good = Open();
    ASSERT_TRUE(good.SelectPage(Page::PageProxy));
    Find<wxTextCtrl>("server")->SetValue("[::1]");
    Find<wxTextCtrl>("port")->SetValue("3128");
    ASSERT_TRUE(good.SelectPage(Page::PageSplash));
    EXPECT_EQ(good.GetValues().proxy, "[::1]:3128");
    Press(wxID_OK);
    EXPECT_EQ(m_settings->GetProxy(), "[::1]:3128");
}

TEST_F(Configuration, PasswordIsKeptAsADigestOnly)
{
    ConfigurationWindow& dlg = Open();
    ASSERT_TRUE(dlg.SelectPage(Page::PageAutoUpdate));
    auto* password = Find<wxTextCtrl>("password");
    EXPECT_TRUE(password->HasFlag(wxTE_PASSWORD));
    Find<wxTextCtrl>("username")->SetValue("jo");
    password->SetValue("s3cret");
    // Ok on the page itself takes the edits.
    Press(wxID_OK);
    EXPECT_EQ(m_settings->GetUsername(), "jo");
    EXPECT_EQ(m_settings->GetPassword(), Md5OfText("s3cret"));
    wxString stored;
    ASSERT_TRUE(m_settings->ReadString("/Login/Password", &stored));
    EXPECT_EQ(stored.Find(Md5OfText("s3cret")), wxNOT_FOUND) << "kept protected in the file";

    // Reopened: the password field stays empty; leaving it empty keeps the digest.
    ConfigurationWindow& again = Open();
    ASSERT_TRUE(again.SelectPage(Page::PageAutoUpdate));
    EXPECT_EQ(Find<wxTextCtrl>("password")->GetValue(), "");
    EXPECT_EQ(Find<wxTextCtrl>("username")->GetValue(), "jo");
    ASSERT_TRUE(again.SelectPage(Page::PageSplash));
    EXPECT_EQ(again.GetValues().passwordDigest, Md5OfText("s3cret"));
}

TEST_F(Configuration, PasswordThatCannotBeStoredKeepsTheLoginAndSaysSo)
{
    m_settings->SetUsername("ada");
    ASSERT_TRUE(m_settings->SetPassword(Md5OfText("old")));
    wxString before;
    ASSERT_TRUE(m_settings->ReadString("/Login/Password", &before));
    // The key file cannot be made: its folder would lie below a plain file.
    WriteTextFile(m_app.File("file"), "");
    ScopedEnv unwritable("XDG_CONFIG_HOME", m_app.File("file"));

    ConfigurationWindow& dlg = Open();
    ASSERT_TRUE(dlg.SelectPage(Page::PageAutoUpdate));
    Find<wxTextCtrl>("username")->SetValue("kim");
    Find<wxTextCtrl>("password")->SetValue("new");
    BoxSeen seen;
    wxTEST_DIALOG(Press(wxID_OK), AnswerBox(wxID_OK, false, &seen));
    EXPECT_TRUE(seen.text.StartsWith("The password could not be stored")) << seen.text;
    EXPECT_TRUE(seen.text.Contains(m_app.File("file"))) << seen.text;
    wxString after;
    ASSERT_TRUE(m_settings->ReadString("/Login/Password", &after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(m_settings->GetUsername(), "ada");
}

// The tree's items are found by the page each one carries, whatever their
// texts read: here in Dutch.
TEST_F(Configuration, PagesAreFoundByTheirIdInATranslatedDialog)
{
    wxString message;
    ASSERT_TRUE(ApplyLanguage(*m_settings, "Dutch", LanguageMessages::Searcher, &message)) << message;
    ASSERT_EQ(wxGetTranslation("Target folder"), "Doelmap");

    ConfigurationWindow& dlg = Open();
    wxTreeCtrl* tree = dlg.GetTree();
    const struct {
        int page;
        const char* item;
    } pages[] = {
        {Page::PageTargetFolder, "Target folder"}, {Page::PageAutoSave, "AutoSave to"},
        {Page::PageRememberLast, "Remember last folder"}, {Page::PagePlugins, "Plug-ins"},
        {Page::PageMaxResults, "Maximum results"}, {Page::PageMinCoverSize, "Smallest covers"},
        {Page::PageSavePosition, "Save window position"},
        {Page::PageSplash, "Splash screen"}, {Page::PageMessages, "Messages"},
        {Page::PageLanguage, "Choose language"}, {Page::PageProxy, "Proxy"}, {Page::PageAutoUpdate, "AutoUpdate"},
    };
    for (const auto& p : pages) {
        ASSERT_TRUE(dlg.SelectPage(p.page)) << p.item;
        EXPECT_EQ(tree->GetItemText(tree->GetSelection()), wxGetTranslation(p.item));
    }
    // Clicking a section shows no page.
    wxTreeItemIdValue cookie;
    tree->SelectItem(tree->GetFirstChild(tree->GetRootItem(), cookie));
    EXPECT_EQ(dlg.GetPage(), Page::PageNone);

    // A silenced message ticked under its Dutch label reaches its own key.
    ASSERT_TRUE(dlg.SelectPage(Page::PageMessages));
    Toggle(wxGetTranslation("No preview available"));
    Press(wxID_OK);
    EXPECT_TRUE(m_settings->GetNoPreview());
    EXPECT_FALSE(m_settings->GetLanguageError());
}

TEST_F(Configuration, TreeSectionsStayExpanded)
{
    ConfigurationWindow& dlg = Open();
    wxTreeCtrl* tree = dlg.GetTree();
    wxTreeItemIdValue cookie;
    int sections = 0;
    for (wxTreeItemId s = tree->GetFirstChild(tree->GetRootItem(), cookie); s.IsOk();
         s = tree->GetNextChild(tree->GetRootItem(), cookie), ++sections) {
        tree->Collapse(s);
        EXPECT_TRUE(tree->IsExpanded(s)) << tree->GetItemText(s);
    }
    EXPECT_EQ(sections, 4);
    EXPECT_EQ(tree->GetCount(), 16u); // 4 sections + 12 items
}

// Every page fits the dialog, and the tree shows its items' texts whole.
// Leaves pictures of some pages in /tmp/shots.
TEST_F(Configuration, PagesFitTheDialog)
{
    ASSERT_TRUE(wxFileName::Mkdir(m_app.File("Plugins"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxCopyFile(PLATTERBOX_SO, m_app.File("Plugins/Platterbox.so")));
    ConfigurationWindow& dlg = Open();
    dlg.Show();
    wxTreeCtrl* tree = dlg.GetTree();
    const int treeWidth = tree->GetClientSize().x;
    wxTreeItemIdValue c1, c2;
    for (wxTreeItemId s = tree->GetFirstChild(tree->GetRootItem(), c1); s.IsOk();
         s = tree->GetNextChild(tree->GetRootItem(), c1))
        for (wxTreeItemId it = tree->GetFirstChild(s, c2); it.IsOk(); it = tree->GetNextChild(s, c2)) {
            wxRect r;
            if (tree->GetBoundingRect(it, r, true)) {
                EXPECT_LE(r.GetRight(), treeWidth) << tree->GetItemText(it);
            }
        }

    const wxSize client = dlg.GetClientSize();
    for (int page = Page::PageTargetFolder; page <= Page::PageLast; ++page) {
        ASSERT_TRUE(dlg.SelectPage(page));
        for (wxWindow* w : dlg.GetChildren()) {
            const wxRect r = w->GetRect();
            EXPECT_LE(r.GetRight(), client.x) << "page " << page << ": " << w->GetClassInfo()->GetClassName();
            EXPECT_LE(r.GetBottom(), client.y) << "page " << page << ": " << w->GetClassInfo()->GetClassName();
        }
        if (page == Page::PagePlugins)
            Shot("config_plugins");
        if (page == Page::PageLanguage) {
            Choose("Nederlands");
            Shot("config_language");
        }
        if (page == Page::PageAutoUpdate) {
            Find<wxTextCtrl>("username")->SetValue("jo");
            Shot("config_autoupdate");
        }
        if (page == Page::PageMaxResults)
            Shot("config_maxresults");
        if (page == Page::PageMinCoverSize) {
            Find<wxSpinCtrl>("minCoverSize")->SetValue(600);
            Shot("config_mincoversize");
        }
        if (page == Page::PageSplash)
            Shot("config_splash");
    }
}

// The menu command leaves one hidden dialog under the main window, however often it is used.
TEST_F(Configuration, MenuCommandKeepsOneHiddenDialog)
{
    auto count = [this] {
        int n = 0;
        for (wxWindow* w : m_frame->GetChildren())
            if (wxDynamicCast(w, ConfigurationWindow) && !w->IsBeingDeleted())
                ++n;
        return n;
    };
    wxTEST_DIALOG(ShowConfiguration(m_frame), wxExpectModal<ConfigurationWindow>());
    EXPECT_EQ(count(), 1);
    m_settings->SetAutoSave(true);
    wxTEST_DIALOG(ShowConfiguration(m_frame), wxExpectModal<ConfigurationWindow>());
    wxYield();
    EXPECT_EQ(count(), 1);
    // The new dialog read the current values: its "Ok" kept the change.
    EXPECT_TRUE(m_settings->GetAutoSave());
}

// A first run asks for the language at once, in each language's own name,
// with the system's language chosen: German on a German system, even where
// the system lacks the German locale itself.
TEST(ConfigurationFirstRun, AsksForTheLanguageWithTheSystemsOneChosen)
{
    TempDir config;
    ScopedEnv home("XDG_CONFIG_HOME", config.Path());
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    ScopedEnv messages("LC_MESSAGES");
    TempDir app;
    SetLanguageProgramFolder(wxString(SF_DIST_DIR) + "/");
    BuildIconList();
    BuildLanguageList();
    {
        ProgramSettings settings(Settings::Program::Searcher, app.Path());
        ASSERT_TRUE(settings.IsFirstRun());
        std::unique_ptr<ConfigurationWindow> dlg(new ConfigurationWindow(nullptr, false));
        dlg->Show();
        EXPECT_EQ(dlg->GetPage(), Page::PageLanguage);
        auto* choice = dynamic_cast<wxChoice*>(dlg->FindWindow("choice"));
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->GetStringSelection(), "Deutsch");
        wxArrayString listed = choice->GetStrings();
        EXPECT_EQ(listed, wxArrayString(3, std::vector<wxString>{"Deutsch", "English", "Nederlands"}.data()));
        wxWindow* ok = dlg->FindWindow(wxID_OK);
        ClickOn(ok);
        ASSERT_TRUE(PumpUntil([&] { return !dlg->IsShown(); }));
        // Recorded, and written before the start-up goes on.
        EXPECT_TRUE(FileText(app.File("SleeveFind.ini")).Contains("NewLanguage=German"))
            << FileText(app.File("SleeveFind.ini"));
    }
    SetLanguageProgramFolder(wxString());
}

TEST(ConfigurationFirstRun, OnlyOkCloses)
{
    TempDir config;
    ScopedEnv home("XDG_CONFIG_HOME", config.Path());
    TempDir app;
    ProgramSettings settings(Settings::Program::Searcher, app.Path());
    ASSERT_TRUE(settings.IsFirstRun());
    std::unique_ptr<ConfigurationWindow> dlg(new ConfigurationWindow(nullptr, false));
    dlg->Show();
    EXPECT_EQ(dlg->FindWindow(wxID_CANCEL), nullptr);
    EXPECT_FALSE(dlg->HasFlag(wxCLOSE_BOX));

    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(dlg.get());
    dlg->GetEventHandler()->ProcessEvent(escape);
    wxYield();
    dlg->Close();
    wxYield();
    EXPECT_TRUE(dlg->IsShown());

    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dlg->FindWindow(wxID_OK));
    dlg->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
}

} // namespace
