#pragma once
// What the configuration dialog edits, without the dialog: the options loaded
// from the settings store into a private copy, the rules for the fields the
// user types (proxy, login, maximum results, target folder), when the dialog
// may be cancelled, and saving them back through the settings accessors.
// The values change only through its methods. No windows; GUI thread (it
// calls the plug-in manager when saving).

#include <wx/arrstr.h>
#include <wx/string.h>

#include <map>

class PluginManager;
class Settings;

// Everything the dialog edits; the snapshot is a second copy.
struct ConfigurationValues {
    wxString targetFolder;
    bool autoSave = false;
    bool rememberLastFolder = true;
    wxString language;       // display name
    wxString proxy;          // host:port or empty
    bool autoUpdate = true;
    std::map<wxString, bool> plugins;  // plug-in file name -> enabled
    int maxResults = 0;
    int minCoverSize = 0;    // hide hits smaller than this many pixels; 0 shows all
    bool savePosition = false;
    bool showSplash = true;
    wxString username;
    wxString passwordDigest; // MD5 hex of the password, never the password itself
    std::map<wxString, bool> messages; // settings key of a message -> silenced

    bool operator==(const ConfigurationValues& o) const;
    bool operator!=(const ConfigurationValues& o) const { return !(*this == o); }
};

// A message the user can silence: its settings key and its label (English;
// translate it where it is shown).
struct SilencedMessage {
    const char* key;
    const char* label;
};
// The five of them, in the order the Messages page lists them.
const SilencedMessage* GetSilencedMessages(size_t* count);

class ConfigurationModel
{
public:
    // The largest maximum-results value the dialog takes.
    static constexpr int kMaxResultsLimit = 32767;
    // The largest cover size (pixels on the long side) the filter takes.
    static constexpr int kMinCoverSizeLimit = 32767;

    // What taking the proxy fields came to.
    enum class ProxyEdit { Taken, MissingPort };

    // What saving needs the user to hear about.
    struct SaveOutcome {
        // The password digest could not be stored; the stored login (username
        // and digest) was kept. keyFile is the key file that cannot be written.
        bool passwordNotStored = false;
        wxString keyFile;
        // A new language was recorded for the next start and the restart
        // notice is due (not a first run, not silenced, not said already).
        bool restartNotice = false;
    };

    // Loads the values from settings (null: the built-in defaults) and takes
    // the snapshot. manager, when set, is told of every plug-in switched.
    explicit ConfigurationModel(Settings* settings, PluginManager* manager = nullptr);

    const ConfigurationValues& Values() const { return m_values; }
    const ConfigurationValues& Snapshot() const { return m_snapshot; }
    bool IsFirstRun() const { return m_firstRun; }
    // Any field differs from what was loaded.
    bool IsChanged() const { return m_values != m_snapshot; }

    // A first run ends only through Ok: it has no Cancel, no close box and
    // Escape does nothing; and it opens on the language choice, which it
    // would otherwise settle on unasked.
    bool CanCancel() const { return !m_firstRun; }
    bool OpensOnLanguage() const { return m_firstRun; }
    // Cancel asks first when something changed, unless the question was silenced.
    bool AsksBeforeCancel() const { return IsChanged() && !IsCancelSilenced(); }
    // The answer to that question: silence ("don't ask again") is recorded
    // whatever the answer; true when the dialog is to close.
    bool AnswerCancel(bool yes, bool silence);

    // The options that are on or off, one page each.
    enum class Switch { AutoSave, RememberLastFolder, AutoUpdate, SavePosition, ShowSplash };
    bool IsOn(Switch option) const;
    void Set(Switch option, bool on);

    // The two check lists: plug-in files (enabled) and the settings keys of
    // the messages (silenced).
    enum class CheckList { Plugins, Messages };
    const std::map<wxString, bool>& Entries(CheckList list) const;
    // Ticks an unticked entry and the other way round; its new value. A name
    // the list does not hold is not added (false).
    bool ToggleEntry(CheckList list, const wxString& name);

    // The proxy field as the Proxy page shows it: host and port apart.
    void ProxyFields(wxString* server, wxString* port) const;
    // Takes the Proxy page's fields: an empty server clears the proxy; a
    // server without a port is refused when requirePort (the proxy stays),
    // else kept as server followed by ":".
    ProxyEdit TakeProxy(const wxString& server, const wxString& port, bool requirePort);

    // Takes the AutoUpdate page's login fields: no username clears the login;
    // another username takes the digest of the password (even an empty one);
    // the same username keeps the digest unless a password was typed.
    void TakeLogin(const wxString& username, const wxString& password);

    // The maximum results as the spin control shows them (0 when outside its range).
    int MaxResultsShown() const;
    // Takes the spin control's position: from 0 to the limit; anything else
    // changes nothing and gives false.
    bool TakeMaxResults(int value);
    // Takes typed text: a number from 0 to the limit is taken, anything else
    // becomes 0 and false is returned.
    bool TakeMaxResultsText(const wxString& text);

    // The smallest cover size the list shows, by the same rules as the
    // maximum results: 0 (show all) when outside 0 to the limit.
    int MinCoverSizeShown() const;
    bool TakeMinCoverSize(int value);
    bool TakeMinCoverSizeText(const wxString& text);

    // Takes the folder the chooser answered; an empty answer (cancelled)
    // changes nothing and gives false.
    bool TakeTargetFolder(const wxString& folder);

    // How the Plug-ins page names a plug-in file: the site it searches, or
    // the file name when the library does not say.
    wxString PluginLabel(const wxString& fileName) const;

    // The language choice: every installed language's display name, sorted.
    static wxArrayString LanguageChoices();
    // Chooses a language by display name; the restart notice is due again.
    void ChooseLanguage(const wxString& displayName);
    // The current language's display name (empty before one is applied).
    wxString CurrentLanguage() const;

    // Writes every value through the settings accessors, records a new
    // language for the next start, switches the plug-ins at once and writes
    // the settings file.
    SaveOutcome Save();
    // The user silenced the restart notice shown after Save.
    void SilenceRestartNotice();

    // Whether cancelling without a question was chosen ("/Check/ConfigurationCancel").
    bool IsCancelSilenced() const;
    void SetCancelSilenced(bool silenced);

    // The folder listed for plug-ins: the settings' plug-in folder unless set;
    // empty restores it (tests list a folder of their own).
    static void SetPluginFolder(const wxString& folder);

    // The MD5 digest of a password the way the update server knows it.
    static wxString PasswordDigest(const wxString& password);

private:
    void Load();

    Settings* m_settings;
    PluginManager* m_manager;
    bool m_firstRun = false;
    bool m_restart = true; // recording a new language shows the restart notice
    ConfigurationValues m_values;
    ConfigurationValues m_snapshot;
    std::map<wxString, wxString> m_pluginSites; // plug-in file name -> its site
};
