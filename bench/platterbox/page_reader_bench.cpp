// The result-page reader against a page of 5,000 and of 50,000 rows in the
// demo site's markup, and against its peer: one memmem pass over the same
// page counting the link-end marker. The goals, reported at the end:
// 50,000 rows take at most 12 times as long as 5,000 (linear), and at most
// 20 times as long as the memmem pass.

#include "plugins/platterbox/ResultPage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace platterbox;

namespace {

std::u16string MakePage(size_t rows)
{
    std::string page = "<HTML><HEAD><TITLE>Platterbox - Search</TITLE></HEAD><BODY>\r\n<TABLE width=\"100%\" border=0>"
                       "<TR><TD colspan=3>results</TD></TR><TR><TD><B><U>TITLE</U></B></TD><TD><B><U>COVER PARTS"
                       "</U></B></TD><TD></TD></TR>\r\n";
    for (size_t i = 0; i < rows; ++i) {
        const char* font = i % 2 ? "<FONT color=blue>" : "<font size=2 color=#363636>";
        page += "<TR><TD><a href=\"xbox_s.php\"><b>";
        page += font;
        page += "Starfall&nbsp;Tactics&nbsp;" + std::to_string(i) + "</font></b></a></td><td>[front] [back] [cd] "
                "[inlay] </td><TD></TD></TR>\r\n";
    }
    page += "</TABLE>\r\n</BODY></HTML>\r\n";
    return std::u16string(page.begin(), page.end());
}

const std::u16string& Page(size_t rows)
{
    static std::map<size_t, std::u16string> pages;
    auto it = pages.find(rows);
    if (it == pages.end())
        it = pages.emplace(rows, MakePage(rows)).first;
    return it->second;
}

void ReadPage(benchmark::State& state)
{
    const std::u16string& page = Page(state.range(0));
    for (auto _ : state) {
        std::vector<SiteHit> hits;
        ReadResultPage(page.data(), page.size(), 2048, {}, &hits);
        if (hits.size() != static_cast<size_t>(state.range(0)))
            state.SkipWithError("wrong number of hits");
        benchmark::DoNotOptimize(hits.data());
    }
    state.SetBytesProcessed(state.iterations() * page.size() * sizeof(char16_t));
}
BENCHMARK(ReadPage)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The peer: the page in memory as the reader gets it (16-bit units), the
// marker in the same form.
void MemmemMarker(benchmark::State& state)
{
    const std::u16string& page = Page(state.range(0));
    const std::u16string marker = u".php\">";
    const char* hay = reinterpret_cast<const char*>(page.data());
    size_t hayLength = page.size() * sizeof(char16_t);
    size_t needleLength = marker.size() * sizeof(char16_t);
    for (auto _ : state) {
        size_t count = 0;
        const char* p = hay;
        const char* end = hay + hayLength;
        while (const void* hit = memmem(p, end - p, marker.data(), needleLength)) {
            ++count;
            p = static_cast<const char*>(hit) + needleLength;
        }
        if (count != static_cast<size_t>(state.range(0)))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * hayLength);
}
BENCHMARK(MemmemMarker)->Arg(50000)->Unit(benchmark::kMillisecond);

// For reference: the same count over the page's bytes as the site sent them.
void MemmemMarkerBytes(benchmark::State& state)
{
    const std::u16string& wide = Page(state.range(0));
    std::string page(wide.begin(), wide.end());
    for (auto _ : state) {
        size_t count = 0;
        const char* p = page.data();
        const char* end = p + page.size();
        while (const void* hit = memmem(p, end - p, ".php\">", 6)) {
            ++count;
            p = static_cast<const char*>(hit) + 6;
        }
        if (count != static_cast<size_t>(state.range(0)))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(MemmemMarkerBytes)->Arg(50000)->Unit(benchmark::kMillisecond);

// Keeps the mean time of each run, then prints the ratios of the goals.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        double small = m_times["ReadPage/5000"], large = m_times["ReadPage/50000"];
        double peer = m_times["MemmemMarker/50000"], bytes = m_times["MemmemMarkerBytes/50000"];
        if (small <= 0 || large <= 0 || peer <= 0) {
            printf("ratios: missing runs\n");
            m_ok = false;
            return;
        }
        double linear = large / small, vsPeer = large / peer;
        printf("\nReadPage/50000 : ReadPage/5000        = %6.2f  (goal <= 12)  %s\n", linear,
               linear <= 12 ? "met" : "MISSED");
        printf("ReadPage/50000 : MemmemMarker/50000   = %6.2f  (goal <= 20)  %s\n", vsPeer,
               vsPeer <= 20 ? "met" : "MISSED");
        if (bytes > 0)
            printf("ReadPage/50000 : MemmemMarkerBytes    = %6.2f  (for reference, 8-bit page)\n", large / bytes);
        m_ok = linear <= 12 && vsPeer <= 20;
    }
    bool Ok() const { return m_ok; }

private:
    std::map<std::string, double> m_times;
    bool m_ok = true;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Ok() ? 0 : 1;
}
