#pragma once
// sleevefind-cli: a headless front end over the searcher's settings file,
// plug-ins and fetch. main.cpp dispatches through a table of commands; each
// command lives in a file of its own and gets the arguments after its name.
//
// Exit codes shared by the commands: 0 success, 1 failure (a one-line reason
// on stderr; for a search, no hits), 2 usage error, 3 a site or the update
// server could not be reached (nothing came back, which is not the same as
// an answer with nothing in it).

#include <wx/string.h>

#include <vector>

using CliArgs = std::vector<wxString>;

enum CliExit { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitUnreachable = 3 };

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
    const char* help;  // what "<command> --help" says below the usage line
    int (*run)(const CliArgs& args);
};
