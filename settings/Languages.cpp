#include "settings/Languages.h"

#include "platform/ProgramFolder.h"
#include "settings/CatalogHeader.h"
#include "settings/Settings.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include <cwctype>
#include <mutex>

const char kCatalogDomain[] = "SleeveFind";

namespace {

struct LanguageTable {
    std::vector<wxString> displayNames;
    std::vector<wxString> englishNames;
    std::vector<int> codes;
};

// Filled at start-up, then only re-translated; the lock covers readers on
// worker threads while a test or the start-up rebuilds it.
std::mutex g_tableLock;
LanguageTable g_table;
wxString g_programFolder;

// A language as its speakers write it ("Deutsch", "Nederlands"), so that a
// user stuck in a language they cannot read still finds their own. Lists
// start with a capital, whatever the language does inside a sentence
// ("français").
wxString NativeName(const wxLanguageInfo& info)
{
    wxString name = info.DescriptionNative;
    if (name.empty())
        return info.Description;
    name[0] = wxUniChar(static_cast<wxChar>(std::towupper(static_cast<wint_t>(name[0].GetValue()))));
    return name;
}

wxString WithSeparator(wxString folder)
{
    if (!folder.empty() && folder.Last() != wxFILE_SEP_PATH)
        folder += wxFILE_SEP_PATH;
    return folder;
}

// The language part of a canonical name: "pt" of "pt_BR". Catalogs are
// looked up under it, so the messages name it too.
wxString LanguagePart(const wxString& canonical)
{
    return canonical.BeforeFirst('_');
}

// The locale the last language was applied to, and that language's display name.
struct AppliedLanguage {
    const wxLocale* locale = nullptr;
    wxString name;
};
AppliedLanguage g_applied;

} // namespace

void SetLanguageProgramFolder(const wxString& folder)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_programFolder = WithSeparator(folder);
}

wxString GetLanguageProgramFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        if (!g_programFolder.empty())
            return g_programFolder;
    }
    return GetProgramFolder();
}

wxString GetLanguagesFolder()
{
    return GetLanguageProgramFolder() + "languages" + wxFILE_SEP_PATH;
}

void BuildLanguageTable()
{
    const wxString folder = GetLanguagesFolder();
    LanguageTable table;
    if (wxDirExists(folder)) {
        wxLogNull noLog;
        wxDir dir(folder);
        wxString name;
        for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more;
             more = dir.GetNext(&name)) {
            // Canonical name, English description, or the language part of a
            // canonical name ("nl" gives the language's main country).
            const wxLanguageInfo* info = wxLocale::FindLanguageInfo(name);
            if (info == nullptr)
                continue;
            table.displayNames.push_back(NativeName(*info));
            table.englishNames.push_back(info->Description);
            table.codes.push_back(info->Language);
        }
    }
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_table = std::move(table);
}

size_t GetLanguageCount()
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    return g_table.codes.size();
}

wxString GetLanguageDisplayName(size_t index)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    return index < g_table.displayNames.size() ? g_table.displayNames[index] : wxString();
}

wxString GetLanguageEnglishName(size_t index)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    return index < g_table.englishNames.size() ? g_table.englishNames[index] : wxString();
}

int GetLanguageCode(size_t index)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    return index < g_table.codes.size() ? g_table.codes[index] : wxLANGUAGE_UNKNOWN;
}

int FindLanguage(const wxString& name, bool english)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    const std::vector<wxString>& names = english ? g_table.englishNames : g_table.displayNames;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].CmpNoCase(name) == 0)
            return static_cast<int>(i);
    return -1;
}

wxString GetEnglishLanguageName(const wxString& displayName)
{
    const int index = FindLanguage(displayName, false);
    return index < 0 ? wxString() : GetLanguageEnglishName(index);
}

bool ApplyLanguage(Settings& settings, const wxString& englishName, LanguageMessages messages, wxString* message)
{
    message->clear();
    const int index = FindLanguage(englishName, true);
    if (index < 0)
        return false;
    // A locale can be set up once; the program applies one language per run.
    if (settings.Locale().GetLanguage() != wxLANGUAGE_UNKNOWN)
        return false;

    // The catalogs sit in the program folder, wherever the program was
    // started from, so the lookup prefix is that folder's absolute path.
    wxLocale::AddCatalogLookupPathPrefix(GetLanguageProgramFolder() + "languages");

    // The toolkit's own catalog is not loaded. Init fails also when the
    // system lacks the C library locale (number formats); the translations
    // work all the same, so only the catalog decides.
    {
        wxLogNull quiet;  // its warning would name a fault that is none
        settings.Locale().Init(GetLanguageCode(index), wxLOCALE_DONT_LOAD_DEFAULT);
    }
    if (settings.Locale().AddCatalog(kCatalogDomain)) {
        settings.WriteString("/General/Language", englishName);
        settings.SetLanguageName(GetLanguageDisplayName(index));
        g_applied = {&settings.Locale(), GetLanguageDisplayName(index)};
        // The plug-ins read the language here (a store's country follows it);
        // set once, before any search runs.
        if (const wxLanguageInfo* info = wxLocale::GetLanguageInfo(GetLanguageCode(index)))
            wxSetEnv("SLEEVEFIND_LANGUAGE", LanguagePart(info->CanonicalName));
        return true;
    }

    const wxString canonical = settings.Locale().GetCanonicalName();
    if (!canonical.empty() || messages == LanguageMessages::Updater) {
        *message = wxString(_("I could not set the new language because the dictionary is missing")) + ".\n" +
                   _("Please make sure it exists at this location") + ":\n" + GetLanguagesFolder() +
                   LanguagePart(canonical) + wxFILE_SEP_PATH + kCatalogDomain + ".mo";
    } else {
        // Not translated: there is no language to translate it into.
        *message = wxString::Format("%s is NOT a valid language!", GetLanguageDisplayName(index));
    }
    return false;
}

bool RecordNewLanguage(Settings& settings, const wxString& englishName)
{
    // The current language may be named by its display name or, once the
    // interface is translated, by its English name.
    const wxString current = settings.GetLanguageName();
    if (!current.empty()) {
        if (englishName == current)
            return false;
        const int index = FindLanguage(current, false);
        if (index >= 0 && GetLanguageEnglishName(index) == englishName)
            return false;
    }
    settings.WriteString("/General/NewLanguage", englishName);
    return true;
}

int FindLanguageForLocale(const wxString& localeName)
{
    // "de_AT.UTF-8@euro": the name without its encoding and modifier.
    const wxString name = localeName.BeforeFirst('.').BeforeFirst('@');
    if (name.empty())
        return -1;
    const wxString language = LanguagePart(name);
    std::lock_guard<std::mutex> lock(g_tableLock);
    int sameLanguage = -1;
    for (size_t i = 0; i < g_table.codes.size(); ++i) {
        const wxLanguageInfo* info = wxLocale::GetLanguageInfo(g_table.codes[i]);
        if (info == nullptr)
            continue;
        if (info->CanonicalName.CmpNoCase(name) == 0)
            return static_cast<int>(i);
        if (sameLanguage < 0 && LanguagePart(info->CanonicalName).CmpNoCase(language) == 0)
            sameLanguage = static_cast<int>(i);
    }
    return sameLanguage;
}

int FindSystemLanguage()
{
    // The environment first: the toolkit knows the system's language only
    // when the C library has that locale installed, which a fresh system
    // often lacks although the user asked for it.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        wxString value;
        if (wxGetEnv(variable, &value) && !value.empty())
            return FindLanguageForLocale(value);
    }
    const wxLanguageInfo* info = wxLocale::GetLanguageInfo(wxLocale::GetSystemLanguage());
    return info != nullptr ? FindLanguageForLocale(info->CanonicalName) : -1;
}

wxString GetLanguageName()
{
    // The name holds while the locale it was applied to is the current one:
    // a store gone takes its locale, and so its language, with it.
    const wxLocale* current = wxGetLocale();
    return current != nullptr && current == g_applied.locale ? g_applied.name : wxString();
}

wxString GetTranslator(const wxString& name)
{
    int index = FindLanguage(name, true);
    if (index < 0)
        index = FindLanguage(name, false);
    if (index < 0)
        return wxString();
    const wxLanguageInfo* info = wxLocale::GetLanguageInfo(GetLanguageCode(index));
    if (info == nullptr || info->CanonicalName.empty())
        return wxString();
    const wxString folder = GetLanguagesFolder();
    const wxString tail = wxString(wxFILE_SEP_PATH) + kCatalogDomain + ".mo";
    wxString path = folder + info->CanonicalName + tail;
    if (!wxFileExists(path))
        path = folder + LanguagePart(info->CanonicalName) + tail;
    return ReadLastTranslator(path);
}

wxString ReadLastTranslator(const wxString& path)
{
    return ReadCatalogHeaderField(path, "Last-Translator: ");
}
