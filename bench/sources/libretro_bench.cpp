// A PSX2 search of the libretro plug-in over a folder list of 10,000 made-up
// file names, served by the loopback thumbnail server as Apache's index page
// (about 2.6 MB). Measured:
//  - the search with the list in the disk cache: once held in memory too
//    (searches after the first in one program), and with nothing held (the
//    first search of a program), against two peers in the same run: reading
//    the list's cache entry alone, and a plain case-insensitive substring
//    scan over the names;
//  - the first search with a cold cache: how many list requests it makes;
//  - the peak memory of a search over the program's own (peak resident size
//    reset before, from /proc/self/status), in a child process so the
//    loopback server's share is left out.
// The goals, reported at the end: a search within 20 ms, one list request
// when cold, at most 20 MB more memory.

#include "plugin_host/HostFetch.h"
#include "plugins/common/SourceCache.h"
#include "plugins/libretro/LibretroSearch.h"
#include "tests/unit/sources/FakeLibretro.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kNames = 10000;
const char kFolder[] = "Sony - PlayStation 2";
const char kWords[] = "nightglider racer";

std::vector<std::string>& Names()
{
    static std::vector<std::string> names;
    if (names.empty()) {
        static const char* const first[] = {"Night", "Day", "Iron", "Crystal", "Shadow", "Turbo", "Sky",
                                            "Thunder", "Pixel", "Frost", "Ember", "Star", "Moon", "River",
                                            "Stone", "Silver", "Neon", "Storm", "Quartz", "Velvet"};
        static const char* const second[] = {"glider", "runner", "blade", "knight", "racer", "hunter", "forge",
                                             "drifter", "keeper", "breaker", "walker", "caller", "rider",
                                             "weaver", "smith", "seeker", "warden", "diver", "lancer", "binder"};
        static const char* const third[] = {"", " Racer", " Legends", " - The Lost Key", " 2", " 3",
                                            " Deluxe", ", The", " & Friends", ": Origins", " Zero", " HD"};
        static const char* const regions[] = {" (USA)", " (Europe) (En,Fr,De,Es,It)", " (Japan)",
                                              " (USA) (v1.01)", " (Europe, Australia)", " (Korea)",
                                              " (Japan) (Taikenban)", " (USA) (Disc 2)"};
        unsigned state = 12345;
        auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7fff; };
        std::map<std::string, bool> seen;
        while (names.size() < static_cast<std::size_t>(kNames)) {
            std::string name = std::string(first[next() % 20]) + second[next() % 20] + third[next() % 12];
            if (next() % 4 == 0)
                name += " " + std::to_string(next() % 100);
            name += regions[next() % 8];
            // The collection's rule: "_" for the characters it cannot keep.
            std::replace(name.begin(), name.end(), ':', '_');
            if (!seen[name]) {
                seen[name] = true;
                names.push_back(name);
            }
        }
    }
    return names;
}

FakeLibretro& Server()
{
    static std::unique_ptr<FakeLibretro> fake;
    if (!fake) {
        fake = std::make_unique<FakeLibretro>();
        fake->SetFolder(kFolder, Names());
        setenv("LIBRETRO_THUMBNAILS_URL", fake->Base().c_str(), 1);
    }
    return *fake;
}

std::string g_cacheHome;

// A new, empty cache folder for the run, removed at the end.
void FreshCache()
{
    char dir[] = "/tmp/sleevefind-bench-XXXXXX";
    if (!mkdtemp(dir))
        abort();
    g_cacheHome = dir;
    setenv("XDG_CACHE_HOME", dir, 1);
}

sources::SourceHost& Host()
{
    static sources::SourceHost host;
    if (!host.Ready())
        host.Start(HostFetch, nullptr);
    return host;
}

bool Searched(const std::vector<sources::SourceHit>& hits)
{
    return !hits.empty() && hits.size() <= libretro::kMaxHits;
}

void SearchHeld(benchmark::State& state)
{
    Server();
    libretro::SearchBoxarts(Host(), kWords, SF_CATEGORY_PSX2);   // into the caches
    for (auto _ : state)
        if (!Searched(libretro::SearchBoxarts(Host(), kWords, SF_CATEGORY_PSX2)))
            state.SkipWithError("no hits");
}
BENCHMARK(SearchHeld)->Unit(benchmark::kMillisecond);

void SearchFromDisk(benchmark::State& state)
{
    Server();
    libretro::SearchBoxarts(Host(), kWords, SF_CATEGORY_PSX2);
    for (auto _ : state) {
        state.PauseTiming();
        libretro::ForgetHeldLists();
        state.ResumeTiming();
        if (!Searched(libretro::SearchBoxarts(Host(), kWords, SF_CATEGORY_PSX2)))
            state.SkipWithError("no hits");
    }
}
BENCHMARK(SearchFromDisk)->Unit(benchmark::kMillisecond);

// Peer: the list's cache entry read, nothing done with it.
void ReadEntry(benchmark::State& state)
{
    Server();
    libretro::SearchBoxarts(Host(), kWords, SF_CATEGORY_PSX2);
    const std::string address = libretro::ListAddress(libretro::BaseAddress(), kFolder);
    for (auto _ : state) {
        sources::CacheLookup kept = sources::TheSourceCache()->Lookup(address, sources::kFileListMaxAge);
        if (kept.state != sources::CacheState::Fresh)
            state.SkipWithError("no entry");
        benchmark::DoNotOptimize(kept.entry.body.data());
    }
}
BENCHMARK(ReadEntry)->Unit(benchmark::kMillisecond);

// Peer: each typed word looked for in each name, ignoring case.
void SubstringScan(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    const std::vector<std::string> words = {"nightglider", "racer"};
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& name : names) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            for (const std::string& w : words)
                if (lower.find(w) != std::string::npos)
                    ++found;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(SubstringScan)->Unit(benchmark::kMillisecond);

long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string start = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, start.size(), start) == 0)
            return std::atol(line.c_str() + start.size());
    return -1;
}

// The peak resident size of fn over the size before it, in kB, measured in
// a child process, so the loopback server (a thread of this one) and its
// copies of the page are not counted; -1 when it cannot be measured.
long PeakOver(const std::function<void()>& fn)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        long peak = -1;
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
            reset.flush();
            if (reset) {
                const long before = StatusKb("VmRSS");
                fn();
                peak = StatusKb("VmHWM") - before;
            }
        }
        if (write(pipeFds[1], &peak, sizeof peak) != sizeof peak)
            _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    long peak = -1;
    if (child < 0 || read(pipeFds[0], &peak, sizeof peak) != sizeof peak)
        peak = -1;
    close(pipeFds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return peak;
}

struct Figures
{
    std::size_t coldRequests = 0;
    long coldPeakKb = -1, diskPeakKb = -1, fetchPeakKb = -1, programKb = -1;
};

// Before the timed runs: the cold search (in a child, which fills the disk
// cache), then the memory of a first search from the disk cache.
Figures ColdAndMemory()
{
    Figures f;
    Server();
    FreshCache();
    libretro::ForgetHeldLists();
    Server().ClearSeen();
    f.programKb = StatusKb("VmRSS");
    f.coldPeakKb = PeakOver([] {
        if (!Searched(libretro::SearchBoxarts(Host(), kWords, SF_CATEGORY_PSX2)))
            _exit(1);
    });
    f.coldRequests = Server().ListRequests().size();
    f.diskPeakKb = PeakOver([] { libretro::SearchBoxarts(Host(), kWords, SF_CATEGORY_PSX2); });
    // Peer: the host's fetch of the same page, nothing kept or read.
    f.fetchPeakKb = PeakOver([] {
        sources::GetServiceAnswer(Host(), libretro::ListAddress(libretro::BaseAddress(), kFolder), nullptr, nullptr);
    });
    return f;
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(const Figures& f) : m_figures(f) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double held = m_times["SearchHeld"], disk = m_times["SearchFromDisk"];
        const double entry = m_times["ReadEntry"], scan = m_times["SubstringScan"];
        if (held <= 0 || disk <= 0 || entry <= 0 || scan <= 0) {
            printf("figures: missing runs\n");
            m_ok = false;
            return;
        }
        const Figures& f = m_figures;
        printf("\n%d names, words \"%s\"\n", kNames, kWords);
        printf("search, list held in memory:     %7.2f ms  (goal <= 20 ms)  %s\n", held, held <= 20 ? "met" : "MISSED");
        printf("search, list from the disk only: %7.2f ms  (goal <= 20 ms)  %s\n", disk, disk <= 20 ? "met" : "MISSED");
        printf("peer, cache entry read alone:    %7.2f ms\n", entry);
        printf("peer, substring scan of names:   %7.2f ms\n", scan);
        printf("held search : entry read = %5.2f   disk search : entry read = %5.2f\n", held / entry, disk / entry);
        printf("held search : scan       = %5.2f   disk search : scan       = %5.2f\n", held / scan, disk / scan);
        printf("cold cache: %zu list request(s) (goal: 1)  %s\n", f.coldRequests,
               f.coldRequests == 1 ? "met" : "MISSED");
        if (f.coldPeakKb < 0 || f.diskPeakKb < 0) {
            printf("memory: the peak resident size cannot be reset here\n");
        } else {
            printf("program before the search: %6.1f MB resident\n", f.programKb / 1024.0);
            printf("peak over it, cold search (list fetched, read, stored):        %5.1f MB  (goal <= 20 MB)  %s\n",
                   f.coldPeakKb / 1024.0, f.coldPeakKb <= 20 * 1024 ? "met" : "MISSED");
            printf("peer, the host's fetch of the page alone:                     %5.1f MB\n", f.fetchPeakKb / 1024.0);
            printf("peak over it, search from the disk cache:                       %5.1f MB  (goal <= 20 MB)  %s\n",
                   f.diskPeakKb / 1024.0, f.diskPeakKb <= 20 * 1024 ? "met" : "MISSED");
        }
        m_ok = held <= 20 && disk <= 20 && f.coldRequests == 1 &&
               (f.coldPeakKb < 0 || (f.coldPeakKb <= 20 * 1024 && f.diskPeakKb <= 20 * 1024));
    }
    bool Ok() const { return m_ok; }

private:
    Figures m_figures;
    std::map<std::string, double> m_times;
    bool m_ok = true;
};

} // namespace

int main(int argc, char** argv)
{
    // The host's fetch asks the toolkit which thread it runs on.
    wxInitializer toolkit;
    benchmark::Initialize(&argc, argv);
    const Figures figures = ColdAndMemory();
    RatioReporter reporter(figures);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(g_cacheHome, ignored);
    return reporter.Ok() ? 0 : 1;
}
