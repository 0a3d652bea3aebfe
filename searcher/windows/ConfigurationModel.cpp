/*
 * Holds the configuration dialog's editable copy of the options and the rules for changing it. The
 * constructor loads the values from the settings store, or keeps the struct defaults when the
 * store is null. It also reads each plug-in file's site for its label and copies everything into
 * the snapshot that IsChanged compares against. Edits reach m_values only through the Take, Set,
 * ToggleEntry and ChooseLanguage methods. Save writes every field back through the settings
 * accessors, tells the plug-in manager each plug-in's state and flushes the file. The message
 * table ties each message's settings key to its Settings getter and setter, so Load and Save walk
 * one list.
 */
#include "searcher/windows/ConfigurationModel.h"

#include "platform/Credential.h"
#include "platform/DefaultProxy.h"
#include "plugin_host/PluginManager.h"
#include "settings/Languages.h"
#include "settings/Settings.h"
#include "platform/Md5.h"

#include <wx/dynlib.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace {

// Label (translated where shown) and accessors of each silenced message.
struct MessageEntry {
    // The key is the settings path and the map key in ConfigurationValues::messages; get and set
    // are member-function pointers, called on the store as (s->*get)() and (s->*set)(value).
    SilencedMessage message;
    bool (Settings::*get)();
    void (Settings::*set)(bool);
};
// Load and Save loop over these rows, so a message added here is loaded and saved with no other
// change in those two methods; kMessageList below must be extended by hand as well.
const MessageEntry kMessages[] = {
    {{"/Check/ConfigurationCancel", wxTRANSLATE("Cancel configuration")}, &Settings::GetConfigurationCancel,
     &Settings::SetConfigurationCancel},
    {{"/Check/LanguageRestart", wxTRANSLATE("Language restart")}, &Settings::GetLanguageRestart,
     &Settings::SetLanguageRestart},
    {{"/Check/LanguageError", wxTRANSLATE("Language error")}, &Settings::GetLanguageError,
     &Settings::SetLanguageError},
    {{"/Check/NoPreview", wxTRANSLATE("No preview available")}, &Settings::GetNoPreview, &Settings::SetNoPreview},
    {{"/Check/AutoUpdateRegistered", wxTRANSLATE("Show admitted updates only")}, &Settings::GetAutoUpdateRegistered,
     &Settings::SetAutoUpdateRegistered},
};
// Just the key and label pairs, in kMessages' order, so GetSilencedMessages can hand out a plain
// pointer and a count; it names indices 0 to 4 one by one.
const SilencedMessage kMessageList[] = {kMessages[0].message, kMessages[1].message, kMessages[2].message,
                                        kMessages[3].message, kMessages[4].message};
// Must equal the key of the LanguageRestart row in kMessages, because SilenceRestartNotice ticks
// the messages-map entry under this key.
const char kLanguageRestartKey[] = "/Check/LanguageRestart";

// What the language choice starts from before any language is applied, as
// on a first run: the system's language when it is installed, else English,
// which the program would otherwise fall back to without asking.
wxString StartLanguage()
{
    // Both lookups give a language index, negative when nothing matches; an empty result leaves
    // the language choice with no selection.
    int index = FindSystemLanguage();
    if (index < 0)
        index = FindLanguage("English", true);
    return index < 0 ? wxString() : GetLanguageDisplayName(index);
}

// The site a plug-in file searches ("Platterbox"), read from the library
// without starting it, as the update check reads its version; empty when it
// does not load.
wxString ReadPluginSite(const wxString& path)
{
    wxLogNull quiet; // a plug-in that does not load is listed by its file name
    // wxDL_VERBATIM takes the path as given, with no platform prefix or suffix added; the library
    // is unloaded again when lib goes out of scope at return.
    wxDynamicLibrary lib;
    if (!lib.Load(path, wxDL_NOW | wxDL_VERBATIM) || !lib.HasSymbol("Get_ShortSite"))
        return wxString();
    // Called while lib is still loaded, since the returned text lives in the library.
    const auto fn = reinterpret_cast<Get_ShortSite_Fn>(lib.GetSymbol("Get_ShortSite"));
    const char16_t* site = fn ? fn() : nullptr;
    if (site == nullptr)
        return wxString();
    // Counts code units up to the terminator but stops at 256; for example, a 12-unit site gives n
    // = 12 and 24 bytes to convert.
    size_t n = 0;
    while (site[n] != 0 && n < 256)
        ++n;
    // Trimmed at both ends, so a site of only blanks becomes empty, which PluginLabel treats as no
    // site.
    return wxString(reinterpret_cast<const char*>(site), wxMBConvUTF16(), n * sizeof(char16_t)).Trim().Trim(false);
}

// Changed only by SetPluginFolder; while it is empty, Load lists the settings' plug-in folder.
wxString g_pluginFolder;

// The field of an on/off option, in a const or a changeable copy.
template <class Values>
auto SwitchField(Values& v, ConfigurationModel::Switch option) -> decltype(&v.autoSave)
{
    using Switch = ConfigurationModel::Switch;
    // Values is ConfigurationValues or its const form, so the pointer is read-only in IsOn and
    // writable in Set; ShowSplash, and any value outside the enum, lands on showSplash.
    switch (option) {
    case Switch::AutoSave:
        return &v.autoSave;
    case Switch::RememberLastFolder:
        return &v.rememberLastFolder;
    case Switch::AutoUpdate:
        return &v.autoUpdate;
    case Switch::SavePosition:
        return &v.savePosition;
    case Switch::ShowSplash:
        break;
    }
    return &v.showSplash;
}

// The auto& result keeps v's constness, so Entries gets a const map and ToggleEntry a changeable
// one; any list other than Plugins means the messages map.
template <class Values>
auto& EntriesOf(Values& v, ConfigurationModel::CheckList list)
{
    return list == ConfigurationModel::CheckList::Plugins ? v.plugins : v.messages;
}

} // namespace

// count must point to writable storage; the array lives for the whole program.
const SilencedMessage* GetSilencedMessages(size_t* count)
{
    *count = WXSIZEOF(kMessageList);
    return kMessageList;
}

// Compares every field; the maps compare by keys and values, so an entry toggled twice compares
// equal again and no longer counts as a change.
bool ConfigurationValues::operator==(const ConfigurationValues& o) const
{
    return targetFolder == o.targetFolder && autoSave == o.autoSave && rememberLastFolder == o.rememberLastFolder &&
           language == o.language && proxy == o.proxy && autoUpdate == o.autoUpdate && plugins == o.plugins &&
           maxResults == o.maxResults && minCoverSize == o.minCoverSize && savePosition == o.savePosition && showSplash == o.showSplash &&
           username == o.username && passwordDigest == o.passwordDigest && messages == o.messages;
}

ConfigurationModel::ConfigurationModel(Settings* settings, PluginManager* manager)
    : m_settings(settings), m_manager(manager)
{
    // Read once, so CanCancel and OpensOnLanguage keep the same answer for the model's whole life.
    m_firstRun = m_settings != nullptr && m_settings->IsFirstRun();
    Load();
    // Taken after Load and never retaken, not even by Save, so IsChanged keeps comparing against
    // what the dialog opened with.
    m_snapshot = m_values;
}

void ConfigurationModel::SetPluginFolder(const wxString& folder)
{
    g_pluginFolder = folder;
}

wxString ConfigurationModel::PasswordDigest(const wxString& password)
{
    return Md5OfText(password);
}

wxString ConfigurationModel::CurrentLanguage() const
{
    // Without a store, the language module's own GetLanguageName answers.
    return m_settings != nullptr ? m_settings->GetLanguageName() : GetLanguageName();
}

void ConfigurationModel::Load()
{
    // Without a store every field keeps its struct default, for example autoSave false and
    // autoUpdate true.
    ConfigurationValues& v = m_values;
    Settings* s = m_settings;
    if (s != nullptr) {
        v.targetFolder = s->GetSaveTo();
        v.autoSave = s->GetAutoSave();
        v.rememberLastFolder = s->GetRememberLastSave();
        v.proxy = s->GetProxy();
        v.autoUpdate = s->GetAutoUpdate();
        v.maxResults = s->GetMaxResults();
        v.minCoverSize = s->GetMinCoverSize();
        v.savePosition = s->GetSavePosition();
        v.showSplash = s->GetShowSplash();
        v.username = s->GetUsername();
        v.passwordDigest = s->GetPassword();
    }
    // An empty name means no language is applied yet; StartLanguage then preselects the system's
    // language or English for the first-run choice.
    v.language = CurrentLanguage();
    if (v.language.empty())
        v.language = StartLanguage();

    // Both maps are rebuilt rather than merged, so a plug-in file no longer in the folder
    // disappears from the page.
    v.plugins.clear();
    m_pluginSites.clear();
    if (s != nullptr) {
        const wxString folder = g_pluginFolder.empty() ? s->GetPluginFolder() : g_pluginFolder;
        // Exactly the files the manager loads, so each one can be disabled.
        for (const wxString& f : ListPluginFiles(folder)) {
            v.plugins[f] = s->IsPluginEnabled(f);
            // The folder and the file name are joined as they stand, with no separator inserted.
            m_pluginSites[f] = ReadPluginSite(folder + f);
        }
    }

    // Every message key gets an entry, false when there is no store, so the Messages page and Save
    // find all five.
    v.messages.clear();
    for (const MessageEntry& m : kMessages)
        v.messages[m.message.key] = s != nullptr && (s->*m.get)();
}

void ConfigurationModel::ProxyFields(wxString* server, wxString* port) const
{
    SplitProxy(m_values.proxy, server, port);
}

ConfigurationModel::ProxyEdit ConfigurationModel::TakeProxy(const wxString& server, const wxString& port,
                                                            bool requirePort)
{
    // For example, ("proxy", "8080") gives "proxy:8080"; ("proxy", "", false) gives "proxy:";
    // ("proxy", "", true) keeps the old proxy and returns MissingPort; an empty server clears the
    // proxy whatever the port says.
    if (server.empty())
        m_values.proxy.clear();
    else if (port.empty() && requirePort)
        return ProxyEdit::MissingPort;
    else
        m_values.proxy = server + ":" + port;
    return ProxyEdit::Taken;
}

void ConfigurationModel::TakeLogin(const wxString& username, const wxString& password)
{
    // A new username always gets a fresh digest, even of an empty password, so the previous user's
    // digest never carries over to a new name.
    if (username.empty()) {
        m_values.username.clear();
        m_values.passwordDigest.clear();
    } else if (username != m_values.username) {
        m_values.username = username;
        m_values.passwordDigest = PasswordDigest(password);
    } else if (!password.empty()) {
        m_values.passwordDigest = PasswordDigest(password);
    }
}

bool ConfigurationModel::AnswerCancel(bool yes, bool silence)
{
    // Recorded and flushed before the answer is returned, so "No" together with "don't ask again"
    // still stops later questions.
    SetCancelSilenced(silence);
    return yes;
}

bool ConfigurationModel::IsOn(Switch option) const
{
    return *SwitchField(m_values, option);
}

void ConfigurationModel::Set(Switch option, bool on)
{
    *SwitchField(m_values, option) = on;
}

const std::map<wxString, bool>& ConfigurationModel::Entries(CheckList list) const
{
    return EntriesOf(m_values, list);
}

bool ConfigurationModel::ToggleEntry(CheckList list, const wxString& name)
{
    std::map<wxString, bool>& entries = EntriesOf(m_values, list);
    // find rather than operator[], so an unknown name adds no entry and gives false, the same
    // result as an entry that became unticked.
    const auto it = entries.find(name);
    if (it == entries.end())
        return false;
    it->second = !it->second;
    return it->second;
}

namespace {

// The two numeric fields share their rules: a value from 0 to limit, 0 for
// anything else.
int ShownNumber(int value, int limit)
{
    // With limit 32767, -1 and 40000 both show as 0, while 250 shows as 250.
    return value < 0 || value > limit ? 0 : value;
}

// Out of range leaves the field as it was, unlike TakeNumberText, which sets it to 0.
bool TakeNumber(int value, int limit, int* field)
{
    if (value < 0 || value > limit)
        return false;
    *field = value;
    return true;
}

bool TakeNumberText(const wxString& text, int limit, int* field)
{
    long value = 0;
    // Blanks at both ends are stripped first: "  12 " gives 12; "abc", "", "12a" and "-3" give
    // false and a field of 0. The range check comes before the cast to int.
    const bool taken = wxString(text).Strip(wxString::both).ToLong(&value) && value >= 0 && value <= limit;
    *field = taken ? static_cast<int>(value) : 0;
    return taken;
}

} // namespace

int ConfigurationModel::MaxResultsShown() const
{
    return ShownNumber(m_values.maxResults, kMaxResultsLimit);
}

bool ConfigurationModel::TakeMaxResults(int value)
{
    return TakeNumber(value, kMaxResultsLimit, &m_values.maxResults);
}

bool ConfigurationModel::TakeMaxResultsText(const wxString& text)
{
    return TakeNumberText(text, kMaxResultsLimit, &m_values.maxResults);
}

int ConfigurationModel::MinCoverSizeShown() const
{
    return ShownNumber(m_values.minCoverSize, kMinCoverSizeLimit);
}

bool ConfigurationModel::TakeMinCoverSize(int value)
{
    return TakeNumber(value, kMinCoverSizeLimit, &m_values.minCoverSize);
}

bool ConfigurationModel::TakeMinCoverSizeText(const wxString& text)
{
    return TakeNumberText(text, kMinCoverSizeLimit, &m_values.minCoverSize);
}

bool ConfigurationModel::TakeTargetFolder(const wxString& folder)
{
    // An empty string is what a cancelled directory chooser returns, so the stored folder stays.
    if (folder.empty())
        return false;
    m_values.targetFolder = folder;
    return true;
}

wxArrayString ConfigurationModel::LanguageChoices()
{
    // Sorting is by display name, so a position in this list is not a language index.
    wxArrayString names;
    for (size_t i = 0; i < GetLanguageCount(); ++i)
        names.push_back(GetLanguageDisplayName(i));
    names.Sort();
    return names;
}

void ConfigurationModel::ChooseLanguage(const wxString& displayName)
{
    m_values.language = displayName;
    // Every choice re-arms the restart notice, even choosing the current language again; Save
    // shows it only when the language really differs.
    m_restart = true;
}

ConfigurationModel::SaveOutcome ConfigurationModel::Save()
{
    SaveOutcome outcome;
    Settings* s = m_settings;
    // Without a store nothing is written and every outcome field stays false or empty.
    if (s == nullptr)
        return outcome;
    const ConfigurationValues& v = m_values;
    s->SetSaveTo(v.targetFolder);
    s->SetAutoSave(v.autoSave);
    s->SetAutoUpdate(v.autoUpdate);
    s->SetRememberLastSave(v.rememberLastFolder);
    s->SetProxy(v.proxy);
    s->SetMaxResults(v.maxResults);
    s->SetMinCoverSize(v.minCoverSize);
    s->SetSavePosition(v.savePosition);
    s->SetShowSplash(v.showSplash);
    // The login is one pair: a password that cannot be stored keeps both as
    // they are (the caller tells the user; the protection's own log would
    // say it a second time).
    bool passwordStored;
    {
        wxLogNull quiet;
        passwordStored = s->SetPassword(v.passwordDigest);
    }
    if (passwordStored) {
        s->SetUsername(v.username);
    } else {
        outcome.passwordNotStored = true;
        // CredentialKeyFile is asked only on failure, for the caller's message.
        outcome.keyFile = CredentialKeyFile();
    }

    // The comparison is by display name.
    if (v.language != CurrentLanguage()) {
        // A language that is not installed has no English name: nothing to record.
        const wxString english = GetEnglishLanguageName(v.language);
        // The notice also needs RecordNewLanguage to succeed. m_restart goes false in either case,
        // so saving the same choice again stays silent until ChooseLanguage re-arms it.
        if (!english.empty() && RecordNewLanguage(*s, english))
            outcome.restartNotice = m_restart && !s->IsFirstRun() && !s->GetLanguageRestart();
        m_restart = false;
    }

    for (const auto& kv : v.plugins) {
        // The manager hears of every listed plug-in, changed or not, with false as the third
        // argument.
        s->SetPluginEnabled(kv.first, kv.second);
        if (m_manager != nullptr)
            m_manager->SyncPlugin(kv.first, kv.second, false);
    }

    // Keys missing from the map are skipped; Load fills all five, so each one is written.
    for (const MessageEntry& m : kMessages) {
        auto it = v.messages.find(m.message.key);
        if (it != v.messages.end())
            (s->*m.set)(it->second);
    }
    // Written now, not only at exit: a crash or a kill must not lose what
    // the user saved (a file that cannot be written is reported by Flush).
    s->Flush();
    return outcome;
}

wxString ConfigurationModel::PluginLabel(const wxString& fileName) const
{
    const auto it = m_pluginSites.find(fileName);
    // An empty site counts as none, so the file name is shown.
    return it == m_pluginSites.end() || it->second.empty() ? fileName : it->second;
}

void ConfigurationModel::SilenceRestartNotice()
{
    // The Messages page shows it ticked from now on, and a later save keeps it.
    m_values.messages[kLanguageRestartKey] = true;
    // Written and flushed at once, outside Save, so the choice holds even if the dialog is then
    // cancelled.
    if (m_settings != nullptr) {
        m_settings->SetLanguageRestart(true);
        m_settings->Flush();
    }
}

bool ConfigurationModel::IsCancelSilenced() const
{
    // Read from the store each time, not from the messages map, so ticking the entry on the
    // Messages page takes effect only after Save.
    return m_settings != nullptr && m_settings->GetConfigurationCancel();
}

void ConfigurationModel::SetCancelSilenced(bool silenced)
{
    // An unchanged value writes and flushes nothing.
    if (m_settings == nullptr || silenced == m_settings->GetConfigurationCancel())
        return;
    m_settings->SetConfigurationCancel(silenced);
    m_settings->Flush();
}
