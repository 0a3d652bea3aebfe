#pragma once
// sleevefind-cli: a headless front end over the searcher's settings file,
// plug-ins and fetch. main.cpp dispatches through a table of commands; each
// command lives in a file of its own and gets the arguments after its name.
//
// Exit codes shared by the commands: 0 success, 1 failure (a one-line reason
// on stderr), 2 usage error.

#include <wx/string.h>

#include <vector>

using CliArgs = std::vector<wxString>;

enum CliExit { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// sleevefind-cli plugins
int PluginsCommand(const CliArgs& args);
// sleevefind-cli search --category NAME [--max N] TITLE
int SearchCommand(const CliArgs& args);
// sleevefind-cli download --category NAME --site SITE --index N --part PART [--to FOLDER] TITLE
int DownloadCommand(const CliArgs& args);
// sleevefind-cli updates
int UpdatesCommand(const CliArgs& args);

struct CliCommand {
    const char* name;
    const char* usage; // the arguments after the name
    int (*run)(const CliArgs& args);
};
