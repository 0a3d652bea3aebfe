// sleevefind-cli: search for covers and save them from the command line,
// with the searcher's settings and plug-ins. See Commands.h.

#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstring>

namespace {

const CliCommand kCommands[] = {
    {"plugins", "",
     "Lists the loaded plug-ins, one a line, tab-separated: file name, site, version,\n"
     "the categories it searches.\n"
     "\n"
     "Exit: 0 listed, 2 usage error.\n",
     PluginsCommand},
    {"search", "--category NAME [--max N] TITLE",
     "Searches every loaded plug-in that serves the category, at most five at once.\n"
     "One line per hit, tab-separated: site, index, parts, name. Parts is the sum of\n"
     "Front 1, Back 2, CD1 4, CD2 8, CD3 16, CD4 32, Inside 64 and Inlay 128.\n"
     "Sites that could not be reached are named on standard error.\n"
     "\n"
     "  --category NAME  a category the plug-ins search (case ignored)\n"
     "  --max N          hits taken per plug-in, 0 for all (default: the settings')\n"
     "\n"
     "Exit: 0 hits found, 1 no hits, 2 usage error, 3 no hits and a site could not\n"
     "be reached.\n",
     SearchCommand},
    {"download", "--category NAME --site SITE --index N --part PART [--to FOLDER] TITLE",
     "Searches SITE again for TITLE and saves PART of hit N (the index a search printed)\n"
     "into FOLDER, by default the save folder of the settings. Prints the saved path;\n"
     "its extension is that of the picture. A file of that name is never replaced: the\n"
     "cover is then saved under a numbered name (Halo-front-2.jpg).\n"
     "\n"
     "  --part PART  Front, Back, CD1, CD2, CD3, CD4, Inside or Inlay (case ignored)\n"
     "\n"
     "Exit: 0 saved, 1 not saved (the reason on standard error), 2 usage error,\n"
     "3 the site could not be reached.\n",
     DownloadCommand},
    {"updates", "",
     "Asks the update server which local files are outdated. One line per file,\n"
     "tab-separated: name, local version, server version, kind; in install order.\n"
     "Changes no file.\n"
     "\n"
     "Exit: 0 answered (also when nothing is outdated), 1 the answer was refused,\n"
     "2 usage error, 3 the update server could not be reached.\n",
     UpdatesCommand},
};

void PrintUsage(FILE* to)
{
    fputs("usage:\n", to);
    for (const CliCommand& c : kCommands)
        fprintf(to, "  sleevefind-cli %s%s%s\n", c.name, *c.usage ? " " : "", c.usage);
    fputs("\"sleevefind-cli COMMAND --help\" tells more of each.\n", to);
}

// "--help" or "-h" among a command's options (before a "--").
bool AsksForHelp(int argc, char** argv)
{
    for (int i = 2; i < argc && strcmp(argv[i], "--"); ++i)
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h"))
            return true;
    return false;
}

// Arguments arrive in the locale's encoding, which is UTF-8 nearly always.
wxString Argument(const char* arg)
{
    wxString s = wxString::FromUTF8(arg);
    return s.empty() && *arg ? wxString(arg, *wxConvCurrent) : s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !strcmp(argv[1], "-h") || !strcmp(argv[1], "--help") || !strcmp(argv[1], "help")) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? kExitUsage : kExitOk;
    }
    const CliCommand* command = nullptr;
    for (const CliCommand& c : kCommands)
        if (!strcmp(argv[1], c.name))
            command = &c;
    if (!command) {
        fprintf(stderr, "sleevefind-cli: unknown command '%s'\n", argv[1]);
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (AsksForHelp(argc, argv)) {
        printf("usage: sleevefind-cli %s%s%s\n\n%s", command->name, *command->usage ? " " : "", command->usage,
               command->help);
        return kExitOk;
    }

    wxInitializer init;
    if (!init.IsOk()) {
        fputs("sleevefind-cli: cannot initialise the toolkit\n", stderr);
        return kExitFailed;
    }
    // The toolkit's own messages (a plug-in that fails to load, a file that
    // cannot be copied) go to stderr as they happen.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    InstallInterruptHandler();

    CliArgs args;
    for (int i = 2; i < argc; ++i)
        args.push_back(Argument(argv[i]));
    return command->run(args);
}
