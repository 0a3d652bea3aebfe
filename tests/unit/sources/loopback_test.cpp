// The MusicBrainz and Wikipedia plug-ins end to end: the built libraries,
// the host's fetch, loopback fakes that answer as the services really do
// (the archive's listing behind a 307 and a 302, busy answers, a listing
// that never comes).

#include "plugin_host/CoverFileName.h"
#include "plugin_host/HostFetch.h"
#include "plugin_host/ProgressReport.h"
#include "plugins/common/SourceHost.h"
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

const std::string kZandrils = fixtures::kZandrils;
const std::string kStorage = "/ia801507/30/items/";

// Converts a UTF-16 path that a plug-in returns into UTF-8, so that it can be compared with the
// test's own paths and opened as a file.
std::string Path(const char16_t* path)
{
    return sources::Utf16ToUtf8(path);
}

// Widens each byte into one char16_t without decoding it, so the temporary paths given to the
// plug-ins must be plain ASCII for the two forms to name the same file.
std::u16string Path16(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}

// Checks that every request the fake saw carried the program's User-Agent. The assertion on an
// empty list means a test that made no requests cannot pass this check by default.
void ExpectEveryRequestNamesTheProgram(const std::vector<SeenRequest>& seen)
{
    ASSERT_FALSE(seen.empty());
    for (const SeenRequest& s : seen)
        EXPECT_EQ(s.userAgent, EXPECTED_USER_AGENT) << s.target;
}

std::vector<std::string> Paths(const std::vector<SeenRequest>& seen)
{
    std::vector<std::string> paths;
    for (const SeenRequest& s : seen)
        paths.push_back(s.path);
    return paths;
}

// One search for audio asks the search service once, then asks the archive for the listing of each
// release it finds; hits come only from releases that have usable art.
TEST_F(SourcesLoopback, MusicBrainzFindsReleasesThroughTheArchivesRedirects)
{
    ServeListings();   // kNoArt has no listing: 404

    std::vector<FoundHit> hits = Search(musicBrainz, u"  Quorvex: Dawn (live) ", SF_CATEGORY_AUDIO);
    // Five releases are asked for listings, but only three become hits: kNoArt has no listing and
    // kNoUsableArt has none that qualifies.
    ASSERT_EQ(hits.size(), 3u);
    // Two releases that would read the same are told apart by their labels.
    EXPECT_EQ(hits[0].name, u"The Zandrils \u2013 Quorvex Dawn (1999, GB, 2\u00d7CD, Brindle Records ZAN 001)");
    // The first release's listing yields six parts, so its hit carries six bits; the other two
    // hits carry fewer because their listings hold fewer usable kinds.
    EXPECT_EQ(hits[0].parts, SF_PART_FRONT | SF_PART_BACK | SF_PART_CD1 | SF_PART_CD2 | SF_PART_INSIDE |
                                 SF_PART_INLAY);
    EXPECT_EQ(hits[1].name,
              u"The Zandrils \u2013 Quorvex Dawn (1999, GB, 2\u00d7CD, Kestrel Music KES 7 / Brindle Records)");
    EXPECT_EQ(hits[1].parts, SF_PART_FRONT | SF_PART_CD1 | SF_PART_INSIDE);
    EXPECT_EQ(hits[2].name,
              u"The Zandrils & Mira Ostveld \u2013 Quorvex Live in Z\u00fcrich (2004, 2\u00d7CD + DVD-Video)");
    EXPECT_EQ(hits[2].parts, SF_PART_FRONT);

    auto searches = fake.Seen("/ws/2/");
    ASSERT_EQ(searches.size(), 1u);
    // The term is trimmed and its colon and parentheses are escaped with backslashes for the query
    // syntax, then percent-encoded: backslash becomes %5C, colon %3A, space %20.
    EXPECT_EQ(searches[0].target,
              "/ws/2/release/?query=Quorvex%5C%3A%20Dawn%20%5C%28live%5C%29&fmt=json&limit=25");
    // The parsed parameter shows the same query after percent-decoding, with the backslash escapes
    // kept.
    EXPECT_EQ(searches[0].params.find("query")->second, "Quorvex\\: Dawn \\(live\\)");

    // Each listing: the archive, archive.org, its storage.
    const std::string mbid = kZandrils;
    // Gathers, in order, every request that names the first release's id, which gives the three
    // hops to its listing: the archive path, its 307 target under /archive/download/, and the 302
    // target in storage.
    std::vector<std::string> chain;
    for (const SeenRequest& s : fake.Seen())
        if (s.path.find(mbid) != std::string::npos)
            chain.push_back(s.path);
    EXPECT_EQ(chain, (std::vector<std::string>{"/caa/release/" + mbid, "/archive/download/mbid-" + mbid + "/index.json",
                                               kStorage + "mbid-" + mbid + "/index.json"}));
    std::set<std::string> asked;
    // "/caa/release/" is 13 characters long, so substr(13) leaves only the release id each listing
    // request named.
    for (const SeenRequest& s : fake.Seen("/caa/"))
        asked.insert(s.path.substr(13));
    EXPECT_EQ(asked, (std::set<std::string>{fixtures::kZandrils, fixtures::kZandrilsKestrel, fixtures::kQuorvexLive,
                                            fixtures::kNoArt, fixtures::kNoUsableArt}));
    ExpectEveryRequestNamesTheProgram(fake.Seen());

    // Only music.
    const char16_t* name = nullptr;
    uint32_t parts = 0;
    // Earlier traffic is cleared so that the empty check below covers only the out-of-category
    // search.
    fake.ClearSeen();
    // A DVD search is refused before any request is made; Find_Next after a failed Find_First also
    // finds nothing.
    EXPECT_FALSE(musicBrainz->Find_First(u"Quorvex", SF_CATEGORY_DVD, &name, &parts));
    EXPECT_FALSE(musicBrainz->Find_Next(&name, &parts));
    EXPECT_TRUE(fake.Seen().empty());
    // The two plug-ins report different masks of allowed search categories; only the values are
    // pinned here.
    EXPECT_EQ(musicBrainz->Searches_Allowed(), 1u);
    EXPECT_EQ(wikipedia->Searches_Allowed(), 4095u);
    EXPECT_TRUE(musicBrainz->Can_Show_Preview());
    EXPECT_TRUE(wikipedia->Can_Show_Preview());
}

// Every download goes through the same three hops as the listing did, and previews are cached as
// files that are kept until the next search.
TEST_F(SourcesLoopback, DownloadsAndPreviewsFollowTheArchiveRedirects)
{
    ServeListings();
    ASSERT_EQ(Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO).size(), 3u);
    const std::string z = "mbid-" + kZandrils;
    const std::string live = std::string("mbid-") + fixtures::kQuorvexLive;

    // The picture saved: the original when it is a JPEG, else the largest
    // thumbnail, which is one.
    const struct {
        uint32_t hit;
        SfPartMask part;
        std::string file;
    } downloads[] = {
        {0, SF_PART_FRONT, z + "-1001.jpg"},
        {0, SF_PART_BACK, z + "-1002_thumb1200.jpg"},   // a PNG original
        {0, SF_PART_CD1, z + "-1005.jpg"},              // "CD1", listed after "Disc 2"
        {0, SF_PART_CD2, z + "-1003.jpg"},
        {0, SF_PART_INSIDE, z + "-1007.jpg"},           // not the page that is the front
        {1, SF_PART_INSIDE, std::string("mbid-") + fixtures::kZandrilsKestrel + "-2002_thumb1200.jpg"},   // a PDF
        {2, SF_PART_FRONT, live + "-3001_thumb500.jpg"},   // a PNG with only small and large
    };
    for (const auto& d : downloads) {
        fake.ClearSeen();
        // The same destination is reused for each case; the byte comparison after each download
        // shows that the file was rewritten with the new picture.
        const std::string dest = std::string(dir.File("part.jpg").utf8_str());
        ASSERT_TRUE(musicBrainz->Download(d.hit, d.part, u"Quorvex Dawn", Path16(dest).c_str())) << d.file;
        EXPECT_TRUE(ReadFileBytes(dest) == FakeServices::ImageBytes(d.file)) << d.file;
        // Named by what it holds: every one of them a JPEG.
        EXPECT_EQ(SavedCoverPath("Quorvex-back.jpg", wxString::FromUTF8(dest.c_str())), "Quorvex-back.jpg");
        const std::vector<std::string> hops = Paths(fake.Seen());
        ASSERT_EQ(hops.size(), 3u) << d.file;
        EXPECT_EQ(hops[1].substr(0, 18), "/archive/download/") << d.file;
        // The first 41 characters of the file name are "mbid-" (5 characters) plus the
        // 36-character release id, which is the item folder in storage, so the last hop must be
        // kStorage + item + "/" + file.
        EXPECT_EQ(hops[2], kStorage + d.file.substr(0, 41) + "/" + d.file);
        ExpectEveryRequestNamesTheProgram(fake.Seen());
    }

    // Previews: the 500 thumbnail, else "large".
    const struct {
        uint32_t hit;
        SfPartMask part;
        std::string served;
    } previews[] = {{0, SF_PART_FRONT, z + "-1001_thumb500.jpg"},
                    {0, SF_PART_INLAY, z + "-1008_thumb500.jpg"},
                    {2, SF_PART_FRONT, live + "-3001_thumb500.jpg"}};
    std::vector<std::string> files;
    for (const auto& p : previews) {
        // Download_Preview returns the path of a local file it wrote; an empty path would mean no
        // preview, so the bytes are read only after that check.
        const std::string path = Path(musicBrainz->Download_Preview(p.hit, p.part, u"Quorvex Dawn"));
        ASSERT_FALSE(path.empty()) << p.served;
        EXPECT_TRUE(ReadFileBytes(path) == FakeServices::ImageBytes(p.served)) << p.served;
        files.push_back(path);
    }
    // Asked again: the same file, nothing fetched.
    fake.ClearSeen();
    // The preview file is reused: the same path comes back and the fake sees no request.
    EXPECT_EQ(Path(musicBrainz->Download_Preview(0, SF_PART_FRONT, u"Quorvex Dawn")), files[0]);
    EXPECT_TRUE(fake.Seen().empty());

    // Bad arguments.
    const std::u16string dest16 = Path16(std::string(dir.File("x.jpg").utf8_str()));
    // Hit 3 is past the three hits (0 to 2); two parts at once are refused; hit 2 has only the
    // front; part 0 asks for no preview. None of these may reach the network.
    EXPECT_FALSE(musicBrainz->Download(3, SF_PART_FRONT, u"x", dest16.c_str()));
    EXPECT_FALSE(musicBrainz->Download(0, SF_PART_FRONT | SF_PART_BACK, u"x", dest16.c_str()));
    EXPECT_FALSE(musicBrainz->Download(2, SF_PART_BACK, u"x", dest16.c_str()));
    EXPECT_EQ(musicBrainz->Download_Preview(0, 0, u"x"), nullptr);
    EXPECT_TRUE(fake.Seen().empty());

    // The next search takes the preview files with the old hits.
    Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO);
    for (const std::string& f : files)
        EXPECT_FALSE(Exists(f)) << f;
}

// Old listings name every original ".jpg": what arrives decides. A PDF
// gives way to the largest thumbnail, or to nothing when there is none.
TEST_F(SourcesLoopback, AnOriginalThatIsNoPictureGivesWayToItsThumbnail)
{
    // The 2012-style listing names every original with ".jpg". SetStoredSuffix makes storage serve
    // 6001 and 6002 as PDFs, so only the fetched bytes show what each file really is.
    fake.SetSearchAnswer(fixtures::ReleaseSearch());
    fake.SetListing(kZandrils, Here(fixtures::ListingOf2012()));
    fake.SetStoredSuffix("6001", "pdf");
    fake.SetStoredSuffix("6002", "pdf");
    ASSERT_EQ(Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO).size(), 1u);
    const std::string z = "mbid-" + kZandrils;
    const struct {
        SfPartMask part;
        const char* saved;   // "" for none
        std::vector<std::string> files;
    } cases[] = {
        {SF_PART_FRONT, "-6000.jpg", {"-6000.jpg"}},
        {SF_PART_INSIDE, "-6001_thumb500.jpg", {"-6001.pdf", "-6001_thumb500.jpg"}},
        {SF_PART_BACK, "", {"-6002.pdf"}},
    };
    for (const auto& c : cases) {
        fake.ClearSeen();
        const std::string dest = std::string(dir.File("part.jpg").utf8_str());
        // Download returns an int; it is turned into a bool so it can be compared with whether the
        // case expects a file.
        const bool saved = musicBrainz->Download(0, c.part, u"Quorvex Dawn", Path16(dest).c_str()) != 0;
        EXPECT_EQ(saved, *c.saved != 0) << c.part;
        // An empty "saved" string marks the case where no file may be left at the destination.
        if (*c.saved)
            EXPECT_TRUE(ReadFileBytes(dest) == FakeServices::ImageBytes(z + c.saved)) << c.part;
        else
            EXPECT_FALSE(Exists(dest)) << c.part;
        std::vector<std::string> stored;
        // Keeps the part of each storage path after the item prefix, for example "-6001.pdf" and
        // then "-6001_thumb500.jpg", so the order of the fetches is checked as well as the result.
        for (const SeenRequest& s : fake.Seen(kStorage))
            stored.push_back(s.path.substr(s.path.rfind(z) + z.size()));
        EXPECT_EQ(stored, c.files) << c.part;
    }
}

// Each listed image sends the download into a different redirect pattern on the fake. The expected
// paths show that a loop, more than five redirects, a scheme other than HTTP and an error answer
// all end without a file.
TEST_F(SourcesLoopback, RedirectLoopAndSixthHopAreNoAnswer)
{
    const std::string base = fake.Base();
    fake.SetSearchAnswer(fixtures::ReleaseSearch());
    // The listing points at the fake's own base URL, so the redirect endpoints /loop, /hop and
    // /gone are served locally; the "tray" entry uses an ftp URL.
    fake.SetListing(kZandrils, R"({"images": [
        {"front": true, "back": false, "types": ["Front"], "image": ")" + base + R"(/loop/a", "thumbnails": {}},
        {"front": false, "back": true, "types": ["Back"], "image": ")" + base + R"(/hop/6", "thumbnails": {}},
        {"front": false, "back": false, "types": ["Medium"], "image": ")" + base + R"(/hop/5", "thumbnails": {}},
        {"front": false, "back": false, "types": ["Tray"], "image": "ftp://127.0.0.1/tray.jpg", "thumbnails": {}},
        {"front": false, "back": false, "types": ["Booklet"], "image": ")" + base + R"(/gone", "thumbnails": {}}
      ], "release": "https://musicbrainz.org/release/x"})");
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
        {SF_PART_INSIDE, false, {"/gone"}},   // a Location on an error answer is not followed
    };
    for (const auto& c : cases) {
        fake.ClearSeen();
        // Each case writes to its own file, named with the part's value, so one case's file cannot
        // satisfy another case's Exists check.
        const std::string dest = std::string(dir.File(wxString::Format("part%u.jpg", c.part)).utf8_str());
        EXPECT_EQ(musicBrainz->Download(0, c.part, u"Quorvex Dawn", Path16(dest).c_str()) != 0, c.saved) << c.part;
        EXPECT_EQ(Exists(dest), c.saved) << c.part;
        EXPECT_EQ(Paths(fake.Seen()), c.asked) << c.part;
    }
    // A preview that cannot be had is an empty path, and no file is kept.
    const char16_t* preview = musicBrainz->Download_Preview(0, SF_PART_BACK, u"Quorvex Dawn");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(*preview, 0);

    // A listing or any other answer read through the same rules: the body
    // of the last hop, never a redirect's own "See: ..." body.
    sources::SourceHost host;
    // A host started with the same fetch and progress callbacks the plug-ins receive, so
    // GetFollowingRedirects can be checked directly.
    host.Start(HostFetch, ReportProgress);
    sources::FetchAnswer five = host.GetFollowingRedirects(base + "/hop/5");
    EXPECT_TRUE(five.ok);
    EXPECT_EQ(five.status, 200);
    // Only the first four bytes are compared, because the body held as text ends at the picture's
    // first NUL byte.
    EXPECT_EQ(five.body.compare(0, 4, "\xFF\xD8\xFF\xE0"), 0);   // text stops at the picture's first NUL
    // Each of these paths fails in its own way, and each must give ok == false with an empty body,
    // never the text of a redirect or error page.
    for (const char* none : {"/hop/6", "/loop/a", "/gone"}) {
        sources::FetchAnswer answer = host.GetFollowingRedirects(base + none);
        EXPECT_FALSE(answer.ok) << none;
        EXPECT_TRUE(answer.body.empty()) << none;
    }
}

// RetryWait reads a Retry-After header. A missing header gives 1 s. Whole seconds from 0 to 5 are
// used as given, so "2" gives 2000 ms. Larger, overflowing, negative, empty or date values all
// give the 5 s cap.
TEST(RetryWait, RetryAfterSecondsUpToFiveElseOneSecond)
{
    const struct {
        const char* value;
        bool present;
        int ms;
    } cases[] = {
        {"", false, 1000},   {"0", true, 0},        {"2", true, 2000}, {"3600", true, 5000},
        {"99999999999999999999", true, 5000},     {"Wed, 21 Oct 2026 07:28:00 GMT", true, 5000},
        {"", true, 5000},    {"-1", true, 5000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sources::RetryWait(c.value, c.present), milliseconds(c.ms)) << c.value;
}

// A busy database is asked once more: after its Retry-After, or a second
// when it names none (as its documentation describes the 503).
TEST_F(SourcesLoopback, BusyDatabaseIsAskedOnceMore)
{
    const struct {
        const char* retryAfter;
        int atLeastMs, belowMs;
    } cases[] = {{"2", 2000, 4000}, {"", 1000, 2000}};
    for (const auto& c : cases) {
        ServeListings();
        // SetBusy(1, ...) answers the first search with a busy reply, so the plug-in succeeds only
        // if it asks a second time.
        fake.SetBusy(1, c.retryAfter);
        fake.ClearSeen();
        EXPECT_EQ(Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO).size(), 3u) << c.retryAfter;
        auto searches = fake.Seen("/ws/2/");
        ASSERT_EQ(searches.size(), 2u) << c.retryAfter;
        // The gap between the arrival times of the two search requests is the wait the plug-in
        // actually took.
        const auto apart = duration_cast<milliseconds>(searches[1].at - searches[0].at).count();
        EXPECT_GE(apart, c.atLeastMs) << c.retryAfter;
        EXPECT_LT(milliseconds(apart), Scaled(milliseconds(c.belowMs))) << c.retryAfter;
    }
}

TEST_F(SourcesLoopback, BusyListingIsAskedOnceMore)
{
    ServeListings();
    // The first release is busy once and then answers; the Kestrel one is busy on both tries, so
    // it is dropped after its single retry.
    fake.SetListingBusy(fixtures::kZandrils, 1);
    fake.SetListingBusy(fixtures::kZandrilsKestrel, 2);
    std::vector<FoundHit> hits = Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO);
    // The one busy twice is left out; its namesake needs no label then.
    ASSERT_EQ(hits.size(), 2u);
    // With its namesake dropped, the first release's name loses the label part it needed in the
    // first test.
    EXPECT_EQ(hits[0].name, u"The Zandrils \u2013 Quorvex Dawn (1999, GB, 2\u00d7CD)");
    EXPECT_EQ(fake.Seen(std::string("/caa/release/") + fixtures::kZandrils).size(), 2u);
    EXPECT_EQ(fake.Seen(std::string("/caa/release/") + fixtures::kZandrilsKestrel).size(), 2u);
    EXPECT_EQ(fake.Seen(std::string("/caa/release/") + fixtures::kQuorvexLive).size(), 1u);
}

// Answers after which a search has no hits, and never a crash.
TEST_F(SourcesLoopback, MusicBrainzAnswersThatGiveNoHits)
{
    const std::string search = fixtures::ReleaseSearch();
    const std::string listing = Here(fixtures::ListingOfToday());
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
        {"cut-off listing", search, listing.substr(0, listing.size() / 2), 0, "", 1},
        {"empty listing", search, "", 0, "", 1},
        {"busy twice", search, listing, 2, "1", 2},
        {"busy twice without Retry-After", search, listing, 2, "", 2},
    };
    for (const auto& c : cases) {
        fake.SetSearchAnswer(c.search);
        fake.SetBusy(c.busy, c.retryAfter);
        // Only this release has a listing at all.
        fake.SetListing(fixtures::kZandrils, c.listing);
        fake.ClearSeen();
        // The outputs start with marker values so the checks below show that a failed Find_First
        // writes nullptr and 0 instead of leaving them as they were.
        const char16_t* name = u"untouched";
        uint32_t parts = 99;
        EXPECT_FALSE(musicBrainz->Find_First(u"Quorvex", SF_CATEGORY_AUDIO, &name, &parts)) << c.what;
        EXPECT_EQ(name, nullptr) << c.what;
        EXPECT_EQ(parts, 0u) << c.what;
        EXPECT_FALSE(musicBrainz->Find_Next(&name, &parts)) << c.what;
        // The two busy cases show the search is asked exactly twice; any other failure is asked
        // once.
        EXPECT_EQ(fake.Seen("/ws/2/").size(), c.searchRequests) << c.what;
    }
}

TEST_F(SourcesLoopback, WikipediaSearchReadsBothAnswerForms)
{
    // Both the formatversion=2 and the older answer form must give the same three hits, names and
    // requests.
    for (const std::string& answer : {fixtures::WikiAnswerV2(), fixtures::WikiAnswerV1()}) {
        fake.SetWikiAnswer(Here(answer));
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
        // The category adds the platform name and an infobox template to the search term. The
        // query asks for the original and a 500-pixel thumbnail, and allows up to 20 results.
        EXPECT_EQ(seen[0].target,
                  "/w/api.php?action=query&format=json&formatversion=2&generator=search"
                  "&gsrsearch=starfall%20Xbox%20hastemplate%3A%22Infobox%20video%20game%22"
                  "&gsrnamespace=0&gsrlimit=20&prop=pageimages&piprop=original%7Cthumbnail&pithumbsize=500"
                  "&pilicense=any&pilimit=20");

        // Each saved under the kind of picture it is: a PNG original as
        // .png, an SVG drawing as the PNG the wiki renders of it.
        const struct {
            uint32_t hit;
            const char* served;
            const char* saved;
        } downloads[] = {{0, "Starfall_cover.jpg", "Starfall-front.jpg"},
                         {1, "Starfall_Rally.png", "Starfall-front.png"},
                         {2, "500px-Starfall_D%C3%A4mmerung_logo.svg.png", "Starfall-front.png"}};
        for (const auto& d : downloads) {
            fake.ClearSeen();
            // The temporary name has no useful extension; SavedCoverPath decides the extension
            // from the bytes, giving ".png" for both the PNG original and the PNG rendering of the
            // SVG.
            const std::string dest = std::string(dir.File("download.tmp").utf8_str());
            ASSERT_TRUE(wikipedia->Download(d.hit, SF_PART_FRONT, u"Starfall", Path16(dest).c_str())) << d.served;
            auto asked = fake.Seen();
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].target.substr(asked[0].target.rfind('/') + 1), d.served);
            EXPECT_EQ(SavedCoverPath("Starfall-front.jpg", wxString::FromUTF8(dest.c_str())), d.saved) << d.served;
        }
        const std::string preview = Path(wikipedia->Download_Preview(0, SF_PART_FRONT, u"Starfall"));
        // The preview is the 500-pixel thumbnail, not the original that Download fetched.
        EXPECT_TRUE(ReadFileBytes(preview) == FakeServices::ImageBytes("500px-Starfall_cover.jpg")) << preview;
        const std::u16string dest16 = Path16(std::string(dir.File("x.jpg").utf8_str()));
        // Wikipedia hits carry only the front, so the back is refused.
        EXPECT_FALSE(wikipedia->Download(0, SF_PART_BACK, u"Starfall", dest16.c_str()));
        ExpectEveryRequestNamesTheProgram(fake.Seen());
    }
}

TEST_F(SourcesLoopback, WikipediaQueriesPerCategoryAndPlatformName)
{
    // The infobox clause added to every video-game search; film and album categories use their own
    // template and no platform name.
    const std::string video = " hastemplate:\"Infobox video game\"";
    const struct {
        uint32_t category;
        std::vector<std::string> searches;   // while no article answers
    } cases[] = {
        {SF_CATEGORY_AUDIO, {"quorvex hastemplate:\"Infobox album\""}},
        {SF_CATEGORY_CDI, {"quorvex CD-i" + video, "quorvex CDi" + video}},
        {SF_CATEGORY_DREAMCAST, {"quorvex Dreamcast" + video}},
        {SF_CATEGORY_DVD, {"quorvex hastemplate:\"Infobox film\""}},
        {SF_CATEGORY_GAMECUBE, {"quorvex GameCube" + video}},
        {SF_CATEGORY_GAMEBOY, {"quorvex \"Game Boy\"" + video, "quorvex GBA" + video}},
        {SF_CATEGORY_PC, {"quorvex PC" + video, "quorvex Windows" + video, "quorvex DOS" + video}},
        {SF_CATEGORY_PSX, {"quorvex PlayStation" + video, "quorvex PS1" + video}},
        {SF_CATEGORY_PSX2, {"quorvex \"PlayStation 2\"" + video, "quorvex PS2" + video}},
        {SF_CATEGORY_VCD, {"quorvex hastemplate:\"Infobox film\""}},
        {SF_CATEGORY_VHS, {"quorvex hastemplate:\"Infobox film\""}},
        {SF_CATEGORY_XBOX, {"quorvex Xbox" + video}},
    };
    const char16_t* name = nullptr;
    uint32_t parts = 0;
    for (const auto& c : cases) {
        // Nothing found: each name of the platform in turn. No answer at
        // all: no further question.
        for (const std::string& answer : {fixtures::WikiAnswerEmpty(), fixtures::HtmlErrorPage()}) {
            fake.SetWikiAnswer(answer);
            fake.ClearSeen();
            // Surrounding spaces in the term are trimmed before it becomes "quorvex ..." in each
            // query.
            EXPECT_FALSE(wikipedia->Find_First(u" quorvex ", c.category, &name, &parts)) << c.searches[0];
            std::vector<std::string> asked;
            for (const SeenRequest& s : fake.Seen())
                asked.push_back(s.params.find("gsrsearch")->second);
            const bool answered = answer == fixtures::WikiAnswerEmpty();
            EXPECT_EQ(asked, answered ? c.searches : std::vector<std::string>{c.searches[0]});
        }
    }
    // Two categories at once are no search.
    fake.ClearSeen();
    // A mask of two categories and a term made only of spaces are both refused before any request.
    EXPECT_FALSE(wikipedia->Find_First(u"quorvex", SF_CATEGORY_DVD | SF_CATEGORY_VHS, &name, &parts));
    EXPECT_FALSE(wikipedia->Find_First(u"   ", SF_CATEGORY_DVD, &name, &parts));
    EXPECT_TRUE(fake.Seen().empty());
}

TEST_F(SourcesLoopback, GameFoundUnderItsPlatformsOtherName)
{
    fake.SetWikiAnswer(fixtures::WikiAnswerEmpty());
    // Only the second name, PS2, gets an answer with a hit, so the search needs two requests: the
    // empty "PlayStation 2" one and then PS2.
    fake.SetWikiAnswerFor("neon harbor PS2 hastemplate:\"Infobox video game\"", Here(fixtures::WikiAnswerPs2()));
    std::vector<FoundHit> hits = Search(wikipedia, u"neon harbor", SF_CATEGORY_PSX2);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, u"Neon Harbor (video game)");
    EXPECT_EQ(fake.Seen("/w/").size(), 2u);

    // Found under the usual name, the other is never asked.
    fake.SetWikiAnswerFor("neon harbor \"PlayStation 2\" hastemplate:\"Infobox video game\"",
                          Here(fixtures::WikiAnswerPs2()));
    fake.ClearSeen();
    // Once the usual name answers, the search stops there with one request.
    EXPECT_EQ(Search(wikipedia, u"neon harbor", SF_CATEGORY_PSX2).size(), 1u);
    EXPECT_EQ(fake.Seen("/w/").size(), 1u);
}

// A search run on a toolkit worker, as the searcher runs it.
class SearchWorker : public wxThread
{
public:
    explicit SearchWorker(PluginFunctions* fn) : wxThread(wxTHREAD_JOINABLE), m_fn(fn) {}
    // Holds Find_First's return value; -1 means Entry has not stored a result yet.
    std::atomic<int> result{-1};
    // The searcher's own stop request, beside the toolkit's.
    std::atomic<bool> stop{false};
    // Reports a stop when either this flag is set or the toolkit has been asked to delete the
    // thread.
    bool TestDestroy() override { return stop || wxThread::TestDestroy(); }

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

// Builds a search answer with count releases titled "Take i" and gives each one a listing. With i
// = 7, "%012d" gives the id "00000000-0000-4000-8000-000000000007", which is 36 characters and
// fits the 40-byte buffer.
std::string ManyReleases(FakeServices& fake, int count)
{
    nlohmann::json answer = {{"count", count}, {"offset", 0}, {"releases", nlohmann::json::array()}};
    for (int i = 0; i < count; ++i) {
        char id[40];
        snprintf(id, sizeof(id), "00000000-0000-4000-8000-%012d", i);
        answer["releases"].push_back({{"id", id}, {"title", "Take " + std::to_string(i)}});
        fake.SetListing(id, fake.Here(fixtures::ListingOf2016()));
    }
    return answer.dump();
}

TEST_F(SourcesLoopback, CancelledSearchStartsNoFurtherListing)
{
    fake.SetSearchAnswer(ManyReleases(fake, 25));
    // Each answer is slowed by 400 ms so that the cancel lands while the listings are still being
    // fetched.
    fake.SetDelay(milliseconds(400));

    SearchWorker worker(musicBrainz);
    ASSERT_EQ(worker.Run(), wxTHREAD_NO_ERROR);
    const auto limit = steady_clock::now() + seconds(10);
    // Waits up to 10 s for the first listing request, so the cancel comes after the listings have
    // started.
    while (fake.Seen("/caa/").empty() && steady_clock::now() < limit)
        wxMilliSleep(5);
    ASSERT_FALSE(fake.Seen("/caa/").empty());
    worker.Delete();   // asks the worker to stop and waits for it

    EXPECT_EQ(worker.result.load(), 0);
    // The listings under way end; no new one starts.
    EXPECT_LE(fake.Seen("/caa/").size(), musicbrainz::kListingThreads);
}

// A listing that never comes does not hold a cancel up: the helper's
// request ends with the worker's stop, not with its time-out.
TEST_F(SourcesLoopback, CancelEndsAHangingListingAtOnce)
{
    // A 60 s time-out, so a quick return can only come from the stop and not from the time-out.
    settings.SetSearchTimeOut(60);
    fake.SetSearchAnswer(ManyReleases(fake, 3));
    fake.SetListingHangs("00000000-0000-4000-8000-000000000001");

    SearchWorker worker(musicBrainz);
    ASSERT_EQ(worker.Run(), wxTHREAD_NO_ERROR);
    const auto limit = steady_clock::now() + seconds(10);
    // Waits until the fake is holding the hanging request open and storage has seen at least three
    // requests, so the stop starts with only the hanging one left.
    while ((fake.Holding() == 0 || fake.Seen(kStorage).size() < 3) && steady_clock::now() < limit)
        wxMilliSleep(5);
    ASSERT_EQ(fake.Holding(), 1);
    const auto asked = steady_clock::now();
    // As the searcher stops a worker: asked, announced, then awaited.
    worker.stop = true;
    BeginWorkerStop();
    worker.Wait();
    EndWorkerStop();
    const auto took = duration_cast<milliseconds>(steady_clock::now() - asked).count();

    EXPECT_EQ(worker.result.load(), 0);
    // The worker must end within about 500 ms, scaled for slower runs, which is well below the 60
    // s time-out.
    EXPECT_LT(milliseconds(took), Scaled(milliseconds(500), seconds(60))); // the time-out is 60 s
}

// The wiki's answer gives the size of each picture: nothing is fetched to
// tell it, the drawing's PNG rendering included.
TEST_F(SourcesLoopback, WikipediaSizesComeWithTheAnswer)
{
    fake.SetWikiAnswer(Here(fixtures::WikiAnswerV2()));
    ASSERT_EQ(Search(wikipedia, u"starfall", SF_CATEGORY_XBOX).size(), 3u);
    fake.ClearSeen();
    // Width, height and type come from the wiki's answer; the third, the SVG's PNG rendering, is
    // 500 by 250.
    const HitSize sizes[] = {{true, 1200, 1700, 0, u"jpg"}, {true, 256, 360, 0, u"png"}, {true, 500, 250, 0, u"png"}};
    for (uint32_t i = 0; i < 3; ++i) {
        // With or without fetching allowed, the sizes are the same and no request is made.
        EXPECT_EQ(SizeOf(wikipedia, i, SF_PART_FRONT, false), sizes[i]) << i;
        EXPECT_EQ(SizeOf(wikipedia, i, SF_PART_FRONT, true), sizes[i]) << i;
    }
    EXPECT_TRUE(fake.Seen().empty());
}

// A thumbnail is at most its long side without a request; an original is
// unknown until its first bytes are fetched, once, through the archive's
// redirects as a download goes.
TEST_F(SourcesLoopback, CoverArtSizesAreBoundedByTheThumbnailOrReadOnce)
{
    ServeListings();
    ASSERT_EQ(Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO).size(), 3u);
    fake.ClearSeen();
    // The front original's size is unknown until fetched. The back, whose original is a PNG, is
    // limited by its 1200 thumbnail; the third hit is limited by its 500 thumbnail.
    EXPECT_EQ(SizeOf(musicBrainz, 0, SF_PART_FRONT, false), (HitSize{false, 0, 0, 0, u""}));
    EXPECT_EQ(SizeOf(musicBrainz, 0, SF_PART_BACK, false), (HitSize{true, 0, 0, 1200, u"jpg"}));
    EXPECT_EQ(SizeOf(musicBrainz, 2, SF_PART_FRONT, false), (HitSize{true, 0, 0, 500, u"jpg"}));
    EXPECT_TRUE(fake.Seen().empty());

    const std::string z = "mbid-" + kZandrils;
    const struct {
        uint32_t hit;
        SfPartMask part;
        HitSize size;
        std::string file;
    } fetched[] = {
        {0, SF_PART_FRONT, {true, 1650, 1600, 0, u"jpg"}, z + "-1001.jpg"},
        {0, SF_PART_BACK, {true, 1200, 1163, 0, u"jpg"}, z + "-1002_thumb1200.jpg"},
    };
    for (const auto& f : fetched) {
        fake.ClearSeen();
        EXPECT_EQ(SizeOf(musicBrainz, f.hit, f.part, true), f.size) << f.file;
        const std::vector<SeenRequest> seen = fake.Seen();
        ASSERT_EQ(seen.size(), 3u) << f.file;
        EXPECT_EQ(seen[2].path, kStorage + f.file.substr(0, 41) + "/" + f.file);
        // Each of the three hops asks for only the first 65536 bytes, enough to read the picture's
        // size.
        for (const SeenRequest& s : seen)
            EXPECT_EQ(s.range, "bytes=0-65535") << s.path;
        // Learned once: asked again, with or without fetching, no request.
        fake.ClearSeen();
        EXPECT_EQ(SizeOf(musicBrainz, f.hit, f.part, true), f.size) << f.file;
        EXPECT_EQ(SizeOf(musicBrainz, f.hit, f.part, false), f.size) << f.file;
        EXPECT_TRUE(fake.Seen().empty()) << f.file;
    }

    // Bad arguments: nothing written, nothing fetched.
    fake.ClearSeen();
    // The untouched marker: a call refused for a bad hit, a part the hit lacks, two parts or no
    // part must leave every output as it was and fetch nothing.
    const HitSize untouched{false, 7, 7, 7, u"mark"};
    EXPECT_EQ(SizeOf(musicBrainz, 3, SF_PART_FRONT, true), untouched);
    EXPECT_EQ(SizeOf(musicBrainz, 2, SF_PART_BACK, true), untouched);
    EXPECT_EQ(SizeOf(musicBrainz, 0, SF_PART_FRONT | SF_PART_BACK, true), untouched);
    EXPECT_EQ(SizeOf(musicBrainz, 0, 0, true), untouched);
    uint32_t width = 7, height = 7;
    const char16_t* type = u"mark";
    // A null output pointer is refused with 0, and width, height and type keep their marks.
    EXPECT_EQ(musicBrainz->Get_Hit_Size(0, SF_PART_FRONT, 1, &width, &height, nullptr, &type), 0);
    EXPECT_EQ(musicBrainz->Get_Hit_Size(0, SF_PART_FRONT, 1, &width, &height, &width, nullptr), 0);
    EXPECT_EQ(width, 7u);
    EXPECT_EQ(height, 7u);
    EXPECT_EQ(std::u16string(type), u"mark");
    EXPECT_TRUE(fake.Seen().empty());

    // A new search forgets what was learned with the old hits.
    ASSERT_EQ(Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO).size(), 3u);
    // After a new search the back's learned 1200 by 1163 size is gone, and the thumbnail limit is
    // reported again.
    EXPECT_EQ(SizeOf(musicBrainz, 0, SF_PART_BACK, false), (HitSize{true, 0, 0, 1200, u"jpg"}));
}

// An original that turns out to be no picture: the size is the thumbnail's
// the download saves instead, or none when there is no thumbnail.
TEST_F(SourcesLoopback, AnOriginalThatIsNoPictureHasItsFallbacksSize)
{
    fake.SetSearchAnswer(fixtures::ReleaseSearch());
    fake.SetListing(kZandrils, Here(fixtures::ListingOf2012()));
    fake.SetStoredSuffix("6001", "pdf");
    fake.SetStoredSuffix("6002", "pdf");
    ASSERT_EQ(Search(musicBrainz, u"Quorvex", SF_CATEGORY_AUDIO).size(), 1u);
    const struct {
        SfPartMask part;
        HitSize size;
    } cases[] = {
        {SF_PART_FRONT, {true, 1650, 1600, 0, u"jpg"}},
        {SF_PART_INSIDE, {true, 0, 0, 500, u"jpg"}},
        {SF_PART_BACK, {false, 0, 0, 0, u""}},
    };
    for (const auto& c : cases) {
        // Before any fetch, each original's size is unknown, even for the PDF cases.
        EXPECT_EQ(SizeOf(musicBrainz, 0, c.part, false), (HitSize{false, 0, 0, 0, u""})) << c.part;
        fake.ClearSeen();
        // Each fetch makes one storage request. The PDF with a thumbnail reports that thumbnail's
        // 500 limit; the PDF without one reports no size.
        EXPECT_EQ(SizeOf(musicBrainz, 0, c.part, true), c.size) << c.part;
        EXPECT_EQ(fake.Seen(kStorage).size(), 1u) << c.part;
        fake.ClearSeen();
        // A second ask reuses what was learned, including the case with no size, and makes no
        // request.
        EXPECT_EQ(SizeOf(musicBrainz, 0, c.part, true), c.size) << c.part;
        EXPECT_TRUE(fake.Seen().empty()) << c.part;
    }
}

// Our plug-ins have the optional export; Platterbox, which predates it, is
// loaded without it.
TEST(SourcePluginExports, OursTellSizesAndPlatterboxDoesNot)
{
    TempDir dir;
    const wxString plugins = dir.File("Plugins/");
    ASSERT_TRUE(wxMkdir(plugins));
    const struct {
        const char* library;
        const char* file;
        const char* site;
        bool sizes;
    } loaded[] = {{MUSICBRAINZ_LIBRARY, "MusicBrainz.so", "MusicBrainz", true},
                  {WIKIPEDIA_LIBRARY, "Wikipedia.so", "Wikipedia", true},
                  {LIBRETRO_LIBRARY, "Libretro.so", "Libretro", true},
                  {ITUNES_LIBRARY, "iTunes.so", "iTunes", true},
                  {DEEZER_LIBRARY, "Deezer.so", "Deezer", true},
                  {PLATTERBOX_LIBRARY, "Platterbox.so", "Platterbox", false}};
    // Copies each built library into the Plugins folder under the file name the manager loads.
    for (const auto& l : loaded)
        ASSERT_TRUE(wxCopyFile(l.library, plugins + l.file)) << l.file;
    Settings settings{Settings::Program::Searcher, dir.Path()};
    PluginManager manager(plugins, PluginsEnabledIn(settings));
    for (const auto& l : loaded) {
        PluginFunctions* fn = manager.FindBySite(l.site);
        ASSERT_NE(fn, nullptr) << l.site;
        // Only the last library, which is built without the optional size export, has a null
        // Get_Hit_Size; all the others provide it.
        EXPECT_EQ(fn->Get_Hit_Size != nullptr, l.sizes) << l.site;
    }
}

} // namespace
