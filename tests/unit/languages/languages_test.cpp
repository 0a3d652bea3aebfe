/*
 * Tests the language table built from the folders under 'languages' in a program folder, and how
 * Settings apply, store and report a language through hooks installed with SetLanguageHooks.
 * Before each test the program folder is a fresh TempDir. AddFolder makes an empty language
 * folder, and AddCatalog copies a shipped catalog from SF_DIST_LANGUAGES into one; each test makes
 * its folders before calling BuildLanguageTable. A language is found by its English description,
 * its canonical code or its own display name.
 */
#include "plugin_host/Categories.h"
#include "settings/CatalogHeader.h"
#include "settings/Languages.h"
#include "settings/Settings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include <vector>

namespace {

// The platform's separator, so expected paths are spelled the way the code builds them.
const wxString kSep(wxFILE_SEP_PATH);

// A program folder with language folders, optionally holding the shipped
// catalog of a language.
class LanguagesTest : public ::testing::Test
{
protected:
    void SetUp() override { SetLanguageProgramFolder(m_dir.Path()); }
    // Clears the hooks and the program folder before rebuilding, so no language or hook reaches
    // the next test.
    void TearDown() override
    {
        Settings::SetLanguageHooks({});
        SetLanguageProgramFolder(wxString());
        BuildLanguageTable();
    }

    wxString AddFolder(const wxString& name)
    {
        // m_dir.Path() ends in a separator, as 'languages' is appended straight to it.
        const wxString folder = m_dir.Path() + "languages" + kSep + name;
        EXPECT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        return folder;
    }
    // Copies the shipped catalog of `code` into the language folder `name`.
    void AddCatalog(const wxString& name, const wxString& code)
    {
        const wxString folder = AddFolder(name);
        ASSERT_TRUE(wxCopyFile(wxString(SF_DIST_LANGUAGES) + kSep + code + kSep + "SleeveFind.mo",
                               folder + kSep + "SleeveFind.mo"));
    }
    // Hooks as a program without windows would install them.
    static void InstallPlainHooks(wxString* message)
    {
        // The lambda keeps the message pointer, so that string must live as long as any Settings
        // in the test may call the hook.
        Settings::SetLanguageHooks({[message](Settings& s, const wxString& name) {
            return ApplyLanguage(s, name, LanguageMessages::Searcher, message);
        }});
    }

    TempDir m_dir;
};

} // namespace

TEST_F(LanguagesTest, KnownFoldersBecomeLanguagesInListingOrder)
{
    AddFolder("nl");
    AddFolder("xx");
    AddFolder("de");
    BuildLanguageTable();

    // The order is the folder listing's, whatever the file system gives.
    // Each is shown by its own name, stored by its English one.
    std::vector<std::pair<wxString, wxString>> expected;
    wxDir dir(m_dir.Path() + "languages");
    wxString name;
    // Walks the same folder in the order wxDir gives. 'xx' names no language and is skipped, so
    // two entries are expected.
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more; more = dir.GetNext(&name))
        if (name == "nl")
            expected.push_back({"Dutch", "Nederlands"});
        else if (name == "de")
            expected.push_back({"German", "Deutsch"});

    ASSERT_EQ(GetLanguageCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(GetLanguageEnglishName(i), expected[i].first);
        EXPECT_EQ(GetLanguageDisplayName(i), expected[i].second);
    }
    // With true, FindLanguage matches English names.
    EXPECT_EQ(GetLanguageCode(FindLanguage("Dutch", true)), wxLANGUAGE_DUTCH);
    EXPECT_EQ(GetLanguageCode(FindLanguage("German", true)), wxLANGUAGE_GERMAN);
}

TEST_F(LanguagesTest, FolderNamedByDescriptionOrCanonicalName)
{
    // 'Dutch' is a description and 'pt_BR' a canonical name; 'notes.txt.d' is neither and is not
    // counted.
    AddFolder("Dutch");
    AddFolder("pt_BR");
    AddFolder("notes.txt.d");
    BuildLanguageTable();
    ASSERT_EQ(GetLanguageCount(), 2u);
    // Matching ignores case, as 'dutch' and 'PORTUGUESE (BRAZIL)' show.
    const int dutch = FindLanguage("dutch", true);
    ASSERT_GE(dutch, 0);
    EXPECT_EQ(GetLanguageEnglishName(dutch), "Dutch");
    EXPECT_EQ(GetLanguageCode(dutch), wxLANGUAGE_DUTCH);
    EXPECT_GE(FindLanguage("PORTUGUESE (BRAZIL)", true), 0);
    EXPECT_EQ(FindLanguage("Nederlands", true), -1); // its own name is not its English one
    // GetEnglishLanguageName turns a display name in any case into its English one, or gives empty
    // when the name is unknown.
    EXPECT_EQ(GetEnglishLanguageName("NEDERLANDS"), "Dutch");
    EXPECT_EQ(GetEnglishLanguageName("Klingon"), "");
}

TEST_F(LanguagesTest, SystemLocaleFindsTheInstalledLanguage)
{
    AddFolder("nl");
    AddFolder("de");
    AddFolder("pt_BR");
    AddFolder("pt_PT");
    BuildLanguageTable();
    const struct {
        const char* locale;
        const char* english; // null: none installed
    } cases[] = {
        {"de_DE.UTF-8", "German"},  {"de_AT.UTF-8@euro", "German"}, {"nl", "Dutch"},
        {"nl_BE", "Dutch"},         {"pt_BR.utf8", "Portuguese (Brazil)"},
        {"pt_PT", "Portuguese (Portugal)"},    {"fr_FR.UTF-8", nullptr},       {"C", nullptr},
        {"C.UTF-8", nullptr},       {"", nullptr},
    };
    // Encoding and modifier are dropped. A region without its own folder, such as de_AT or nl_BE,
    // falls back to the bare language, while both Portuguese regions keep their own folders.
    // French, C and an empty locale find nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const int index = FindLanguageForLocale(c.locale);
        if (c.english == nullptr)
            EXPECT_EQ(index, -1);
        else
            EXPECT_EQ(GetLanguageEnglishName(index), c.english);
    }

    // The environment names it even where the system lacks the locale
    // itself, as a fresh system often does; LC_ALL before LANG.
    ScopedEnv messages("LC_MESSAGES");
    {
        // LC_MESSAGES stays cleared for all three blocks, so only LC_ALL and LANG decide. Here
        // LC_ALL is cleared too, and LANG names German.
        ScopedEnv all("LC_ALL");
        ScopedEnv lang("LANG", "de_DE.UTF-8");
        EXPECT_EQ(GetLanguageEnglishName(FindSystemLanguage()), "German");
    }
    {
        ScopedEnv all("LC_ALL", "nl_NL.UTF-8");
        ScopedEnv lang("LANG", "de_DE.UTF-8");
        EXPECT_EQ(GetLanguageEnglishName(FindSystemLanguage()), "Dutch");
    }
    {
        ScopedEnv all("LC_ALL", "fr_FR.UTF-8");
        // LC_ALL names French, which has no folder, so the result is -1.
        EXPECT_EQ(FindSystemLanguage(), -1);
    }
}

TEST_F(LanguagesTest, NoLanguagesFolderGivesNoLanguages)
{
    BuildLanguageTable();
    EXPECT_EQ(GetLanguageCount(), 0u);
    EXPECT_EQ(FindLanguage("English", true), -1);

    // English is recorded but cannot be applied: silently nothing.
    wxString message = "unset";
    InstallPlainHooks(&message);
    // Load records English. The hook still ran, since it replaced 'unset' with an empty message.
    Settings settings(Settings::Program::Searcher, m_dir.Path());
    settings.Load();
    wxString stored;
    EXPECT_TRUE(settings.ReadString("/General/Language", &stored));
    EXPECT_EQ(stored, "English");
    EXPECT_EQ(message, "");
    EXPECT_EQ(settings.GetLanguageName(), "");
}

TEST_F(LanguagesTest, PendingLanguageIsAppliedStoredAndRemoved)
{
    AddCatalog("nl", "nl");
    AddCatalog("de", "de");
    BuildLanguageTable();
    wxString message;
    InstallPlainHooks(&message);
    {
        Settings settings(Settings::Program::Searcher, m_dir.Path());
        settings.WriteString("/General/Language", "German");
        settings.WriteString("/General/NewLanguage", "Dutch");
        // Load tries the pending Dutch first. Once it applies, Dutch is stored as the language and
        // the pending entry is removed.
        settings.Load();

        EXPECT_EQ(message, "");
        // Texts and category names now come from the Dutch catalog, and CategoryFromName ignores
        // case and a trailing space.
        EXPECT_EQ(wxGetTranslation("Front"), "Voorkant");
        EXPECT_EQ(CategoryName(1), "Muziek");
        EXPECT_EQ(CategoryFromName("muziek "), 1u);
        // Each language keeps its own name, whatever the interface speaks, so
        // a German reader finds "Deutsch" in a Dutch interface.
        EXPECT_EQ(settings.GetLanguageName(), "Nederlands");
        EXPECT_EQ(GetLanguageDisplayName(FindLanguage("German", true)), "Deutsch");
        // With false, FindLanguage matches display names.
        EXPECT_EQ(FindLanguage("nederlands", false), FindLanguage("Dutch", true));
        EXPECT_EQ(GetEnglishLanguageName("Deutsch"), "German");
    }
    // Written to the file: the language, and no pending choice or its group.
    const wxString file = ReadTextFile(m_dir.File("SleeveFind.ini"));
    EXPECT_NE(file.find("Language=Dutch"), wxString::npos) << file;
    EXPECT_EQ(file.find("NewLanguage"), wxString::npos) << file;
    // The locale is gone with the settings.
    EXPECT_EQ(wxGetTranslation("Front"), "Front");
}

TEST_F(LanguagesTest, MissingCatalogKeepsThePendingLanguageAndNamesTheFile)
{
    AddFolder("nl");
    AddCatalog("de", "de");
    BuildLanguageTable();
    wxString message;
    InstallPlainHooks(&message);
    Settings settings(Settings::Program::Searcher, m_dir.Path());
    settings.WriteString("/General/Language", "German");
    settings.WriteString("/General/NewLanguage", "Dutch");
    settings.Load();

    EXPECT_EQ(wxGetTranslation("Front"), "Front");  // German is not tried instead
    wxString pending, stored;
    EXPECT_TRUE(settings.ReadString("/General/NewLanguage", &pending));
    EXPECT_EQ(pending, "Dutch");
    EXPECT_TRUE(settings.ReadString("/General/Language", &stored));
    EXPECT_EQ(stored, "German");
    EXPECT_EQ(settings.GetLanguageName(), "");
    // The message names the path searched for the pending language's catalog, in the nl folder.
    // The stored German is kept but not applied.
    EXPECT_EQ(message, "I could not set the new language because the dictionary is missing.\n"
                       "Please make sure it exists at this location:\n" +
                           m_dir.Path() + "languages" + kSep + "nl" + kSep + "SleeveFind.mo");
}

TEST_F(LanguagesTest, MessageNamesTheFolderTheCatalogIsSearchedIn)
{
    // The language part of the canonical name, also when it is not two letters.
    AddFolder("pt_BR");
    AddFolder("ast");
    BuildLanguageTable();
    const wxString root = m_dir.Path() + "languages" + kSep;
    struct Case { const char* folder; LanguageMessages messages; const char* named; };
    for (const Case& c : {Case{"pt_BR", LanguageMessages::Updater, "pt"}, Case{"pt_BR", LanguageMessages::Searcher, "pt"},
                          Case{"ast", LanguageMessages::Searcher, "ast"}}) {
        SCOPED_TRACE(c.folder);
        Settings settings(c.messages == LanguageMessages::Updater ? Settings::Program::Updater
                                                                   : Settings::Program::Searcher,
                          m_dir.Path());
        wxString message;
        // wxLocale::FindLanguageInfo accepts the canonical name and gives the English description.
        // No catalog exists, so ApplyLanguage fails and fills the message.
        const wxString english = wxLocale::FindLanguageInfo(c.folder)->Description;
        EXPECT_FALSE(ApplyLanguage(settings, english, c.messages, &message));
        // pt_BR is searched under 'pt' in the messages of both programs, and 'ast' under its whole
        // code.
        EXPECT_TRUE(message.EndsWith(":\n" + root + c.named + kSep + "SleeveFind.mo")) << message;
    }
}

TEST_F(LanguagesTest, UnknownLanguageFailsSilently)
{
    AddCatalog("nl", "nl");
    BuildLanguageTable();
    Settings settings(Settings::Program::Searcher, m_dir.Path());
    wxString message = "unset";
    // An unknown name returns false, leaves the message empty and stores nothing.
    EXPECT_FALSE(ApplyLanguage(settings, "Klingon", LanguageMessages::Searcher, &message));
    EXPECT_EQ(message, "");
    wxString stored;
    EXPECT_FALSE(settings.ReadString("/General/Language", &stored));
    // The locale was left alone, so a known language still applies.
    EXPECT_TRUE(ApplyLanguage(settings, "dutch", LanguageMessages::Searcher, &message));
    EXPECT_EQ(wxGetTranslation("Back"), "Achterkant");
}

TEST_F(LanguagesTest, EnglishCatalogKeepsTextsAsWritten)
{
    AddCatalog("en", "en");
    BuildLanguageTable();
    Settings settings(Settings::Program::Searcher, m_dir.Path());
    wxString message;
    ASSERT_TRUE(ApplyLanguage(settings, "English", LanguageMessages::Searcher, &message)) << message;
    EXPECT_EQ(wxGetTranslation("Front"), "Front");
    EXPECT_EQ(settings.GetLanguageName(), "English");
}

TEST_F(LanguagesTest, TranslatorComesFromTheCatalogHeader)
{
    AddCatalog("de", "de");
    AddCatalog("Dutch", "nl");  // listed, but its catalog is not searched there
    AddFolder("pt_BR");
    BuildLanguageTable();
    // GetTranslator reads Last-Translator from the catalog in the folder searched for that
    // language. The Dutch catalog sits in 'Dutch', not 'nl', and pt_BR has none, so both give
    // empty, as does an unknown name.
    EXPECT_EQ(GetTranslator("German"), wxString::FromUTF8("Jonas Kr\xc3\xbcger <de@sleevefind.example>"));
    EXPECT_EQ(GetTranslator("Dutch"), "");
    EXPECT_EQ(GetTranslator("Portuguese (Brazil)"), "");
    EXPECT_EQ(GetTranslator("Klingon"), "");
    // ReadLastTranslator takes any catalog path directly.
    EXPECT_EQ(ReadLastTranslator(wxString(SF_DIST_LANGUAGES) + kSep + "nl" + kSep + "SleeveFind.mo"),
              "Lotte Verbeek <nl@sleevefind.example>");
}

TEST(ShippedCatalogs, CarryTheProgramVersion)
{
    // Each shipped catalog's Project-Id-Version must match the expected program version.
    for (const char* code : {"en", "nl", "de"}) {
        SCOPED_TRACE(code);
        const wxString path = wxString(SF_DIST_LANGUAGES) + kSep + code + kSep + "SleeveFind.mo";
        EXPECT_EQ(ReadCatalogHeaderField(path, "Project-Id-Version: "), "2.3.4");
    }
}
