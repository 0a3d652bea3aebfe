// The configuration dialog's values and rules without the dialog: loading,
// the proxy, login, maximum-results and folder rules, the switches and check
// lists, the first-run and cancel rules, saving, the plug-ins
// switched on save and the language recorded for the next start.
#include "platform/DefaultProxy.h"
#include "plugin_host/SettingsOptions.h"
#include "plugin_host/PluginManager.h"
#include "searcher/windows/ConfigurationModel.h"
#include "settings/Languages.h"
#include "settings/Settings.h"
#include "tests/support/TempDir.h"
#include "platform/Md5.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using ProxyEdit = ConfigurationModel::ProxyEdit;
using Switch = ConfigurationModel::Switch;
using CheckList = ConfigurationModel::CheckList;

class ConfigurationModelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetLanguageProgramFolder(wxString(SF_DIST_DIR) + "/");
        BuildLanguageTable();
        ConfigurationModel::SetPluginFolder(m_app.File("Plugins/"));
    }
    void TearDown() override
    {
        delete ThePluginManager;
        ThePluginManager = nullptr;
        m_settings.reset();
        ConfigurationModel::SetPluginFolder(wxString());
        SetLanguageProgramFolder(wxString());
        BuildLanguageTable();
        SetDefaultProxy("");
    }

    // An existing settings file (not a first run), with the language applied
    // as after start-up.
    Settings& Open(const wxString& ini = wxString())
    {
        WriteTextFile(m_app.File("SleeveFind.ini"), "[Options]\nSaveTo=" + m_app.Path() + "\n" + ini);
        m_settings = std::make_unique<Settings>(Settings::Program::Searcher, m_app.Path());
        m_settings->SetLanguageName("English");
        return *m_settings;
    }
    void AddPlugin(const wxString& name)
    {
        wxFileName::Mkdir(m_app.File("Plugins"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        ASSERT_TRUE(wxCopyFile(PLATTERBOX_SO, m_app.File("Plugins/" + name)));
    }

    TempDir m_config;
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_config.Path()};
    ScopedEnv m_noProxy1{"http_proxy"};
    ScopedEnv m_noProxy2{"HTTP_PROXY"};
    TempDir m_app;
    std::unique_ptr<Settings> m_settings;
};

TEST_F(ConfigurationModelTest, LoadsTheDefaultsOfAFreshStore)
{
    Settings settings(Settings::Program::Searcher, m_app.Path());
    ASSERT_TRUE(settings.IsFirstRun());
    ConfigurationModel model(&settings);
    const ConfigurationValues& v = model.Values();
    EXPECT_TRUE(model.IsFirstRun());
    EXPECT_EQ(v.targetFolder, settings.GetSaveTo()); // set by start-up, not here
    EXPECT_FALSE(v.autoSave);
    EXPECT_TRUE(v.rememberLastFolder);
    EXPECT_TRUE(v.autoUpdate);
    EXPECT_EQ(v.proxy, "");
    EXPECT_EQ(v.maxResults, 0);
    EXPECT_FALSE(v.savePosition);
    EXPECT_TRUE(v.showSplash);
    EXPECT_EQ(v.username, "");
    EXPECT_EQ(v.passwordDigest, "");
    EXPECT_TRUE(v.plugins.empty()); // no plug-in folder
    // No language applied yet: one of the installed ones is chosen.
    EXPECT_NE(FindLanguage(v.language, false), -1) << v.language;
    ASSERT_EQ(v.messages.size(), 5u);
    for (const auto& kv : v.messages)
        EXPECT_FALSE(kv.second) << kv.first;
    EXPECT_FALSE(model.IsChanged());

    // Without a settings store: the same defaults, and saving writes nothing.
    ConfigurationModel bare(nullptr);
    EXPECT_TRUE(bare.Values().autoUpdate);
    EXPECT_EQ(bare.Values().messages.size(), 5u);
    EXPECT_FALSE(bare.Save().passwordNotStored);
}

TEST_F(ConfigurationModelTest, LoadsTheStoredValues)
{
    AddPlugin("Platterbox.so");
    AddPlugin("Off.so");
    AddPlugin(".Hidden.so");
    WriteTextFile(m_app.File("Plugins/readme.txt"), "not a plug-in");
    Settings& s = Open("AutoSave=1\nRememberLastSave=0\nAutoUpdate=0\nMaxResults=25\nSavePosition=1\n"
                       "ShowSplash=0\nProxy=gate.lan:8080\n"
                       "[Check]\nNoPreview=1\nAutoUpdateRegistered=1\n"
                       "[Plugins]\nOff.so=0\n");
    s.SetUsername("ada");
    ASSERT_TRUE(s.SetPassword(Md5OfText("pw")));

    ConfigurationModel model(&s);
    const ConfigurationValues& v = model.Values();
    EXPECT_FALSE(model.IsFirstRun());
    EXPECT_EQ(v.targetFolder, m_app.Path());
    EXPECT_TRUE(v.autoSave);
    EXPECT_FALSE(v.rememberLastFolder);
    EXPECT_FALSE(v.autoUpdate);
    EXPECT_EQ(v.maxResults, 25);
    EXPECT_TRUE(v.savePosition);
    EXPECT_FALSE(v.showSplash);
    EXPECT_EQ(v.proxy, "gate.lan:8080");
    EXPECT_EQ(v.username, "ada");
    EXPECT_EQ(v.passwordDigest, Md5OfText("pw"));
    EXPECT_EQ(v.language, "English");
    // Every plug-in file, hidden ones too, and nothing else.
    const std::map<wxString, bool> plugins = {{".Hidden.so", true}, {"Off.so", false}, {"Platterbox.so", true}};
    EXPECT_EQ(v.plugins, plugins);
    const std::map<wxString, bool> messages = {{"/Check/ConfigurationCancel", false},
                                               {"/Check/LanguageRestart", false},
                                               {"/Check/LanguageError", false},
                                               {"/Check/NoPreview", true},
                                               {"/Check/AutoUpdateRegistered", true}};
    EXPECT_EQ(v.messages, messages);
    EXPECT_EQ(model.Snapshot(), v);
}

TEST_F(ConfigurationModelTest, ProxyFieldsAndTheirRules)
{
    Settings& s = Open();
    // How a stored proxy shows on the page.
    const struct {
        const char* stored;
        const char* server;
        const char* port;
    } shown[] = {
        {"proxy.lan:8080", "proxy.lan", "8080"},
        {"[::1]:3128", "[::1]", "3128"},
        {"cache.lan", "cache.lan", ""}, // a host without a port
        {"", "", ""},
    };
    for (const auto& c : shown) {
        s.SetProxy(c.stored);
        ConfigurationModel model(&s);
        wxString server = "x", port = "x";
        model.ProxyFields(&server, &port);
        EXPECT_EQ(server, c.server) << c.stored;
        EXPECT_EQ(port, c.port) << c.stored;
        // Taken back unchanged, the page gives the stored value again.
        if (*c.port) {
            EXPECT_EQ(model.TakeProxy(server, port, true), ProxyEdit::Taken);
            EXPECT_EQ(model.Values().proxy, c.stored);
        }
    }

    // What the page's fields become, leaving the page (port required) or
    // pressing "Ok" or "Apply" on it (not required).
    const struct {
        const char* server;
        const char* port;
        bool requirePort;
        ProxyEdit result;
        const char* proxy;
    } taken[] = {
        {"127.0.0.1", "3128", true, ProxyEdit::Taken, "127.0.0.1:3128"},
        {"[::1]", "3128", true, ProxyEdit::Taken, "[::1]:3128"},
        {"other.lan", "", true, ProxyEdit::MissingPort, "old.lan:1"}, // stays as it was
        {"[::1]", "", true, ProxyEdit::MissingPort, "old.lan:1"},
        {"other.lan", "", false, ProxyEdit::Taken, "other.lan:"},
        {"", "3128", true, ProxyEdit::Taken, ""}, // no server: no proxy
        {"", "", true, ProxyEdit::Taken, ""},
    };
    for (const auto& c : taken) {
        s.SetProxy("old.lan:1");
        ConfigurationModel model(&s);
        EXPECT_EQ(model.TakeProxy(c.server, c.port, c.requirePort), c.result) << c.server << " " << c.port;
        EXPECT_EQ(model.Values().proxy, c.proxy) << c.server << " " << c.port;
    }
}

TEST_F(ConfigurationModelTest, LoginKeepsOnlyTheDigest)
{
    Settings& s = Open();
    const struct {
        const char* username;
        const char* password;
        const char* expectUser;
        wxString expectDigest;
    } cases[] = {
        {"jo", "", "jo", Md5OfText("s3cret")},    // same name, no password: kept
        {"jo", "new", "jo", Md5OfText("new")},    // same name, a password: replaced
        {"kim", "", "kim", Md5OfText("")},        // another name: the empty password's digest
        {"kim", "pw", "kim", Md5OfText("pw")},
        {"", "pw", "", ""},                       // no name: no login at all
    };
    for (const auto& c : cases) {
        s.SetUsername("jo");
        ASSERT_TRUE(s.SetPassword(Md5OfText("s3cret")));
        ConfigurationModel model(&s);
        model.TakeLogin(c.username, c.password);
        EXPECT_EQ(model.Values().username, c.expectUser) << c.username << "/" << c.password;
        EXPECT_EQ(model.Values().passwordDigest, c.expectDigest) << c.username << "/" << c.password;
    }
    // The server's form: 32 lowercase hexadecimal digits of the UTF-8 bytes.
    EXPECT_EQ(ConfigurationModel::PasswordDigest("s3cret"), "33e1b232a4e6fa0028a6670753749a17");
}

TEST_F(ConfigurationModelTest, MaximumResultsStayInTheSpinRange)
{
    Settings& s = Open();
    const struct {
        const char* text;
        bool taken;
        int value;
    } typed[] = {
        {"123", true, 123}, {" 7 ", true, 7},    {"0", true, 0},       {"32767", true, 32767},
        {"32768", false, 0}, {"-1", false, 0},   {"12abc", false, 0},  {"", false, 0},
    };
    // The smallest cover size takes its number by the same rule, into its own field.
    using M = ConfigurationModel;
    const struct {
        bool (M::*take)(int);
        bool (M::*takeText)(const wxString&);
        int ConfigurationValues::*field;
        int ConfigurationValues::*other;
    } fields[] = {
        {&M::TakeMaxResults, &M::TakeMaxResultsText, &ConfigurationValues::maxResults,
         &ConfigurationValues::minCoverSize},
        {&M::TakeMinCoverSize, &M::TakeMinCoverSizeText, &ConfigurationValues::minCoverSize,
         &ConfigurationValues::maxResults},
    };
    for (const auto& f : fields) {
        ConfigurationModel model(&s);
        for (const auto& c : typed) {
            ASSERT_TRUE((model.*f.take)(99));
            EXPECT_EQ((model.*f.takeText)(c.text), c.taken) << c.text;
            EXPECT_EQ(model.Values().*f.field, c.value) << c.text;
            EXPECT_EQ(model.Values().*f.other, 0) << c.text;
        }
    }
    // A stored value outside the range shows as 0.
    for (const auto& [stored, shown] : {std::pair{40000, 0}, {-5, 0}, {250, 250}}) {
        s.SetMaxResults(stored);
        s.SetMinCoverSize(stored);
        EXPECT_EQ(ConfigurationModel(&s).MaxResultsShown(), shown) << stored;
        EXPECT_EQ(ConfigurationModel(&s).MinCoverSizeShown(), shown) << stored;
    }
}

// Each on/off option and each check-list entry reaches its own field and
// nothing else; names a list does not hold are not added.
TEST_F(ConfigurationModelTest, SwitchesAndCheckListsChangeOnlyTheirOwnField)
{
    AddPlugin("Platterbox.so");
    Settings& s = Open();
    const struct {
        Switch option;
        bool ConfigurationValues::*field;
    } switches[] = {
        {Switch::AutoSave, &ConfigurationValues::autoSave},
        {Switch::RememberLastFolder, &ConfigurationValues::rememberLastFolder},
        {Switch::AutoUpdate, &ConfigurationValues::autoUpdate},
        {Switch::SavePosition, &ConfigurationValues::savePosition},
        {Switch::ShowSplash, &ConfigurationValues::showSplash},
    };
    for (const auto& c : switches) {
        ConfigurationModel model(&s);
        const bool was = model.Values().*c.field;
        EXPECT_EQ(model.IsOn(c.option), was);
        model.Set(c.option, !was);
        EXPECT_EQ(model.IsOn(c.option), !was);
        ConfigurationValues expected = model.Snapshot();
        expected.*c.field = !was;
        EXPECT_EQ(model.Values(), expected) << static_cast<int>(c.option);
    }

    ConfigurationModel model(&s);
    EXPECT_FALSE(model.ToggleEntry(CheckList::Plugins, "Platterbox.so"));
    EXPECT_FALSE(model.Entries(CheckList::Plugins).at("Platterbox.so"));
    EXPECT_TRUE(model.ToggleEntry(CheckList::Messages, "/Check/NoPreview"));
    EXPECT_TRUE(model.Entries(CheckList::Messages).at("/Check/NoPreview"));
    EXPECT_FALSE(model.ToggleEntry(CheckList::Plugins, "/Check/NoPreview")); // not a plug-in
    EXPECT_FALSE(model.ToggleEntry(CheckList::Messages, "Platterbox.so"));
    EXPECT_EQ(model.Values().plugins.size(), 1u);
    EXPECT_EQ(model.Values().messages.size(), 5u);
    EXPECT_TRUE(model.ToggleEntry(CheckList::Plugins, "Platterbox.so"));
    EXPECT_FALSE(model.ToggleEntry(CheckList::Messages, "/Check/NoPreview"));
    EXPECT_FALSE(model.IsChanged()); // toggled twice is as loaded

    // The spin control's position: only the range is taken.
    for (const auto& [value, taken] : {std::pair{0, true}, {32767, true}, {-1, false}, {32768, false}}) {
        ASSERT_TRUE(model.TakeMaxResults(5));
        EXPECT_EQ(model.TakeMaxResults(value), taken) << value;
        EXPECT_EQ(model.Values().maxResults, taken ? value : 5) << value;
    }
}

// A first run ends only through Ok and opens on the language; otherwise
// Cancel asks only when something changed and the question is not silenced.
TEST_F(ConfigurationModelTest, FirstRunAndCancelRules)
{
    {
        Settings fresh(Settings::Program::Searcher, m_app.Path());
        ASSERT_TRUE(fresh.IsFirstRun());
        ConfigurationModel firstRun(&fresh);
        EXPECT_FALSE(firstRun.CanCancel());
        EXPECT_TRUE(firstRun.OpensOnLanguage());
    }
    Settings& s = Open();
    ConfigurationModel model(&s);
    EXPECT_TRUE(model.CanCancel());
    EXPECT_FALSE(model.OpensOnLanguage());
    EXPECT_FALSE(model.AsksBeforeCancel()); // nothing changed
    model.Set(Switch::AutoSave, true);
    EXPECT_TRUE(model.AsksBeforeCancel());

    // "No" keeps the dialog open; the silence ticked with it is kept all the same.
    EXPECT_FALSE(model.AnswerCancel(false, true));
    EXPECT_TRUE(s.GetConfigurationCancel());
    EXPECT_FALSE(model.AsksBeforeCancel());

    model.SetCancelSilenced(false);
    EXPECT_TRUE(model.AnswerCancel(true, false));
    EXPECT_FALSE(s.GetConfigurationCancel());
    EXPECT_TRUE(model.AsksBeforeCancel());
}

TEST_F(ConfigurationModelTest, TargetFolderTakesOnlyAnAnswer)
{
    Settings& s = Open();
    ConfigurationModel model(&s);
    EXPECT_FALSE(model.TakeTargetFolder("")); // the chooser was cancelled
    EXPECT_EQ(model.Values().targetFolder, m_app.Path());
    EXPECT_FALSE(model.IsChanged());
    const wxString chosen = m_app.File("covers");
    EXPECT_TRUE(model.TakeTargetFolder(chosen));
    EXPECT_TRUE(model.IsChanged());
    model.Save();
    // The store gives folders back with their separator.
    EXPECT_EQ(s.GetSaveTo(), chosen + wxFILE_SEP_PATH);
}

TEST_F(ConfigurationModelTest, EveryFieldCountsAsAChange)
{
    AddPlugin("Platterbox.so");
    Settings& s = Open();
    const std::function<void(ConfigurationValues&)> edits[] = {
        [](ConfigurationValues& v) { v.targetFolder += "x"; },
        [](ConfigurationValues& v) { v.autoSave = !v.autoSave; },
        [](ConfigurationValues& v) { v.rememberLastFolder = !v.rememberLastFolder; },
        [](ConfigurationValues& v) { v.language = "Dutch"; },
        [](ConfigurationValues& v) { v.proxy = "a:1"; },
        [](ConfigurationValues& v) { v.autoUpdate = !v.autoUpdate; },
        [](ConfigurationValues& v) { v.plugins["Platterbox.so"] = false; },
        [](ConfigurationValues& v) { v.plugins["New.so"] = true; },
        [](ConfigurationValues& v) { v.maxResults = 3; },
        [](ConfigurationValues& v) { v.minCoverSize = 600; },
        [](ConfigurationValues& v) { v.savePosition = !v.savePosition; },
        [](ConfigurationValues& v) { v.showSplash = !v.showSplash; },
        [](ConfigurationValues& v) { v.username = "u"; },
        [](ConfigurationValues& v) { v.passwordDigest = "d"; },
        [](ConfigurationValues& v) { v.messages["/Check/NoPreview"] = true; },
    };
    const ConfigurationModel model(&s);
    ASSERT_FALSE(model.IsChanged());
    int i = 0;
    for (const auto& edit : edits) {
        ConfigurationValues v = model.Values();
        edit(v);
        EXPECT_NE(v, model.Snapshot()) << "edit " << i++;
    }
}

TEST_F(ConfigurationModelTest, SavingWritesEveryValueAndLoadsThemBack)
{
    AddPlugin("Platterbox.so");
    Settings& s = Open();
    ConfigurationModel model(&s);
    model.Set(Switch::AutoSave, true);
    model.Set(Switch::RememberLastFolder, false);
    model.Set(Switch::AutoUpdate, false);
    ASSERT_TRUE(model.TakeMaxResults(250));
    ASSERT_TRUE(model.TakeMinCoverSize(600));
    model.Set(Switch::SavePosition, true);
    model.Set(Switch::ShowSplash, false);
    EXPECT_FALSE(model.ToggleEntry(CheckList::Plugins, "Platterbox.so"));
    EXPECT_TRUE(model.ToggleEntry(CheckList::Messages, "/Check/LanguageError"));
    ASSERT_TRUE(model.TakeTargetFolder(m_app.File("covers")));
    ASSERT_EQ(model.TakeProxy("[::1]", "3128", true), ProxyEdit::Taken);
    model.TakeLogin("jo", "s3cret");
    // Nothing reaches the store before saving.
    EXPECT_FALSE(s.GetAutoSave());
    EXPECT_TRUE(s.IsPluginEnabled("Platterbox.so"));

    const ConfigurationModel::SaveOutcome outcome = model.Save();
    EXPECT_FALSE(outcome.passwordNotStored);
    EXPECT_FALSE(outcome.restartNotice);
    EXPECT_EQ(GetDefaultProxy(), "[::1]:3128"); // in use at once
    // In the file at once, not only when the program ends.
    const wxString file = ReadTextFile(m_app.File("SleeveFind.ini"));
    for (const char* line : {"AutoSave=1", "MaxResults=250", "MinCoverSize=600", "ShowSplash=0", "Platterbox.so=0", "LanguageError=1",
                             "Username=jo"})
        EXPECT_NE(file.Find(line), wxNOT_FOUND) << line << " in\n" << file;
    wxString stored;
    ASSERT_TRUE(s.ReadString("/Login/Password", &stored));
    EXPECT_EQ(stored.Find(Md5OfText("s3cret")), wxNOT_FOUND) << "kept protected in the file";

    // A new store on the same file loads what was saved.
    m_settings.reset();
    Settings again(Settings::Program::Searcher, m_app.Path());
    again.SetLanguageName("English");
    ConfigurationModel reloaded(&again);
    ConfigurationValues expected = model.Values();
    expected.targetFolder += wxFILE_SEP_PATH;
    EXPECT_EQ(reloaded.Values(), expected);
    EXPECT_TRUE(again.GetLanguageError());
    EXPECT_FALSE(again.GetNoPreview());
}

TEST_F(ConfigurationModelTest, PasswordThatCannotBeProtectedKeepsTheStoredLogin)
{
    Settings& s = Open();
    s.SetUsername("ada");
    ASSERT_TRUE(s.SetPassword(Md5OfText("old")));
    wxString before;
    ASSERT_TRUE(s.ReadString("/Login/Password", &before));
    // The key file cannot be made: its folder would lie below a plain file.
    WriteTextFile(m_app.File("file"), "");
    ScopedEnv unwritable("XDG_CONFIG_HOME", m_app.File("file"));

    ConfigurationModel model(&s);
    model.TakeLogin("kim", "new");
    model.Set(Switch::AutoSave, true);
    const ConfigurationModel::SaveOutcome outcome = model.Save();
    EXPECT_TRUE(outcome.passwordNotStored);
    EXPECT_TRUE(outcome.keyFile.StartsWith(m_app.File("file"))) << outcome.keyFile;
    wxString after;
    ASSERT_TRUE(s.ReadString("/Login/Password", &after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(s.GetUsername(), "ada");
    EXPECT_TRUE(s.GetAutoSave()); // the rest is saved all the same

    // An empty digest needs no key: clearing the login works.
    model.TakeLogin("", "");
    EXPECT_FALSE(model.Save().passwordNotStored);
    EXPECT_EQ(s.GetUsername(), "");
    EXPECT_EQ(s.GetPassword(), "");
}

TEST_F(ConfigurationModelTest, PluginsAreSwitchedOnSave)
{
    AddPlugin("Platterbox.so");
    AddPlugin(".Hidden.so");
    Settings& s = Open();
    ThePluginManager = new PluginManager(m_app.File("Plugins/"), PluginsEnabledIn(s));
    ASSERT_EQ(ThePluginManager->GetCount(), 2u);

    ConfigurationModel model(&s, ThePluginManager);
    model.ToggleEntry(CheckList::Plugins, "Platterbox.so");
    model.ToggleEntry(CheckList::Plugins, ".Hidden.so");
    EXPECT_EQ(ThePluginManager->GetCount(), 2u); // nothing before saving
    model.Save();
    EXPECT_FALSE(s.IsPluginEnabled("Platterbox.so"));
    EXPECT_FALSE(s.IsPluginEnabled(".Hidden.so"));
    EXPECT_EQ(ThePluginManager->GetCount(), 0u);

    model.ToggleEntry(CheckList::Plugins, "Platterbox.so");
    model.Save();
    EXPECT_TRUE(s.IsPluginEnabled("Platterbox.so"));
    ASSERT_EQ(ThePluginManager->GetCount(), 1u);
    EXPECT_EQ(ThePluginManager->GetName(0), "Platterbox");

    // Without a manager (a first run) only the settings change.
    ConfigurationModel firstRun(&s);
    firstRun.ToggleEntry(CheckList::Plugins, "Platterbox.so");
    firstRun.Save();
    EXPECT_FALSE(s.IsPluginEnabled("Platterbox.so"));
    EXPECT_EQ(ThePluginManager->GetCount(), 1u);
}

TEST_F(ConfigurationModelTest, LanguageIsRecordedForTheNextStart)
{
    ASSERT_GE(FindLanguage("Dutch", true), 0) << "the built catalogs include Dutch";
    Settings& s = Open();
    wxString pending;
    ConfigurationModel model(&s);
    EXPECT_EQ(model.Values().language, "English");
    // Each language by its own name.
    const wxArrayString choices = ConfigurationModel::LanguageChoices();
    EXPECT_NE(choices.Index("Nederlands"), wxNOT_FOUND);
    EXPECT_NE(choices.Index("Deutsch"), wxNOT_FOUND);
    EXPECT_NE(choices.Index("English"), wxNOT_FOUND);
    EXPECT_TRUE(std::is_sorted(choices.begin(), choices.end()));

    // The current language again: nothing recorded, nothing to say.
    model.ChooseLanguage("English");
    EXPECT_FALSE(model.Save().restartNotice);
    EXPECT_FALSE(s.ReadString("/General/NewLanguage", &pending));

    // Another one: recorded, not applied, the notice due once.
    model.ChooseLanguage("Nederlands");
    EXPECT_TRUE(model.Save().restartNotice);
    ASSERT_TRUE(s.ReadString("/General/NewLanguage", &pending));
    EXPECT_EQ(pending, "Dutch");
    EXPECT_EQ(s.GetLanguageName(), "English");
    s.DeleteEntry("/General/NewLanguage");
    EXPECT_FALSE(model.Save().restartNotice); // recorded again, silently
    EXPECT_TRUE(s.ReadString("/General/NewLanguage", &pending));
    model.ChooseLanguage("Nederlands");
    EXPECT_TRUE(model.Save().restartNotice); // chosen again: said again

    // Silenced from the notice: stored, and the Messages page shows it ticked.
    model.SilenceRestartNotice();
    EXPECT_TRUE(s.GetLanguageRestart());
    EXPECT_TRUE(model.Values().messages.at("/Check/LanguageRestart"));
    model.ChooseLanguage("Nederlands");
    EXPECT_FALSE(model.Save().restartNotice);
    EXPECT_TRUE(s.GetLanguageRestart());

    // A language that is not installed records nothing.
    s.DeleteEntry("/General/NewLanguage");
    model.ChooseLanguage("Klingon");
    EXPECT_FALSE(model.Save().restartNotice);
    EXPECT_FALSE(s.ReadString("/General/NewLanguage", &pending));
}

TEST_F(ConfigurationModelTest, FirstRunRecordsTheLanguageWithoutTheNotice)
{
    Settings settings(Settings::Program::Searcher, m_app.Path());
    ASSERT_TRUE(settings.IsFirstRun());
    ConfigurationModel model(&settings);
    model.ChooseLanguage("Nederlands");
    EXPECT_FALSE(model.Save().restartNotice);
    wxString pending;
    ASSERT_TRUE(settings.ReadString("/General/NewLanguage", &pending));
    EXPECT_EQ(pending, "Dutch");
}

// Before any language is applied the choice starts from the system's
// language when it is installed, and from English, which the program would
// otherwise settle on unasked, when it is not.
TEST_F(ConfigurationModelTest, FirstRunStartsFromTheSystemLanguage)
{
    ScopedEnv messages("LC_MESSAGES");
    ScopedEnv lang("LANG");
    const struct {
        const char* locale;
        const char* shown;
    } cases[] = {{"de_DE.UTF-8", "Deutsch"}, {"nl_BE.UTF-8", "Nederlands"}, {"en_GB", "English"},
                 {"fr_FR.UTF-8", "English"}, {"C", "English"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedEnv all("LC_ALL", c.locale);
        TempDir app;
        Settings settings(Settings::Program::Searcher, app.Path());
        ASSERT_TRUE(settings.IsFirstRun());
        ConfigurationModel model(&settings);
        EXPECT_EQ(model.Values().language, c.shown);
        EXPECT_FALSE(model.IsChanged());
        // Kept as it is, the choice is still recorded: it is what the user saw.
        model.Save();
        wxString pending;
        ASSERT_TRUE(settings.ReadString("/General/NewLanguage", &pending));
        EXPECT_EQ(pending, GetEnglishLanguageName(c.shown));
    }
}

// The Plug-ins page names each file by the site it searches.
TEST_F(ConfigurationModelTest, PluginsAreNamedByTheirSite)
{
    AddPlugin("Platterbox.so");
    AddPlugin("Copy.so");
    WriteTextFile(m_app.File("Plugins/Broken.so"), "not a library");
    Settings& s = Open("[Plugins]\nCopy.so=0\n");
    ConfigurationModel model(&s);
    ASSERT_EQ(model.Values().plugins.size(), 3u);
    EXPECT_EQ(model.PluginLabel("Platterbox.so"), "Platterbox");
    EXPECT_EQ(model.PluginLabel("Copy.so"), "Platterbox"); // read also while disabled
    EXPECT_EQ(model.PluginLabel("Broken.so"), "Broken.so");
}

TEST_F(ConfigurationModelTest, CancelQuestionCanBeSilenced)
{
    Settings& s = Open();
    ConfigurationModel model(&s);
    EXPECT_FALSE(model.IsCancelSilenced());
    model.SetCancelSilenced(true);
    EXPECT_TRUE(s.GetConfigurationCancel());
    EXPECT_TRUE(model.IsCancelSilenced());
    // It is a message of the Messages page too.
    EXPECT_TRUE(ConfigurationModel(&s).Values().messages.at("/Check/ConfigurationCancel"));
}

} // namespace
