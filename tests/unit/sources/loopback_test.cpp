// The MusicBrainz and Wikipedia plug-ins end to end: the built libraries,
// the host's fetch, loopback fakes of the services.

#include "plugins/common/SourceText.h"
#include "plugins/musicbrainz/MusicBrainzSearch.h"
#include "tests/unit/sources/SourcesLoopback.h"

#include <nlohmann/json.hpp>
#include <wx/thread.h>
#include <wx/utils.h>

#include <atomic>
#include <set>

using namespace std::chrono;

namespace {

std::string Path(const char16_t* path)
{
    return sources::Utf16ToUtf8(path);
}

void ExpectEveryRequestNamesTheProgram(const std::vector<SeenRequest>& seen)
{
    ASSERT_FALSE(seen.empty());
    for (const SeenRequest& s : seen)
        EXPECT_EQ(s.userAgent, EXPECTED_USER_AGENT) << s.target;
}

TEST_F(SourcesLoopback, MusicBrainzSearchKeepsReleasesWithCoversInSearchOrder)
{
    fake.SetSearchAnswer(fixtures::ReleaseSearch());
    fake.SetListing(fixtures::kZandrils, Listing(fixtures::FullListing()));
    fake.SetListing(fixtures::kQuorvexLive, Listing(fixtures::FrontOnlyListing()));
    fake.SetListing(fixtures::kNoUsableArt, Listing(fixtures::UnusableListing()));
    // kNoArt has no listing: 404.

    std::vector<FoundHit> hits = Search(musicBrainz, u"  Quorvex: Dawn (live) ", SF_CATEGORY_AUDIO);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].name, u"The Zandrils \u2013 Quorvex Dawn (1999, GB, CD)");
    EXPECT_EQ(hits[0].parts, 255u);
    EXPECT_EQ(hits[1].name,
              u"The Zandrils & Mira Ostveld \u2013 Quorvex Live in Z\u00fcrich (2004, 2\u00d7CD + DVD-Video)");
    EXPECT_EQ(hits[1].parts, SF_PART_FRONT);

    auto searches = fake.Seen("/ws/2/");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].target,
              "/ws/2/release/?query=Quorvex%5C%3A%20Dawn%20%5C%28live%5C%29&fmt=json&limit=25");
    EXPECT_EQ(searches[0].params.find("query")->second, "Quorvex\\: Dawn \\(live\\)");

    std::set<std::string> listed;
    for (const SeenRequest& s : fake.Seen("/caa/"))
        listed.insert(s.target);
    EXPECT_EQ(listed, (std::set<std::string>{std::string("/caa/release/") + fixtures::kZandrils,
                                             std::string("/caa/release/") + fixtures::kQuorvexLive,
                                             std::string("/caa/release/") + fixtures::kNoArt,
                                             std::string("/caa/release/") + fixtures::kNoUsableArt}));
    ExpectEveryRequestNamesTheProgram(fake.Seen());

    // Only music.
    const char16_t* name = nullptr;
    uint32_t parts = 0;
    fake.ClearSeen();
    EXPECT_FALSE(musicBrainz->Find_First(u"Quorvex", SF_CATEGORY_DVD, &name, &parts));
    EXPECT_FALSE(musicBrainz->Find_Next(&name, &parts));
    EXPECT_TRUE(fake.Seen().empty());
    EXPECT_EQ(musicBrainz->Searches_Allowed(), 1u);
    EXPECT_EQ(wikipedia->Searches_Allowed(), 4095u);
    EXPECT_TRUE(musicBrainz->Can_Show_Preview());
    EXPECT_TRUE(wikipedia->Can_Show_Preview());
}

TEST_F(SourcesLoopback, DownloadAndPreviewFollowTheArchiveRedirects)
{
    fake.SetSearchAnswer(fixtures::ReleaseSearch());
    fake.SetListing(fixtures::kZandrils, Listing(fixtures::FullListing()));
    ASSERT_EQ(Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO).size(), 1u);
    fake.ClearSeen();

    const std::string dest = std::string(dir.File("front.jpg").utf8_str());
    const std::u16string dest16(dest.begin(), dest.end());
    ASSERT_TRUE(musicBrainz->Download(0, SF_PART_FRONT, u"Quorvex Dawn", dest16.c_str()));
    EXPECT_TRUE(ReadFile(dest) == FakeServices::ImageBytes("front.jpg"));
    std::vector<std::string> hops;
    for (const SeenRequest& s : fake.Seen())
        hops.push_back(s.path);
    // 307 to an absolute address, then 302 to a relative one.
    EXPECT_EQ(hops, (std::vector<std::string>{"/img/front.jpg", "/r/front.jpg", "/store/front.jpg"}));
    ExpectEveryRequestNamesTheProgram(fake.Seen());

    // Previews: the 500 thumbnail, "large" without it, the image itself without either.
    const struct {
        SfPartMask part;
        const char* served;
    } previews[] = {{SF_PART_FRONT, "front-500.jpg"}, {SF_PART_BACK, "back-500.jpg"}, {SF_PART_INSIDE, "booklet1.jpg"}};
    std::vector<std::string> files;
    for (const auto& p : previews) {
        const std::string path = Path(musicBrainz->Download_Preview(0, p.part, u"Quorvex Dawn"));
        ASSERT_FALSE(path.empty()) << p.served;
        EXPECT_TRUE(ReadFile(path) == FakeServices::ImageBytes(p.served)) << p.served;
        files.push_back(path);
    }
    // Asked again: the same file, nothing fetched.
    fake.ClearSeen();
    EXPECT_EQ(Path(musicBrainz->Download_Preview(0, SF_PART_FRONT, u"Quorvex Dawn")), files[0]);
    EXPECT_TRUE(fake.Seen().empty());

    // Bad arguments.
    EXPECT_FALSE(musicBrainz->Download(1, SF_PART_FRONT, u"x", dest16.c_str()));
    EXPECT_FALSE(musicBrainz->Download(0, SF_PART_FRONT | SF_PART_BACK, u"x", dest16.c_str()));
    EXPECT_EQ(musicBrainz->Download_Preview(0, 0, u"x"), nullptr);
    EXPECT_TRUE(fake.Seen().empty());

    // The next search takes the preview files with the old hits.
    Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO);
    for (const std::string& f : files)
        EXPECT_FALSE(Exists(f)) << f;
}

TEST_F(SourcesLoopback, RedirectLoopAndSixthHopFailAndLeaveNoFile)
{
    fake.SetSearchAnswer(fixtures::ReleaseSearch());
    fake.SetListing(fixtures::kZandrils, Listing(R"({"images": [
        {"front": true, "back": false, "types": ["Front"], "image": "{IMG}/loop/a", "thumbnails": {}},
        {"front": false, "back": true, "types": ["Back"], "image": "{IMG}/hop/6", "thumbnails": {"500": "{IMG}/hop/6"}},
        {"front": false, "back": false, "types": ["Medium"], "image": "{IMG}/hop/5", "thumbnails": {}},
        {"front": false, "back": false, "types": ["Tray"], "image": "ftp://127.0.0.1/tray.jpg", "thumbnails": {}},
        {"front": false, "back": false, "types": ["Booklet"], "image": "{IMG}/gone", "thumbnails": {}}
      ], "release": "https://musicbrainz.org/release/x"})"));
    ASSERT_EQ(Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO).size(), 1u);

    const struct {
        SfPartMask part;
        bool saved;
        std::vector<std::string> asked;
    } cases[] = {
        {SF_PART_FRONT, false, {"/loop/a", "/loop/b"}},
        {SF_PART_BACK, false, {"/hop/6", "/hop/5", "/hop/4", "/hop/3", "/hop/2", "/hop/1"}},
        {SF_PART_CD1, true, {"/hop/5", "/hop/4", "/hop/3", "/hop/2", "/hop/1", "/hop/0"}},
        {SF_PART_INLAY, false, {}},
        {SF_PART_INSIDE, false, {"/gone"}},
    };
    for (const auto& c : cases) {
        fake.ClearSeen();
        const std::string dest = std::string(dir.File(wxString::Format("part%u.jpg", c.part)).utf8_str());
        const std::u16string dest16(dest.begin(), dest.end());
        EXPECT_EQ(musicBrainz->Download(0, c.part, u"Quorvex Dawn", dest16.c_str()) != 0, c.saved) << c.part;
        EXPECT_EQ(Exists(dest), c.saved) << c.part;
        std::vector<std::string> asked;
        for (const SeenRequest& s : fake.Seen())
            asked.push_back(s.path);
        EXPECT_EQ(asked, c.asked) << c.part;
    }
    // A preview that cannot be had is an empty path, and no file is kept.
    const char16_t* preview = musicBrainz->Download_Preview(0, SF_PART_BACK, u"Quorvex Dawn");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(*preview, 0);
}

TEST(MusicBrainzRetryWait, RetryAfterSecondsUpToFive)
{
    EXPECT_EQ(musicbrainz::RetryWait("0"), milliseconds(0));
    EXPECT_EQ(musicbrainz::RetryWait("2"), milliseconds(2000));
    EXPECT_EQ(musicbrainz::RetryWait("3600"), milliseconds(5000));
    EXPECT_EQ(musicbrainz::RetryWait("99999999999999999999"), milliseconds(5000));
    EXPECT_EQ(musicbrainz::RetryWait("Wed, 21 Oct 2026 07:28:00 GMT"), milliseconds(5000));
}

TEST_F(SourcesLoopback, BusyServiceIsAskedOnceMoreAfterRetryAfter)
{
    fake.SetSearchAnswer(fixtures::ReleaseSearch());
    fake.SetListing(fixtures::kZandrils, Listing(fixtures::FullListing()));
    fake.SetBusy(1, "2");
    EXPECT_EQ(Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO).size(), 1u);
    auto searches = fake.Seen("/ws/2/");
    ASSERT_EQ(searches.size(), 2u);
    const auto apart = duration_cast<milliseconds>(searches[1].at - searches[0].at).count();
    EXPECT_GE(apart, 2000);
    EXPECT_LT(apart, 4000);
}

// Answers after which a search has no hits, and never a crash.
TEST_F(SourcesLoopback, MusicBrainzAnswersThatGiveNoHits)
{
    const std::string search = fixtures::ReleaseSearch();
    const std::string listing = Listing(fixtures::FullListing());
    const struct {
        const char* what;
        std::string search, listing;
        int busy;
        const char* retryAfter;
        size_t searchRequests;
    } cases[] = {
        {"html error page", fixtures::HtmlErrorPage(), listing, 0, "", 1},
        {"malformed search", "{\"releases\": [{\"id\": ", listing, 0, "", 1},
        {"cut-off search", search.substr(0, search.size() * 2 / 3), listing, 0, "", 1},
        {"every listing 404", search, "", 0, "", 1},
        {"cut-off listing", search, listing.substr(0, listing.size() / 2), 0, "", 1},
        {"busy twice", search, listing, 2, "1", 2},
        {"busy without Retry-After", search, listing, 1, "", 1},
    };
    for (const auto& c : cases) {
        fake.SetSearchAnswer(c.search);
        fake.SetBusy(c.busy, c.retryAfter);
        if (!c.listing.empty())
            fake.SetListing(fixtures::kZandrils, c.listing);
        else
            fake.SetListing(fixtures::kZandrils, "");   // an empty 200 is no listing either
        fake.ClearSeen();
        const char16_t* name = u"untouched";
        uint32_t parts = 99;
        EXPECT_FALSE(musicBrainz->Find_First(u"Quorvex", SF_CATEGORY_AUDIO, &name, &parts)) << c.what;
        EXPECT_EQ(name, nullptr) << c.what;
        EXPECT_EQ(parts, 0u) << c.what;
        EXPECT_FALSE(musicBrainz->Find_Next(&name, &parts)) << c.what;
        EXPECT_EQ(fake.Seen("/ws/2/").size(), c.searchRequests) << c.what;
    }
}

TEST_F(SourcesLoopback, WikipediaSearchReadsBothAnswerForms)
{
    for (const std::string& answer : {fixtures::WikiAnswerV2(), fixtures::WikiAnswerV1()}) {
        fake.SetWikiAnswer(Listing(answer));
        fake.ClearSeen();
        std::vector<FoundHit> hits = Search(wikipedia, u"starfall", SF_CATEGORY_XBOX);
        ASSERT_EQ(hits.size(), 3u);
        EXPECT_EQ(hits[0].name, u"Starfall");
        EXPECT_EQ(hits[1].name, u"Starfall Rally (2003 video game)");
        EXPECT_EQ(hits[2].name, u"Starfall: D\u00e4mmerung");
        for (const FoundHit& h : hits)
            EXPECT_EQ(h.parts, SF_PART_FRONT);
        auto seen = fake.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].target,
                  "/w/api.php?action=query&format=json&formatversion=2&generator=search"
                  "&gsrsearch=starfall%20Xbox%20hastemplate%3A%22Infobox%20video%20game%22"
                  "&gsrnamespace=0&gsrlimit=20&prop=pageimages&piprop=original%7Cthumbnail&pithumbsize=500"
                  "&pilicense=any&pilimit=20");

        const std::string dest = std::string(dir.File("starfall.jpg").utf8_str());
        const std::u16string dest16(dest.begin(), dest.end());
        ASSERT_TRUE(wikipedia->Download(0, SF_PART_FRONT, u"Starfall", dest16.c_str()));
        EXPECT_TRUE(ReadFile(dest) == FakeServices::ImageBytes("starfall.jpg"));
        const std::string preview = Path(wikipedia->Download_Preview(0, SF_PART_FRONT, u"Starfall"));
        EXPECT_TRUE(ReadFile(preview) == FakeServices::ImageBytes("starfall-500.jpg"));
        EXPECT_FALSE(wikipedia->Download(0, SF_PART_BACK, u"Starfall", dest16.c_str()));
        ExpectEveryRequestNamesTheProgram(fake.Seen());
    }
}

TEST_F(SourcesLoopback, WikipediaQueryPerCategory)
{
    const struct {
        uint32_t category;
        const char* search;
    } cases[] = {
        {SF_CATEGORY_AUDIO, "quorvex hastemplate:\"Infobox album\""},
        {SF_CATEGORY_CDI, "quorvex CD-i hastemplate:\"Infobox video game\""},
        {SF_CATEGORY_DREAMCAST, "quorvex Dreamcast hastemplate:\"Infobox video game\""},
        {SF_CATEGORY_DVD, "quorvex hastemplate:\"Infobox film\""},
        {SF_CATEGORY_GAMECUBE, "quorvex GameCube hastemplate:\"Infobox video game\""},
        {SF_CATEGORY_GAMEBOY, "quorvex Game Boy hastemplate:\"Infobox video game\""},
        {SF_CATEGORY_PC, "quorvex PC hastemplate:\"Infobox video game\""},
        {SF_CATEGORY_PSX, "quorvex PlayStation hastemplate:\"Infobox video game\""},
        {SF_CATEGORY_PSX2, "quorvex PlayStation 2 hastemplate:\"Infobox video game\""},
        {SF_CATEGORY_VCD, "quorvex hastemplate:\"Infobox film\""},
        {SF_CATEGORY_VHS, "quorvex hastemplate:\"Infobox film\""},
        {SF_CATEGORY_XBOX, "quorvex Xbox hastemplate:\"Infobox video game\""},
    };
    const char16_t* name = nullptr;
    uint32_t parts = 0;
    for (const auto& c : cases) {
        for (const std::string& answer : {fixtures::WikiAnswerEmpty(), fixtures::HtmlErrorPage()}) {
            fake.SetWikiAnswer(answer);
            fake.ClearSeen();
            EXPECT_FALSE(wikipedia->Find_First(u" quorvex ", c.category, &name, &parts)) << c.search;
            auto seen = fake.Seen();
            ASSERT_EQ(seen.size(), 1u) << c.search;
            EXPECT_EQ(seen[0].params.find("gsrsearch")->second, c.search);
        }
    }
    // Two categories at once are no search.
    fake.ClearSeen();
    EXPECT_FALSE(wikipedia->Find_First(u"quorvex", SF_CATEGORY_DVD | SF_CATEGORY_VHS, &name, &parts));
    EXPECT_FALSE(wikipedia->Find_First(u"   ", SF_CATEGORY_DVD, &name, &parts));
    EXPECT_TRUE(fake.Seen().empty());
}

// A search run on a toolkit worker, as the searcher runs it.
class SearchWorker : public wxThread
{
public:
    explicit SearchWorker(PluginFunctions* fn) : wxThread(wxTHREAD_JOINABLE), m_fn(fn) {}
    std::atomic<int> result{-1};

protected:
    ExitCode Entry() override
    {
        const char16_t* name = nullptr;
        uint32_t parts = 0;
        result = m_fn->Find_First(u"Take", SF_CATEGORY_AUDIO, &name, &parts);
        return nullptr;
    }

private:
    PluginFunctions* m_fn;
};

TEST_F(SourcesLoopback, CancelledSearchStartsNoFurtherListing)
{
    nlohmann::json answer = {{"count", 25}, {"offset", 0}, {"releases", nlohmann::json::array()}};
    for (int i = 0; i < 25; ++i) {
        char id[40];
        snprintf(id, sizeof(id), "00000000-0000-4000-8000-%012d", i);
        answer["releases"].push_back({{"id", id}, {"title", "Take " + std::to_string(i)}});
        fake.SetListing(id, Listing(fixtures::FrontOnlyListing()));
    }
    fake.SetSearchAnswer(answer.dump());
    fake.SetDelay(milliseconds(400));

    SearchWorker worker(musicBrainz);
    ASSERT_EQ(worker.Run(), wxTHREAD_NO_ERROR);
    const auto limit = steady_clock::now() + seconds(10);
    while (fake.Seen("/caa/").empty() && steady_clock::now() < limit)
        wxMilliSleep(5);
    ASSERT_FALSE(fake.Seen("/caa/").empty());
    const auto asked = steady_clock::now();
    worker.Delete();   // asks the worker to stop and waits for it
    const auto ended = steady_clock::now();

    EXPECT_EQ(worker.result.load(), 0);
    // The listings under way end; no new one starts.
    EXPECT_LE(fake.Seen("/caa/").size(), musicbrainz::kListingThreads);
    EXPECT_LT(duration_cast<milliseconds>(ended - asked).count(), 1500);
}

} // namespace
