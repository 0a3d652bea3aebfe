// MusicBrainz requests stay at least a second apart, as the service's own
// log shows: searches in a row, and searches from several threads at once.

#include "plugin_host/HostFetch.h"
#include "plugin_host/ProgressReport.h"
#include "plugins/musicbrainz/MusicBrainzSearch.h"
#include "tests/unit/sources/SourcesLoopback.h"

#include <algorithm>
#include <thread>

using namespace std::chrono;

namespace {

// The gaps are read at the server: under ThreadSanitizer its handling is slow
// and uneven enough to shrink a gap the plug-in kept. The normal and ASan runs
// measure them.
#if defined(__SANITIZE_THREAD__)
#define SKIP_WHEN_TIMING_IS_DISTORTED() GTEST_SKIP() << "server-side timing under ThreadSanitizer"
#else
#define SKIP_WHEN_TIMING_IS_DISTORTED() (void)0
#endif

void ExpectSpacedBySecond(std::vector<SeenRequest> seen, size_t count)
{
    ASSERT_EQ(seen.size(), count);
    std::sort(seen.begin(), seen.end(), [](const SeenRequest& a, const SeenRequest& b) { return a.at < b.at; });
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(duration_cast<milliseconds>(seen[i].at - seen[i - 1].at).count(), 1000) << "request " << i;
}

TEST_F(SourcesLoopback, SearchesInARowAreASecondApart)
{
    SKIP_WHEN_TIMING_IS_DISTORTED();
    ServeListings();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO).size(), 3u);
    ExpectSpacedBySecond(fake.Seen("/ws/2/"), 3);
    // The listings are not held back: five releases each time.
    EXPECT_EQ(fake.Seen("/caa/").size(), 15u);
}

TEST_F(SourcesLoopback, SearchesFromSeveralThreadsAreASecondApart)
{
    SKIP_WHEN_TIMING_IS_DISTORTED();
    ServeListings();
    sources::SourceHost host;
    host.Start(HostFetch, ReportProgress);
    std::vector<std::thread> threads;
    std::vector<size_t> found(4);
    for (size_t t = 0; t < found.size(); ++t)
        threads.emplace_back([&, t] { found[t] = musicbrainz::SearchReleases(host, "Quorvex").size(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(found, std::vector<size_t>(4, 3));
    ExpectSpacedBySecond(fake.Seen("/ws/2/"), 4);
}

} // namespace
