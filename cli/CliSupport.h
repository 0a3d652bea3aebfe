#pragma once
// What the commands share: the session (settings, plug-ins, fetch), option
// parsing, output, interruption and the worker threads.

#include "cli/Commands.h"
#include "plugin_host/plugin_api.h"

#include <wx/string.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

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
    wxString title;
};
// False with a message when an option is unknown, lacks its value or
// appears twice.
bool ParseArgs(const CliArgs& args, const std::set<wxString>& known, ParsedArgs* out, wxString* error);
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

// Runs every task on a toolkit worker thread, at most maxAtOnce at a time.
// On an interruption the running workers are asked to stop and awaited, and
// the tasks not yet started are skipped; the result is then false.
bool RunOnWorkers(const std::vector<std::function<void()>>& tasks, size_t maxAtOnce);
// In a task: true when its worker has been asked to stop.
bool StopRequested();

// A bar on stderr fed by the plug-ins' progress reports, while it exists and
// only when stderr is a terminal.
class TerminalProgress
{
public:
    explicit TerminalProgress(const wxString& label);
    ~TerminalProgress();

private:
    bool m_shown = false;
};
