// sleevefind-cli search --category NAME [--max N] TITLE
//
// Every loaded plug-in that searches the category searches at once (at most
// five at a time). One line per hit, tab-separated: site, index, part mask in
// decimal, name; the hits of a plug-in stay together in its order, and the
// plug-ins follow each other in the order their searches ended.
// Exit 0 with hits, 1 without, 2 on a usage error, 3 without hits when a
// site could not be reached; those sites are named on stderr, also beside
// hits, and a search without hits says so there (the output stays hits only).

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "plugin_host/Categories.h"
#include "plugin_host/HostFetch.h"
#include "plugin_host/PluginManager.h"
#include "plugin_host/Utf16.h"
#include "settings/Settings.h"

#include <atomic>
#include <mutex>

namespace {
const size_t kMaxSearchesAtOnce = 5;

// A name comes from a web page: a tab or line break in it must not make a
// line of its own or a column of its own.
wxString OneLine(wxString name)
{
    for (auto it = name.begin(); it != name.end(); ++it)
        if (*it < 32 || *it == 127)
            *it = ' ';
    return name;
}
} // namespace

int SearchCommand(const CliArgs& args)
{
    ParsedArgs parsed;
    wxString error;
    if (!ParseArgs(args, {"category", "max"}, &parsed, &error)) {
        PrintError(error);
        return kExitUsage;
    }
    if (!parsed.options.count("category") || parsed.title.Strip(wxString::both).empty()) {
        PrintError("usage: sleevefind-cli search --category NAME [--max N] TITLE");
        return kExitUsage;
    }
    long max = 0;
    if (parsed.options.count("max") && !ParseNumber(parsed.options["max"], 0, 1000000000, &max)) {
        PrintError("--max takes a number of hits (0: no limit)");
        return kExitUsage;
    }

    CliSession session;
    uint32_t category = CategoryArgument(parsed.options["category"], session.Plugins());
    if (!category)
        return kExitUsage;
    if (!parsed.options.count("max")) {
        max = session.GetSettings().GetMaxResults();
        if (max < 0)
            max = 0;
    }

    std::u16string title = ToUtf16(parsed.title);
    std::atomic<size_t> hitsTotal{0};
    std::mutex unreachableLock;
    wxArrayString unreachable;
    std::vector<std::function<void()>> searches;
    PluginManager& plugins = session.Plugins();
    for (size_t i = 0; i < plugins.GetCount(); ++i) {
        PluginFunctions* fn = plugins.GetFunctions(i);
        if (!(fn->Searches_Allowed() & category))
            continue;
        searches.push_back([fn, &title, category, max, &hitsTotal, &unreachableLock, &unreachable] {
            wxString site = FromUtf16(fn->Get_ShortSite());
            wxString lines;
            const char16_t* name = nullptr;
            uint32_t parts = 0;
            long count = 0;
            TakeFetchTally(fn);
            for (bool found = fn->Find_First(title.c_str(), category, &name, &parts); found && name;
                 found = fn->Find_Next(&name, &parts)) {
                if (StopRequested())
                    return; // interrupted: its hits are dropped
                if (max != 0 && count >= max)
                    break;
                lines += wxString::Format("%s\t%ld\t%u\t%s\n", site, count, parts, OneLine(FromUtf16(name)));
                ++count;
            }
            // Nothing found because the site gave no answer is not "no hits".
            if (count == 0 && TakeFetchTally(fn).unreachable > 0) {
                std::lock_guard<std::mutex> lock(unreachableLock);
                unreachable.push_back(site);
            }
            hitsTotal += count;
            PrintOut(lines);
        });
    }
    if (searches.empty()) {
        PrintError("no loaded plug-in searches " + CategoryName(category));
        return kExitFailed;
    }
    if (!RunOnWorkers(searches, kMaxSearchesAtOnce)) {
        PrintError("interrupted");
        return kExitFailed;
    }
    for (const wxString& site : unreachable)
        PrintError("could not reach " + site + " (no answer: check the network and the proxy)");
    if (hitsTotal > 0)
        return kExitOk;
    if (!unreachable.empty())
        return kExitUnreachable;
    PrintError("no hits for '" + parsed.title + "' in " + CategoryName(category));
    return kExitFailed;
}
