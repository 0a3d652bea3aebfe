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
    {"plugins", "", PluginsCommand},
    {"search", "--category NAME [--max N] TITLE", SearchCommand},
    {"download", "--category NAME --site SITE --index N --part PART [--to FOLDER] TITLE", DownloadCommand},
    {"updates", "", UpdatesCommand},
};

void PrintUsage(FILE* to)
{
    fputs("usage:\n", to);
    for (const CliCommand& c : kCommands)
        fprintf(to, "  sleevefind-cli %s%s%s\n", c.name, *c.usage ? " " : "", c.usage);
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
