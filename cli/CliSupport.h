#pragma once
// What the commands share: the session (settings, plug-ins, fetch), option
// parsing, output, interruption and the view of a run.

#include "cli/Commands.h"
#include "plugin_host/plugin_api.h"
#include "searcher/engine/SearchRun.h"
#include "searcher/engine/SearchService.h"

#include <wx/string.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class PluginManager;
class Settings;

// The searcher's settings file in the program folder. When the searcher has
// never run, nothing is written to it: the file would take its first-run
// configuration away.
std::unique_ptr<Settings> OpenSearcherSettings();

// The searcher's settings file in the program folder, the proxy it names,
// and the enabled plug-ins, loaded and started. Shut down in the searcher's
// order when it goes: plug-ins, then settings (written), then the strings the
// fetch handed out.
class CliSession
{
public:
    CliSession();
    ~CliSession();
    Settings& GetSettings() { return *m_settings; }
    PluginManager& Plugins() { return *m_plugins; }

private:
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<PluginManager> m_plugins;
};

// Options "--name value" or "--name=value" among plain arguments, which are
// joined with single spaces into the title.
struct ParsedArgs {
    std::map<wxString, wxString> options;
    std::set<wxString> flags;
    wxString title;
};
// False with a message when an option is unknown, lacks its value or
// appears twice. flags: options that take no value.
bool ParseArgs(const CliArgs& args, const std::set<wxString>& known, ParsedArgs* out, wxString* error,
               const std::set<wxString>& flags = {});
// A whole decimal number from low to high.
bool ParseNumber(const wxString& text, long low, long high, long* out);

// One line on stderr, "sleevefind-cli: <text>".
void PrintError(const wxString& text);
// Writes UTF-8 to stdout as one piece, so lines from several threads never mix.
void PrintOut(const wxString& text);

// The category bit of a name (case ignored); on failure prints the reason
// with the names the loaded plug-ins search.
uint32_t CategoryArgument(const wxString& name, PluginManager& plugins);

// Ctrl-C and SIGTERM set a flag instead of killing the program, so that
// transfers stop at their next block and nothing unfinished stays behind.
void InstallInterruptHandler();
bool Interrupted();

// The command line's view of a run of the search service: starts it and
// waits until it has ended, or stops it on an interruption (false then).
// With a label, a bar on stderr shows the first row's progress, only when
// stderr is a terminal.
class CliRunView : private RunListener
{
public:
    explicit CliRunView(const wxString& progressLabel = wxString());
    ~CliRunView() override;
    bool Run(SearchService& service, const std::shared_ptr<SearchRun>& run, CoverHitList* results);

private:
    void RowChanged(int row) override;
    void StatusChanged() override {}
    // Nobody asks: the command line cancels only by an interruption.
    void AskCancel(std::shared_ptr<CancelQuestion> question) override;
    void Finished(bool cancelled) override;
    void DrawBar(int percent);

    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_finished = false;
    SearchRun* m_run = nullptr;
    std::string m_label;
    bool m_bar = false;
    int m_lastPercent = -1;
};

// The plug-ins the session loaded, for the search service.
std::vector<PluginFunctions*> LoadedPlugins(PluginManager& plugins);
