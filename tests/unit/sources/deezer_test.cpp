// The Deezer plug-in: its request and reader on answers in the API's own
// shapes (escaped slashes, error objects in a 200), and the built plug-in
// against a loopback API that is busy or over its quota.

#include "plugin_host/HostFetch.h"
#include "plugin_host/ProgressReport.h"
#include "plugins/deezer/DeezerAnswers.h"
#include "plugins/deezer/DeezerSearch.h"
#include "tests/unit/sources/StoresLoopback.h"

#include <atomic>
#include <thread>

using namespace std::chrono;

namespace {

const std::string kDz = "https://cdn-images.dzcdn.net/";

// A worker's progress report that asks it to stop once g_stop is set.
std::atomic<bool> g_stop{false};
int32_t StopAfterSet(const char16_t*, double, double)
{
    return g_stop ? 1 : 0;
}

std::string Fixture(const std::string& s)
{
    return storefixtures::WithStoreAddresses(s, "", kDz);
}

TEST(DeezerReader, AlbumsWithACoverNamedArtistAndTitle)
{
    std::vector<sources::SourceHit> hits;
    ASSERT_EQ(deezer::ReadAlbumSearch(Fixture(storefixtures::DeezerAlbumAnswer()), &hits), deezer::Answer::Albums);
    const std::string glass = kDz + "images/cover/2e018122cb56986277102d2041a592c8/";
    const std::string caira = kDz + "images/cover/5f3c0a9e8d7b6c5a4f3e2d1c0b9a8f70/";
    const struct {
        std::u16string name;
        std::string image, preview;
    } expected[] = {
        {u"Mirela Costa \u2013 Glass Orchard", glass + "1000x1000-000000-80-0-0.jpg",
         glass + "500x500-000000-80-0-0.jpg"},
        // Raw UTF-8 in both names. The album without a cover (an empty md5)
        // and the one without cover_xl are left out.
        {u"J\u00f6rg \u00d8rsted & Les Pommiers \u2013 \u00c7a ira, Orchard", caira + "1000x1000-000000-80-0-0.jpg",
         caira + "500x500-000000-80-0-0.jpg"},
    };
    ASSERT_EQ(hits.size(), 2u);
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].name, expected[i].name);
        ASSERT_EQ(hits[i].parts, SF_PART_FRONT);
        EXPECT_EQ(hits[i].images.at(SF_PART_FRONT).image, expected[i].image);
        EXPECT_EQ(hits[i].images.at(SF_PART_FRONT).preview, expected[i].preview);
    }
}

TEST(DeezerReader, ErrorObjectsAndOtherShapes)
{
    const struct {
        const char* what;
        std::string body;
        deezer::Answer answer;
        bool keep;
    } cases[] = {
        {"albums", Fixture(storefixtures::DeezerAlbumAnswer()), deezer::Answer::Albums, true},
        {"no albums", R"({"data":[],"total":0})", deezer::Answer::Albums, true},
        {"no data, total or next", "{}", deezer::Answer::Albums, true},
        {"the quota", storefixtures::DeezerQuota(), deezer::Answer::Busy, false},
        {"service busy", storefixtures::DeezerServiceBusy(), deezer::Answer::Busy, false},
        {"no data", storefixtures::DeezerNoData(), deezer::Answer::Refused, false},
        {"wrong parameter", storefixtures::DeezerWrongParameter(), deezer::Answer::Refused, false},
        {"an error without code", storefixtures::DeezerErrorWithoutCode(), deezer::Answer::Refused, false},
        {"an error that is no object", R"({"error":"Quota limit exceeded"})", deezer::Answer::Refused, false},
        {"the code as text", R"({"error":{"message":"Quota limit exceeded","code":"4"}})", deezer::Answer::Refused,
         false},
        {"data not a list", R"({"data":{"title":"x"}})", deezer::Answer::Unreadable, false},
        {"a front server's page", "<html><body><h1>503 Service Unavailable</h1></body></html>",
         deezer::Answer::Unreadable, false},
        {"nothing", "", deezer::Answer::Unreadable, false},
        {"cut off", Fixture(storefixtures::DeezerAlbumAnswer()).substr(0, 300), deezer::Answer::Unreadable, false},
    };
    for (const auto& c : cases) {
        std::vector<sources::SourceHit> hits;
        EXPECT_EQ(deezer::ReadAlbumSearch(c.body, &hits), c.answer) << c.what;
        EXPECT_EQ(deezer::KeepSearchAnswer(c.body), c.keep) << c.what;
        if (c.answer != deezer::Answer::Albums) {
            EXPECT_TRUE(hits.empty()) << c.what;
        }
    }
}

TEST(DeezerReader, ItemsWithoutTitleOrUsableCoverAreLeftOut)
{
    const std::string ok = R"("cover_xl":"https:\/\/h\/images\/cover\/ab\/1000x1000-000000-80-0-0.jpg")";
    const std::string body = R"({"data":[)"
                             R"({"title":"","artist":{"name":"A"},)" + ok + R"(},)"
                             R"({"title":"No Artist",)" + ok + R"(},)"
                             R"({"title":"Empty","artist":{"name":"A"},"cover_xl":""},)"
                             R"({"title":"Not a web address","artist":{"name":"A"},"cover_xl":"file:\/\/\/etc\/passwd"},)"
                             R"({"title":"Number","artist":{"name":"A"},"cover_xl":5},)"
                             R"("not an item",)"
                             R"({"title":"No Preview","artist":{"name":"B"},"cover_big":"",)" + ok + R"(}]})";
    std::vector<sources::SourceHit> hits;
    ASSERT_EQ(deezer::ReadAlbumSearch(body, &hits), deezer::Answer::Albums);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].name, u"No Artist");
    EXPECT_EQ(hits[1].name, u"B \u2013 No Preview");
    // Without cover_big the preview is the large cover.
    EXPECT_EQ(hits[1].images.at(SF_PART_FRONT).preview, "https://h/images/cover/ab/1000x1000-000000-80-0-0.jpg");
}

TEST(DeezerReader, AtMostFiftyHits)
{
    std::string items;
    for (int i = 0; i < 60; ++i)
        items += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i) + R"(,"title":"T)" + std::to_string(i) +
                 R"(","artist":{"name":"A"},"cover_xl":"https:\/\/h\/images\/cover\/ab\/1000x1000-000000-80-0-0.jpg"})";
    std::vector<sources::SourceHit> hits;
    ASSERT_EQ(deezer::ReadAlbumSearch(R"({"data":[)" + items + "]}", &hits), deezer::Answer::Albums);
    ASSERT_EQ(hits.size(), deezer::kMaxHits);
    EXPECT_EQ(hits.back().name, u"A \u2013 T49");
}

TEST(DeezerAddresses, SearchAddress)
{
    EXPECT_EQ(deezer::SearchAddress("https://api.deezer.com/", "Ça ira & co"),
              "https://api.deezer.com/search/album?q=%C3%87a%20ira%20%26%20co&limit=50");
    ScopedEnv base("DEEZER_API_URL", "http://127.0.0.1:9/deezer");
    EXPECT_EQ(deezer::ApiBase(), "http://127.0.0.1:9/deezer/");
    ScopedEnv none("DEEZER_API_URL");
    EXPECT_EQ(deezer::ApiBase(), "https://api.deezer.com/");
}

// The plug-in end to end.

using DeezerLoopback = StoresLoopback;

TEST_F(DeezerLoopback, AudioFindsAlbumsAndSavesTheLargeCover)
{
    fake.SetDeezerAlbums(fake.Here(storefixtures::DeezerAlbumAnswer()));
    const std::vector<StoreHit> hits = Search(deezer, u" Glass Orchard ", SF_CATEGORY_AUDIO);
    EXPECT_EQ(hits, (std::vector<StoreHit>{
                        {u"Mirela Costa \u2013 Glass Orchard", SF_PART_FRONT},
                        {u"J\u00f6rg \u00d8rsted & Les Pommiers \u2013 \u00c7a ira, Orchard", SF_PART_FRONT}}));
    const std::vector<StoreRequest> seen = fake.Seen("/deezer/");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/deezer/search/album?q=Glass%20Orchard&limit=50");
    EXPECT_EQ(seen[0].userAgent, EXPECTED_USER_AGENT);

    const std::string glass = "/dz/images/cover/2e018122cb56986277102d2041a592c8/";
    fake.ClearSeen();
    EXPECT_EQ(Download(deezer, 0), FakeStores::ImageBytes(glass + "1000x1000-000000-80-0-0.jpg"));
    EXPECT_EQ(Preview(deezer, 0), FakeStores::ImageBytes(glass + "500x500-000000-80-0-0.jpg"));
    EXPECT_EQ(fake.Seen().size(), 2u);

    // The same search within the day: no request.
    fake.ClearSeen();
    EXPECT_EQ(Search(deezer, u"Glass Orchard", SF_CATEGORY_AUDIO), hits);
    EXPECT_TRUE(fake.Seen().empty());
    EXPECT_EQ(deezer->Searches_Allowed(), SF_CATEGORY_AUDIO);
    EXPECT_TRUE(Search(deezer, u"Glass Orchard", SF_CATEGORY_DVD).empty());
    EXPECT_TRUE(fake.Seen().empty());
}

TEST_F(DeezerLoopback, ABusyApiIsAskedOnceMore)
{
    fake.SetDeezerAlbums(fake.Here(storefixtures::DeezerAlbumAnswer()));
    fake.QueueDeezer(FakeStores::Busy(429, "1"));
    EXPECT_EQ(Search(deezer, u"Glass Orchard", SF_CATEGORY_AUDIO).size(), 2u);
    std::vector<StoreRequest> seen = fake.Seen("/deezer/");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GE(duration_cast<milliseconds>(seen[1].at - seen[0].at).count(), 900);

    // Busy twice: no hits, and the next search asks again.
    fake.ClearSeen();
    fake.QueueDeezer(FakeStores::Busy(503, ""));
    fake.QueueDeezer(FakeStores::Busy(503, ""));
    EXPECT_TRUE(Search(deezer, u"Orchard", SF_CATEGORY_AUDIO).empty());
    EXPECT_EQ(fake.Seen("/deezer/").size(), 2u);
    EXPECT_EQ(Search(deezer, u"Orchard", SF_CATEGORY_AUDIO).size(), 2u);
    EXPECT_EQ(fake.Seen("/deezer/").size(), 3u);
}

TEST_F(DeezerLoopback, TheQuotaInA200IsWaitedOutOnce)
{
    fake.SetDeezerAlbums(fake.Here(storefixtures::DeezerAlbumAnswer()));
    fake.QueueDeezer(FakeStores::DeezerOk(storefixtures::DeezerQuota()));
    EXPECT_EQ(Search(deezer, u"Glass Orchard", SF_CATEGORY_AUDIO).size(), 2u);
    std::vector<StoreRequest> seen = fake.Seen("/deezer/");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GE(duration_cast<milliseconds>(seen[1].at - seen[0].at).count(), 900);
    // The answer after the wait is the one kept.
    fake.ClearSeen();
    EXPECT_EQ(Search(deezer, u"Glass Orchard", SF_CATEGORY_AUDIO).size(), 2u);
    EXPECT_TRUE(fake.Seen().empty());
}

// Error objects are no hits and are not kept: the same search asks again.
TEST_F(DeezerLoopback, ErrorAnswersAreNotKept)
{
    fake.SetDeezerAlbums(fake.Here(storefixtures::DeezerAlbumAnswer()));
    const std::string errors[] = {storefixtures::DeezerNoData(), storefixtures::DeezerWrongParameter(),
                                  storefixtures::DeezerErrorWithoutCode()};
    for (const std::string& e : errors) {
        fake.ClearSeen();
        fake.QueueDeezer(FakeStores::DeezerOk(e));
        EXPECT_TRUE(Search(deezer, u"Orchard", SF_CATEGORY_AUDIO).empty()) << e;
        // Only the quota is asked again at once.
        EXPECT_EQ(fake.Seen("/deezer/").size(), 1u) << e;
    }
    fake.ClearSeen();
    EXPECT_EQ(Search(deezer, u"Orchard", SF_CATEGORY_AUDIO).size(), 2u);
    EXPECT_EQ(fake.Seen("/deezer/").size(), 1u);
}

// The quota wait through the search itself, shortened: over the quota twice
// is no hits after exactly two requests, and a stop ends the wait at once.
TEST_F(DeezerLoopback, TheQuotaTwiceIsNoHitsAndTheWaitEndsWithAStop)
{
    sources::SourceHost host;
    host.Start(HostFetch, ReportProgress);
    fake.SetDeezerAlbums(fake.Here(storefixtures::DeezerAlbumAnswer()));
    fake.QueueDeezer(FakeStores::DeezerOk(storefixtures::DeezerQuota()));
    fake.QueueDeezer(FakeStores::DeezerOk(storefixtures::DeezerServiceBusy()));
    EXPECT_TRUE(deezer::SearchAlbums(host, "Orchard", milliseconds(200)).empty());
    EXPECT_EQ(fake.Seen("/deezer/").size(), 2u);

    fake.ClearSeen();
    fake.QueueDeezer(FakeStores::DeezerOk(storefixtures::DeezerQuota()));
    sources::SourceHost stopping;
    stopping.Start(HostFetch, StopAfterSet);
    std::thread stopper([&] {
        while (fake.Seen("/deezer/").empty())
            std::this_thread::sleep_for(milliseconds(10));
        g_stop = true;
    });
    const auto start = steady_clock::now();
    EXPECT_TRUE(deezer::SearchAlbums(stopping, "Orchard", seconds(30)).empty());
    stopper.join();
    EXPECT_LT(steady_clock::now() - start, seconds(5));
    EXPECT_EQ(fake.Seen("/deezer/").size(), 1u);
}

// The cover's size is in its address: nothing is fetched to tell it.
TEST_F(DeezerLoopback, TheCoverSizeIsTheOneItsAddressNames)
{
    fake.SetDeezerAlbums(fake.Here(storefixtures::DeezerAlbumAnswer()));
    ASSERT_EQ(Search(deezer, u"Glass Orchard", SF_CATEGORY_AUDIO).size(), 2u);
    fake.ClearSeen();
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(SizeOf(deezer, i, SF_PART_FRONT, false), (HitSize{true, 1000, 1000, 0, u"jpg"})) << i;
        EXPECT_EQ(SizeOf(deezer, i, SF_PART_FRONT, true), (HitSize{true, 1000, 1000, 0, u"jpg"})) << i;
    }
    EXPECT_EQ(SizeOf(deezer, 2, SF_PART_FRONT, false), (HitSize{false, 7, 7, 7, u"mark"}));
    EXPECT_TRUE(fake.Seen().empty());
}

TEST(DeezerReader, TheSizeIsReadFromTheLastSegmentOnly)
{
    const std::string album = storefixtures::WithStoreAddresses(storefixtures::DeezerAlbumAnswer(),
                                                                "https://art.example/", "https://dz.example/");
    const std::string named = "1000x1000-000000-80-0-0.jpg";
    const struct {
        std::string segment;
        uint32_t width, height;
    } cases[] = {{"1200x1100-000000-80-0-0.jpg", 1200, 1100},
                 {"640x480.jpg", 640, 480},
                 {"cover.jpg", 0, 0},
                 {"1000x.jpg", 0, 0},
                 {"0x1000-0.jpg", 0, 0},
                 {"99999999x1-0.jpg", 0, 0},
                 {"1000x1000bb.jpg", 0, 0}};
    for (const auto& c : cases) {
        std::string answer = album;
        for (std::size_t at = answer.find(named); at != std::string::npos; at = answer.find(named, at))
            answer.replace(at, named.size(), c.segment);
        std::vector<sources::SourceHit> hits;
        ASSERT_EQ(deezer::ReadAlbumSearch(answer, &hits), deezer::Answer::Albums) << c.segment;
        ASSERT_FALSE(hits.empty()) << c.segment;
        const sources::PictureSize& size = hits[0].images.at(SF_PART_FRONT).size;
        EXPECT_EQ(size.width, c.width) << c.segment;
        EXPECT_EQ(size.height, c.height) << c.segment;
    }
}

} // namespace
