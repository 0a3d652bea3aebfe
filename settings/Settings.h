#pragma once
// The settings store: every persistent option, kept in SleeveFind.ini in the
// program folder. No GUI headers here: the store is used by the command-line
// front end and tested without a display.

#include <wx/string.h>

#include <functional>
#include <memory>
#include <mutex>

class wxFileConfig;
class wxLocale;

// Plain keys: accessor name, key path, default. Each gets Get<Name>/Set<Name>;
// the getter records its default in the store when the key is absent.
#define SF_SETTINGS_BOOL_KEYS(X)                                        \
    X(IsMaximized, "/Options/IsMaximized", false)                       \
    X(IsMinimized, "/Options/IsMinimized", false)                       \
    X(IsPreviewMaximized, "/Options/IsPreviewMaximized", false)         \
    X(IsPreviewMinimized, "/Options/IsPreviewMinimized", false)         \
    X(FitPreview, "/Options/FitPreview", false)                         \
    X(SavePosition, "/Options/SavePosition", false)                     \
    X(AutoUpdate, "/Options/AutoUpdate", true)                          \
    X(RememberLastSave, "/Options/RememberLastSave", true)              \
    X(AutoSave, "/Options/AutoSave", false)                             \
    X(ShowSplash, "/Options/ShowSplash", true)                          \
    X(AskedToTranslate, "/Options/AskedToTranslate", false)             \
    X(ConfigurationCancel, "/Check/ConfigurationCancel", false)         \
    X(LanguageRestart, "/Check/LanguageRestart", false)                 \
    X(LanguageError, "/Check/LanguageError", false)                     \
    X(NoPreview, "/Check/NoPreview", false)                             \
    X(AutoUpdateRegistered, "/Check/AutoUpdateRegistered", false)

#define SF_SETTINGS_INT_KEYS(X)                                         \
    X(SizeX, "/Options/SizeX", -1)                                      \
    X(SizeY, "/Options/SizeY", -1)                                      \
    X(SizePreviewX, "/Options/SizePreviewX", -1)                        \
    X(SizePreviewY, "/Options/SizePreviewY", -1)                        \
    X(MaxResults, "/Options/MaxResults", 0)                             \
    X(MinCoverSize, "/Options/MinCoverSize", 0)

#define SF_SETTINGS_STRING_KEYS(X)                                      \
    X(LatestLabelType, "/Options/LatestLabelType", "")                  \
    X(LatestSearch, "/Options/LatestSearch", "")                        \
    X(ReleaseListSerial, "/Update/ReleaseListSerial", "")

// What the window-position getters need to know of the display.
struct ScreenMetrics {
    int screenWidth = 0, screenHeight = 0;
    bool hasTopWindow = false;
    int topWidth = 0, topHeight = 0;
};

// The clamp of a stored window coordinate against the screen: negative means
// "no saved position" (-1); a window that would reach past the screen edge
// is moved back to it, or to -1 when it is wider than the screen. *store is
// set when the result must be written back.
int ClampWindowPosition(int stored, int screenExtent, bool hasTopWindow, int topExtent, bool* store);

class Settings
{
public:
    enum class Program { Searcher, Updater };

    // Opens folder + "SleeveFind.ini"; folder ends with the separator and
    // defaults to the program folder.
    explicit Settings(Program program = Program::Searcher, const wxString& folder = wxString());
    virtual ~Settings();

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    Program GetProgram() const { return m_program; }
    wxString GetFilePath() const { return m_path; }
    bool IsFirstRun() const { return m_firstRun; }

    void InitPaths();
    wxString GetPluginFolder() const { return m_pluginFolder; }
    // Clears the first-run flag, writes the file, applies the language and
    // installs the proxy.
    void Load();
    // Writes pending changes; false (and an error in the log) when the file
    // could not be written. The values stay in memory either way.
    bool Flush();
    // From now on nothing is written to the file, not even at the end; the
    // values change in memory only. For a front end that must leave a first
    // run to the searcher.
    void KeepFileUnwritten();

#define SF_DECLARE_BOOL(name, key, def) bool Get##name(); void Set##name(bool value);
#define SF_DECLARE_INT(name, key, def) int Get##name(); void Set##name(int value);
#define SF_DECLARE_STRING(name, key, def) wxString Get##name(); void Set##name(const wxString& value);
    SF_SETTINGS_BOOL_KEYS(SF_DECLARE_BOOL)
    SF_SETTINGS_INT_KEYS(SF_DECLARE_INT)
    SF_SETTINGS_STRING_KEYS(SF_DECLARE_STRING)
#undef SF_DECLARE_BOOL
#undef SF_DECLARE_INT
#undef SF_DECLARE_STRING

    void EnsureSaveTo();
    wxString GetSaveTo();
    void SetSaveTo(const wxString& folder);
    wxString GetLatestSaveTo();
    void SetLatestSaveTo(const wxString& folder);

    int GetSearchTimeOut();
    void SetSearchTimeOut(int seconds);

    int GetSavedX();
    int GetSavedY();
    int GetSavedPreviewX();
    int GetSavedPreviewY();
    void SetSavedX(int value);
    void SetSavedY(int value);
    void SetSavedPreviewX(int value);
    void SetSavedPreviewY(int value);

    wxString GetProxy();
    void SetProxy(const wxString& value);

    bool IsPluginEnabled(const wxString& fileName);
    void SetPluginEnabled(const wxString& fileName, bool enabled);

    wxString GetUsername();
    void SetUsername(const wxString& value);
    // The credential digest; kept protected in the file. When it cannot be
    // protected, SetPassword returns false and the stored value stays.
    wxString GetPassword();
    bool SetPassword(const wxString& digest);

    // The locale the language loading sets up; its translations last as
    // long as the store.
    wxLocale& Locale() { return *m_locale; }
    const wxLocale& Locale() const { return *m_locale; }

    // The current language's display name (set by the language loading).
    wxString GetLanguageName() const;
    void SetLanguageName(const wxString& name);

    // Raw access under the settings lock, for the language keys, which only the
    // language loading reads and writes.
    bool ReadString(const wxString& key, wxString* value);
    void WriteString(const wxString& key, const wxString& value);
    void DeleteEntry(const wxString& key);

    // How a language is applied (initialise the locale, add the catalog);
    // supplied by the language module.
    struct LanguageHooks {
        std::function<bool(Settings&, const wxString& englishName)> apply;
    };
    static void SetLanguageHooks(LanguageHooks hooks);
    // Applies the pending "/General/NewLanguage" (removed once applied), else
    // "/General/Language", else records and applies "English".
    void LoadLanguage();
    // Where the window-position getters learn the screen and top window size;
    // without one they return the stored values unclamped.
    static void SetScreenQuery(std::function<ScreenMetrics()> query);

private:
    std::unique_lock<std::mutex> Lock();
    bool ReadBool(const wxString& key, bool def, bool* value);
    bool ReadInt(const wxString& key, int def, int* value);
    bool GetBoolRecorded(const wxString& key, bool def);
    int GetIntRecorded(const wxString& key, int def);
    wxString GetStringRecorded(const wxString& key, const wxString& def);
    void WriteBool(const wxString& key, bool value);
    void WriteInt(const wxString& key, int value);
    int GetPosition(const wxString& key, bool horizontal);

    // First, so that it goes last: the store's own messages are translated.
    std::unique_ptr<wxLocale> m_locale;
    Program m_program;
    wxString m_path;
    std::unique_ptr<wxFileConfig> m_store;
    wxString m_pluginFolder;
    wxString m_languageName;
    bool m_firstRun = false;
    bool m_unwritten = false;
};
