// An Audio search over 25 releases, each needing its Cover Art Archive
// listing, which the archive serves behind two redirects (307 to
// archive.org, 302 to its storage), every hop a new connection, with every
// answer of the loopback services delayed 150 ms. Measured: the plug-in's
// search with the listings on its helper threads, and its peer, the same
// search fetching one listing after another. The goal, reported at the end:
// the search ends within 2.5 s.

#include "plugin_host/HostFetch.h"
#include "plugins/musicbrainz/MusicBrainzSearch.h"
#include "tests/unit/sources/FakeServices.h"
#include "tests/unit/sources/Fixtures.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr int kReleases = 25;

FakeServices& Services()
{
    static std::unique_ptr<FakeServices> fake;
    if (!fake) {
        fake = std::make_unique<FakeServices>();
        nlohmann::json answer = {{"count", kReleases}, {"offset", 0}, {"releases", nlohmann::json::array()}};
        for (int i = 0; i < kReleases; ++i) {
            char id[40];
            snprintf(id, sizeof(id), "00000000-0000-4000-8000-%012d", i);
            answer["releases"].push_back({{"id", id}, {"title", "Take " + std::to_string(i)}});
            fake->SetListing(id, fake->Here(fixtures::ListingOfToday()));
        }
        fake->SetSearchAnswer(answer.dump());
        fake->SetDelay(std::chrono::milliseconds(150));
        setenv("MUSICBRAINZ_API_URL", fake->MusicBrainzBase().c_str(), 1);
        setenv("COVERARTARCHIVE_URL", fake->CoverArtBase().c_str(), 1);
    }
    return *fake;
}

void Search(benchmark::State& state)
{
    Services();
    sources::SourceHost host;
    host.Start(HostFetch, nullptr);
    for (auto _ : state) {
        auto hits = musicbrainz::SearchReleases(host, "Take", static_cast<size_t>(state.range(0)));
        if (hits.size() != static_cast<size_t>(kReleases))
            state.SkipWithError("wrong number of hits");
    }
}
// Arg: listing threads: the plug-in's own number, and 1, the peer.
BENCHMARK(Search)->Arg(musicbrainz::kListingThreads)->Arg(1)->Iterations(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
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
        const std::string parallel = "Search/" + std::to_string(musicbrainz::kListingThreads) + "/iterations:3/real_time";
        double helpers = m_times[parallel], serial = m_times["Search/1/iterations:3/real_time"];
        if (helpers <= 0 || serial <= 0) {
            printf("figures: missing runs\n");
            m_ok = false;
            return;
        }
        printf("\nsearch, listings on %zu helper threads: %7.0f ms  (goal < 2500 ms)  %s\n",
               musicbrainz::kListingThreads, helpers, helpers < 2500 ? "met" : "MISSED");
        printf("search, one listing after another:      %7.0f ms\n", serial);
        printf("one after another : helper threads     = %5.2f\n", serial / helpers);
        m_ok = helpers < 2500;
    }
    bool Ok() const { return m_ok; }

private:
    std::map<std::string, double> m_times;
    bool m_ok = true;
};

} // namespace

int main(int argc, char** argv)
{
    // The host's fetch asks the toolkit which thread it runs on.
    wxInitializer toolkit;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Ok() ? 0 : 1;
}
