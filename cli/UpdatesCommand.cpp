// sleevefind-cli updates: the update check without a window. Sends "check"
// (with the stored credentials when both are there), runs the clean-up the
// answer asks for, and prints one line per outdated file, tab-separated:
// name, local version, server version, kind; in the order the Updater
// installs them.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "platform/DefaultProxy.h"
#include "settings/Settings.h"
#include "update_client/UpdateRequests.h"

int UpdatesCommand(const CliArgs& args)
{
    if (!args.empty()) {
        PrintError("updates takes no arguments");
        return kExitUsage;
    }
    // The searcher's settings file (credentials, proxy), read as the other
    // commands read it: no language is applied and nothing pending is consumed.
    const std::unique_ptr<Settings> settings = OpenSearcherSettings();
    SetDefaultProxy(settings->GetProxy());

    const wxString answer = RequestCheck();
    CleanUpInstallation(SplitAnswerLines(answer));
    const std::vector<UpdateEntry> entries = ParseCheckAnswer(answer);
    for (const UpdateEntry& e : entries)
        if (!IsSafeServerName(e.name))
            PrintError("ignoring the server's file name \"" + e.name + "\": not a plain file name");

    const std::vector<OutdatedFile> outdated = ListOutdatedFiles(entries, [](const UpdateEntry& e) {
        return GetLocalVersion(e.name, UpdateVersion::Parse(e.version).Format(), e.digest);
    });
    if (outdated.empty()) {
        // A server that cannot be reached answers nothing as well.
        PrintError("nothing to update");
        return kExitOk;
    }
    wxString out;
    for (const OutdatedFile& f : outdated)
        out += f.entry.name + "\t" + f.local.Format() + "\t" + f.server.Format() + "\t" + UpdateKindName(f.kind) + "\n";
    PrintOut(out);
    return kExitOk;
}
