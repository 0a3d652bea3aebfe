// sleevefind-cli search --category NAME [--max N] [--long] [--min-size N]
//                       [--sort site|name|size] [--reverse] TITLE
//
// Every loaded plug-in that searches the category searches, through the
// searcher's search service (at most five at a time). One line per hit,
// tab-separated: site, index, part mask in decimal, name; the hits of a
// plug-in stay together in its order, and the plug-ins follow each other in
// the order their searches ended. --long puts the size of the hit's front
// (or first part) before the name ("1000x1000", "<=1200", "-" when not
// known), learning the sizes the search did not tell; --min-size leaves out
// hits known to be smaller, as the searcher's list does; --sort orders the
// lines as a click on the list's column does (--reverse the other way).
// Exit 0 with hits, 1 without, 2 on a usage error, 3 without hits when a
// site could not be reached; those sites are named on stderr, also beside
// hits, and a search without hits says so there (the output stays hits only).

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "plugin_host/Categories.h"
#include "plugin_host/PluginManager.h"
#include "searcher/engine/SearchService.h"
#include "searcher/engine/SizeRun.h"
#include "settings/Settings.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// A name comes from a web page: a tab or line break in it must not make a
// line of its own or a column of its own.
wxString OneLine(wxString name)
{
    for (auto it = name.begin(); it != name.end(); ++it)
        if (*it < 32 || *it == 127)
            *it = ' ';
    return name;
}

wxString SizeColumn(const PictureSize& size)
{
    if (size.width > 0 && size.height > 0)
        return wxString::Format("%ux%u", size.width, size.height);
    if (size.atMost > 0)
        return wxString::Format("<=%u", size.atMost);
    return "-";
}

// Learns the sizes of the hits' shown parts that the search did not tell;
// false when interrupted.
bool LearnSizes(PluginManager& plugins, CoverHitList* hits)
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    SizeRun sizes(
        SizeRun::TasksFor(*hits, [&plugins](const wxString& site) { return plugins.FindBySite(site); }, 0),
        [&](const SizeRun::Task& task, const PictureSize& size, bool learnt) {
            std::lock_guard<std::mutex> hold(lock);
            (*hits)[task.hit].TakeFetchedSize(task.part, size, learnt);
        },
        [&] {
            std::lock_guard<std::mutex> hold(lock);
            done = true;
            ended.notify_all();
        });
    if (!sizes.Start())
        return true;
    std::unique_lock<std::mutex> hold(lock);
    while (!done) {
        if (Interrupted()) {
            hold.unlock();
            sizes.Stop();
            return false;
        }
        ended.wait_for(hold, std::chrono::milliseconds(50));
    }
    hold.unlock();
    sizes.Stop();
    return true;
}
} // namespace

int SearchCommand(const CliArgs& args)
{
    ParsedArgs parsed;
    wxString error;
    if (!ParseArgs(args, {"category", "max", "min-size", "sort"}, &parsed, &error, {"long", "reverse"})) {
        PrintError(error);
        return kExitUsage;
    }
    if (!parsed.options.count("category") || parsed.title.Strip(wxString::both).empty()) {
        PrintError("usage: sleevefind-cli search --category NAME [--max N] [--long] [--min-size N] "
                   "[--sort site|name|size] [--reverse] TITLE");
        return kExitUsage;
    }
    long max = 0;
    if (parsed.options.count("max") && !ParseNumber(parsed.options["max"], 0, 1000000000, &max)) {
        PrintError("--max takes a number of hits (0: no limit)");
        return kExitUsage;
    }
    long minSize = 0;
    if (parsed.options.count("min-size") && !ParseNumber(parsed.options["min-size"], 0, 1000000, &minSize)) {
        PrintError("--min-size takes a number of pixels (0: every hit)");
        return kExitUsage;
    }
    const bool sorted = parsed.options.count("sort") > 0;
    HitColumn column = HitColumn::Site;
    if (sorted) {
        const wxString key = parsed.options["sort"].Lower();
        if (key == "site")
            column = HitColumn::Site;
        else if (key == "name")
            column = HitColumn::Name;
        else if (key == "size")
            column = HitColumn::Size;
        else {
            PrintError("--sort takes site, name or size");
            return kExitUsage;
        }
    } else if (parsed.flags.count("reverse")) {
        PrintError("--reverse goes with --sort");
        return kExitUsage;
    }
    const bool wide = parsed.flags.count("long") > 0;

    CliSession session;
    uint32_t category = CategoryArgument(parsed.options["category"], session.Plugins());
    if (!category)
        return kExitUsage;
    if (!parsed.options.count("max"))
        max = session.GetSettings().GetMaxResults();

    PluginManager& plugins = session.Plugins();
    SearchService searches([&plugins] { return LoadedPlugins(plugins); });
    std::shared_ptr<SearchRun> run = searches.NewSearch(parsed.title, category, static_cast<int>(max));
    if (!run) {
        PrintError("no loaded plug-in searches " + CategoryName(category));
        return kExitFailed;
    }
    CoverHitList hits;
    bool completed = CliRunView().Run(searches, run, &hits);
    // Sizes that cost a request are learnt only for the size column.
    if (completed && wide)
        completed = LearnSizes(plugins, &hits);
    // Unsorted, the run's order stays: each site's hits together, the sites
    // in the order their searches ended; an interrupted run hands nothing over.
    std::vector<size_t> listed = ListedHits(hits, sorted ? column : HitColumn::Site, parsed.flags.count("reverse") > 0,
                                            static_cast<uint32_t>(minSize));
    if (!sorted)
        std::sort(listed.begin(), listed.end());
    wxString lines;
    for (size_t i : listed) {
        const CoverHit& hit = hits[i];
        if (wide)
            lines += wxString::Format("%s\t%u\t%u\t%s\t%s\n", hit.site, hit.index, hit.parts,
                                      SizeColumn(hit.SizeOf(hit.ShownPart())), OneLine(hit.name));
        else
            lines += wxString::Format("%s\t%u\t%u\t%s\n", hit.site, hit.index, hit.parts, OneLine(hit.name));
    }
    PrintOut(lines);
    if (!completed) {
        PrintError("interrupted");
        return kExitFailed;
    }
    const wxArrayString unreachable = run->GetReport()->unreachable;
    for (const wxString& site : unreachable)
        PrintError("could not reach " + site + " (no answer: check the network and the proxy)");
    if (!listed.empty())
        return kExitOk;
    if (!hits.empty()) {
        PrintError(wxString::Format("no hits of at least %ld pixels for '%s'", minSize, parsed.title));
        return kExitFailed;
    }
    if (!unreachable.empty())
        return kExitUnreachable;
    PrintError("no hits for '" + parsed.title + "' in " + CategoryName(category));
    return kExitFailed;
}
