// The readers of the services' answers, on fixtures in the shapes the
// services have sent over the years, and on what a broken connection, a
// front end or a hostile server sends instead.

#include "plugins/common/JsonAnswer.h"
#include "plugins/musicbrainz/MusicBrainzAnswers.h"
#include "plugins/wikipedia/WikipediaAnswers.h"
#include "tests/unit/sources/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Fixtures are passed through WithAddresses with these bases, so expected addresses below are a
// base plus a path.
const std::string kCaa = "https://caa.example/";
const std::string kImg = "https://upload.example/";

// Each UTF-16 unit from 0x80 up becomes '#', leaving ASCII as it is, so a name can be compared
// with a plain string.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '#';
    return out;
}

std::vector<std::u16string> Names(const std::vector<musicbrainz::Release>& releases)
{
    // DistinctNames takes pointers, so this points into releases, which must not change while the
    // names are built.
    std::vector<const musicbrainz::Release*> listed;
    for (const auto& r : releases)
        listed.push_back(&r);
    return musicbrainz::DistinctNames(listed);
}

TEST(MusicBrainzReader, ReleaseSearchInAnswerOrderWithWhatTellsReleasesApart)
{
    std::vector<musicbrainz::Release> releases;
    ASSERT_TRUE(musicbrainz::ReadReleaseSearch(fixtures::ReleaseSearch(), &releases));
    // The malformed id and the repeated release are left out.
    ASSERT_EQ(releases.size(), 5u);
    EXPECT_EQ(releases[0].id, fixtures::kZandrils);
    // Label with catalogue number comes before the barcode, each as its own detail.
    EXPECT_EQ(releases[0].details, (std::vector<std::string>{"Brindle Records ZAN 001", "barcode 5012345678900"}));
    EXPECT_EQ(releases[0].media, 2u);
    // An empty barcode and a label without a number.
    EXPECT_EQ(releases[1].details, (std::vector<std::string>{"Kestrel Music KES 7 / Brindle Records"}));
    EXPECT_EQ(releases[2].media, 3u);
    EXPECT_EQ(releases[4].media, 1u);

    // Details appear only where names would repeat: the first two share "The Zandrils – Quorvex
    // Dawn (1999, GB, 2×CD" and are told apart by the label alone, so the barcode stays out.
    EXPECT_EQ(Names(releases), (std::vector<std::u16string>{
                                   u"The Zandrils \u2013 Quorvex Dawn (1999, GB, 2\u00d7CD, Brindle Records ZAN 001)",
                                   u"The Zandrils \u2013 Quorvex Dawn (1999, GB, 2\u00d7CD, Kestrel Music KES 7 / "
                                   u"Brindle Records)",
                                   u"The Zandrils & Mira Ostveld \u2013 Quorvex Live in Z\u00fcrich (2004, 2\u00d7CD + "
                                   u"DVD-Video)",
                                   u"The Zandrils \u2013 Quorvex (Demo) (XW, Digital Media)",
                                   u"Quorvex Singles",   // no artist, no details, a medium without format
                               }));
}

// "score" as text, credits with only their artist's name.
TEST(MusicBrainzReader, ReleaseSearchOfOlderYears)
{
    std::vector<musicbrainz::Release> releases;
    ASSERT_TRUE(musicbrainz::ReadReleaseSearch(fixtures::ReleaseSearchOfOlderYears(), &releases));
    // Both club and plain Nightglass share a name, so only the second carries its distinguishing
    // detail, while the first has none to add.
    EXPECT_EQ(Names(releases),
              (std::vector<std::u16string>{
                  u"Pale Static feat. Zo\u00eb Marrow \u2013 Nightglass (2015, DE, CD)",
                  u"Pale Static feat. Zo\u00eb Marrow \u2013 Nightglass (2015, DE, CD, club edition)",
                  u"Pale Static \u2013 Nightglass Remixes (2016, 12\" Vinyl)",
              }));
}

// Names that would repeat take as many of their details as tell them apart.
TEST(MusicBrainzReader, DistinctNames)
{
    using R = musicbrainz::Release;
    const struct {
        const char* what;
        std::vector<R> releases;
        std::vector<std::u16string> names;
    } cases[] = {
        {"no repeat: no details", {{"", "A (1999)", {"L 1"}, 1}, {"", "B (1999)", {"L 1"}, 1}}, {u"A (1999)", u"B (1999)"}},
        {"same label: the barcode next",
         {{"", "A (1999)", {"L 1", "barcode 1"}, 1}, {"", "A (1999)", {"L 1", "barcode 2"}, 1}},
         {u"A (1999, L 1, barcode 1)", u"A (1999, L 1, barcode 2)"}},
        {"one without details",
         {{"", "A", {}, 1}, {"", "A", {"club edition"}, 1}, {"", "A", {"L 2"}, 1}},
         {u"A", u"A (club edition)", u"A (L 2)"}},
        {"nothing tells them apart", {{"", "A", {}, 1}, {"", "A", {}, 1}}, {u"A", u"A"}},
    };
    // Each case's names in release order; a pair no detail can separate keeps the same name twice
    // rather than failing.
    for (const auto& c : cases)
        EXPECT_EQ(Names(c.releases), c.names) << c.what;
}

// The answer's own count says 40, yet only the first 25 in answer order are kept.
TEST(MusicBrainzReader, AtMostTwentyFiveReleases)
{
    nlohmann::json answer = {{"count", 40}, {"offset", 0}, {"releases", nlohmann::json::array()}};
    for (int i = 0; i < 40; ++i) {
        char id[40];
        // The number, zero-padded to 12 digits, fills the id's last group, so every id is well
        // formed; "Take 7" gets "00000000-0000-4000-8000-000000000007".
        snprintf(id, sizeof(id), "00000000-0000-4000-8000-%012d", i);
        // Well-formed ids matter here: a release with a malformed id is left out and would shorten
        // the count.
        answer["releases"].push_back({{"id", id}, {"title", "Take " + std::to_string(i)}});
    }
    std::vector<musicbrainz::Release> releases;
    ASSERT_TRUE(musicbrainz::ReadReleaseSearch(answer.dump(), &releases));
    ASSERT_EQ(releases.size(), 25u);
    EXPECT_EQ(releases[24].name, "Take 24");
}

// A release with a hundred thousand media of as many formats: twenty are
// read, the rest counted.
TEST(MusicBrainzReader, TwentyMediaReadPerRelease)
{
    nlohmann::json media = nlohmann::json::array();
    // A hundred thousand media, each with its own format, so no two formats merge in the name.
    for (int i = 0; i < 100000; ++i)
        media.push_back({{"format", "F" + std::to_string(i)}, {"track-count", 1}});
    nlohmann::json answer = {
        {"releases", {{{"id", fixtures::kZandrils}, {"title", "Box"}, {"media", media}}}}};
    std::vector<musicbrainz::Release> releases;
    ASSERT_TRUE(musicbrainz::ReadReleaseSearch(answer.dump(), &releases));
    ASSERT_EQ(releases.size(), 1u);
    std::string formats;
    // Builds "F0 + F1 + … + F19": the first format has no " + " before it.
    for (int i = 0; i < 20; ++i)
        formats += (i ? " + F" : "F") + std::to_string(i);
    // Twenty formats are named and the other 100000 − 20 = 99980 are counted, while the media
    // field keeps the full number.
    EXPECT_EQ(releases[0].name, "Box (" + formats + " + 99980 more)");
    EXPECT_EQ(releases[0].media, 100000u);
}

// One part a listing must yield, with its image and preview as paths below kCaa.
struct Expected
{
    SfPartMask part;
    std::string image, preview;
};

// Every expected part must be present once with both full addresses, and hit.parts must equal
// exactly their union, so an extra part fails too; with nothing expected, parts must be zero.
void ExpectParts(const std::string& listing, std::size_t media, const std::vector<Expected>& expected)
{
    sources::SourceHit hit;
    ASSERT_TRUE(musicbrainz::ReadCoverListing(fixtures::WithAddresses(listing, kCaa, kImg), media, &hit));
    SfPartMask parts = 0;
    for (const auto& e : expected) {
        parts |= e.part;
        ASSERT_EQ(hit.images.count(e.part), 1u) << e.part;
        EXPECT_EQ(hit.images[e.part].image, kCaa + e.image) << e.part;
        EXPECT_EQ(hit.images[e.part].preview, kCaa + e.preview) << e.part;
    }
    EXPECT_EQ(hit.parts, parts);
}

TEST(MusicBrainzReader, ListingsOfEveryYear)
{
    const std::string z = std::string("release/") + fixtures::kZandrils + "/";
    // Each SCOPED_TRACE lasts to the end of the test, so a failure shows its own year and every
    // earlier one above it.
    SCOPED_TRACE("written since 2024");
    ExpectParts(fixtures::ListingOfToday(), 2,
                {
                    {SF_PART_FRONT, z + "1001.jpg", z + "1001-500.jpg"},
                    {SF_PART_BACK, z + "1002-1200.jpg", z + "1002-500.jpg"},   // a PNG original
                    {SF_PART_CD1, z + "1005.jpg", z + "1005-500.jpg"},         // "CD1"
                    {SF_PART_CD2, z + "1003.jpg", z + "1003-500.jpg"},         // "Disc 2"; "Disc 3" is none
                    {SF_PART_INSIDE, z + "1007.jpg", z + "1007-500.jpg"},      // not the booklet's front
                    {SF_PART_INLAY, z + "1008.jpg", z + "1008-500.jpg"},
                });
    const std::string k = std::string("release/") + fixtures::kZandrilsKestrel + "/";
    SCOPED_TRACE("written in 2019");
    ExpectParts(fixtures::ListingOf2019(), 2,
                {
                    {SF_PART_FRONT, k + "2001.jpg", k + "2001-500.jpg"},
                    {SF_PART_INSIDE, k + "2002-1200.jpg", k + "2002-500.jpg"},   // a PDF's thumbnails
                    {SF_PART_CD1, k + "2003.jpg", k + "2003-500.jpg"},
                });
    const std::string l = std::string("release/") + fixtures::kQuorvexLive + "/";
    SCOPED_TRACE("written in 2016");
    // Three media; the one front image found in this listing has the same address for image and
    // preview.
    ExpectParts(fixtures::ListingOf2016(), 3, {{SF_PART_FRONT, l + "3001-500.jpg", l + "3001-500.jpg"}});
    SCOPED_TRACE("written in 2013");
    // One medium; a listing that reads yet offers no part leaves parts at zero.
    ExpectParts(fixtures::ListingOf2013(), 1, {});
}

TEST(MusicBrainzReader, DiscNumbersInComments)
{
    // Numbers after a word for a disc or medium count, with or without a space, hyphen or "#"; a
    // number before the word, the word inside another word or four digits give zero.
    const std::map<std::string, int> cases = {
        {"Disc 2", 2},   {"CD2", 2},       {"cd 3", 3},          {"Medium 4", 4},  {"medium #2", 2},
        {"disc-1", 1},   {"disk2", 2},     {"Disc 1 (side A)", 1}, {"Disc 12", 12}, {"", 0},
        {"abcd 2", 0},   {"page 2", 0},    {"CD", 0},            {"2 discs", 0},   {"Discography 2", 0},
        {"Disc 1234", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(musicbrainz::DiscNumber(c.first), c.second) << c.first;
}

// Each comment becomes one Medium image that is neither front nor back, named d<i>.jpg after its
// place in the listing, so a result traces back to its comment.
std::string DiscListing(const std::vector<std::string>& comments)
{
    nlohmann::json images = nlohmann::json::array();
    for (std::size_t i = 0; i < comments.size(); ++i)
        images.push_back({{"types", {"Medium"}},
                          {"comment", comments[i]},
                          {"front", false},
                          {"back", false},
                          {"image", "{CAA}d" + std::to_string(i) + ".jpg"},
                          {"thumbnails", nlohmann::json::object()}});
    return nlohmann::json{{"images", images}}.dump();
}

TEST(MusicBrainzReader, DiscsByCommentThenListingOrderAndNeverMoreThanTheMedia)
{
    const struct {
        const char* what;
        std::vector<std::string> comments;
        std::size_t media;
        // Each image address is compared without its ".jpg", leaving "d0", "d1" and so on.
        std::map<SfPartMask, std::string> discs;   // part: the image's number
    } cases[] = {
        {"listing order", {"", ""}, 2, {{SF_PART_CD1, "d0"}, {SF_PART_CD2, "d1"}}},
        {"the numbered first", {"", "Disc 1"}, 2, {{SF_PART_CD1, "d1"}, {SF_PART_CD2, "d0"}}},
        {"a second picture of a disc adds none", {"Disc 1", "disc 1 (label side)"}, 2, {{SF_PART_CD1, "d0"}}},
        {"one medium", {"", "", ""}, 1, {{SF_PART_CD1, "d0"}}},
        {"a number past the media", {"CD3", ""}, 2, {{SF_PART_CD1, "d0"}, {SF_PART_CD2, "d1"}}},
        {"media not known: up to four",
         {"", "", "", "", ""},
         0,
         {{SF_PART_CD1, "d0"}, {SF_PART_CD2, "d1"}, {SF_PART_CD3, "d2"}, {SF_PART_CD4, "d3"}}},
        {"six media: four parts", {"Disc 6", "Disc 4"}, 6, {{SF_PART_CD4, "d1"}, {SF_PART_CD1, "d0"}}},
    };
    for (const auto& c : cases) {
        sources::SourceHit hit;
        // Empty bases make each image address just "d<i>.jpg", which the map below relies on.
        ASSERT_TRUE(musicbrainz::ReadCoverListing(fixtures::WithAddresses(DiscListing(c.comments), "", ""), c.media,
                                                  &hit))
            << c.what;
        std::map<SfPartMask, std::string> discs;
        for (const auto& image : hit.images)
            discs[image.first] = image.second.image.substr(0, image.second.image.size() - 4);
        EXPECT_EQ(discs, c.discs) << c.what;
    }
}

TEST(WikipediaReader, BothFormatVersionsGiveTheSearchOrderAndAPictureToSave)
{
    // Both format versions must give identical results, checked by the same expectations.
    for (const std::string& answer : {fixtures::WikiAnswerV2(), fixtures::WikiAnswerV1()}) {
        std::vector<sources::SourceHit> hits;
        std::size_t pages = 0;
        ASSERT_TRUE(wikipedia::ReadPageImages(fixtures::WithAddresses(answer, kCaa, kImg), &hits, &pages));
        // All four pages are counted, including the one that yields no hit.
        EXPECT_EQ(pages, 4u);
        // "Starfall Tactics" has no picture.
        ASSERT_EQ(hits.size(), 3u);
        EXPECT_EQ(hits[0].name, u"Starfall");
        EXPECT_EQ(hits[1].name, u"Starfall Rally (2003 video game)");
        EXPECT_EQ(hits[2].name, u"Starfall: D\u00e4mmerung");
        const struct {
            std::string image, preview;
        } expected[] = {
            {"wikipedia/en/1/1a/Starfall_cover.jpg",
             "wikipedia/en/thumb/1/1a/Starfall_cover.jpg/500px-Starfall_cover.jpg?20190412083211"},
            {"wikipedia/en/5/5c/Starfall_Rally.png", "wikipedia/en/5/5c/Starfall_Rally.png"},
            // The drawing itself is never offered: the wiki's PNG of it is.
            {"wikipedia/commons/thumb/d/d4/Starfall_D%C3%A4mmerung_logo.svg/500px-Starfall_D%C3%A4mmerung_logo.svg.png",
             "wikipedia/commons/thumb/d/d4/Starfall_D%C3%A4mmerung_logo.svg/500px-Starfall_D%C3%A4mmerung_logo.svg.png"},
        };
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(hits[i].parts, SF_PART_FRONT);
            EXPECT_EQ(hits[i].images[SF_PART_FRONT].image, kImg + expected[i].image) << i;
            EXPECT_EQ(hits[i].images[SF_PART_FRONT].preview, kImg + expected[i].preview) << i;
        }
    }

    std::vector<sources::SourceHit> hits;
    // Starts at 9 so the test shows an empty answer resets the count to 0.
    std::size_t pages = 9;
    EXPECT_TRUE(wikipedia::ReadPageImages(fixtures::WikiAnswerEmpty(), &hits, &pages));
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(pages, 0u);

    // A drawing without a rendering, or a document, is no hit.
    const std::string drawings = R"({"batchcomplete": true, "query": {"pages": [
        {"pageid": 1, "ns": 0, "title": "Logo", "index": 1, "original": {"source": "https://u.example/a/Logo.svg"}},
        {"pageid": 2, "ns": 0, "title": "Scan", "index": 2, "original": {"source": "https://u.example/a/Scan.pdf"},
         "thumbnail": {"source": "https://u.example/a/Scan.pdf"}}]}})";
    // A drawing with no thumbnail and a PDF whose thumbnail is the PDF itself give no hit, yet
    // both pages are counted.
    EXPECT_TRUE(wikipedia::ReadPageImages(drawings, &hits, &pages));
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(pages, 2u);
}

TEST(WikipediaReader, AtMostTwentyPagesByIndex)
{
    nlohmann::json pages = nlohmann::json::array();
    // Pages arrive in reverse index order, 30 down to 1, so the result must be sorted by index and
    // not kept in answer order.
    for (int i = 30; i >= 1; --i)
        pages.push_back({{"pageid", 100 + i},
                         {"ns", 0},
                         {"title", "Page " + std::to_string(i)},
                         {"index", i},
                         {"thumbnail", {{"source", kImg + "t.jpg"}, {"width", 500}, {"height", 500}}}});
    nlohmann::json answer = {{"batchcomplete", true}, {"query", {{"pages", pages}}}};
    std::vector<sources::SourceHit> hits;
    // With only a thumbnail, both the image and the preview are its address, as the last check
    // shows.
    ASSERT_TRUE(wikipedia::ReadPageImages(answer.dump(), &hits));
    ASSERT_EQ(hits.size(), 20u);
    EXPECT_EQ(hits[0].name, u"Page 1");
    EXPECT_EQ(hits[19].name, u"Page 20");
    // Only a thumbnail: it serves for both.
    EXPECT_EQ(hits[0].images[SF_PART_FRONT].image, kImg + "t.jpg");
}

// One malformed byte costs its character, not the answer.
TEST(SourceReaders, MalformedUtf8CostsOnlyItsCharacter)
{
    std::vector<musicbrainz::Release> releases;
    // \xE9 followed by a space is an unfinished UTF-8 sequence and \xFF is never valid, so each
    // becomes one U+FFFD and the letters around them stay.
    ASSERT_TRUE(musicbrainz::ReadReleaseSearch(
        "{\"releases\": [{\"id\": \"4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01\", \"title\": \"Caf\xE9 \xFF Noir\"}]}",
        &releases));
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(Names(releases)[0], u"Caf\uFFFD \uFFFD Noir");

    std::vector<sources::SourceHit> hits;
    ASSERT_TRUE(wikipedia::ReadPageImages("{\"query\": {\"pages\": [{\"title\": \"D\xE4mmerung\", \"index\": 1, "
                                          "\"thumbnail\": {\"source\": \"https://u.example/t.jpg\"}}]}}",
                                          &hits));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, u"D\uFFFDmmerung");
}

// Whatever arrives instead of a proper answer reads as nothing.
TEST(SourceReaders, BrokenAnswersReadAsNothing)
{
    const std::string full = fixtures::ReleaseSearch();
    const std::string listing = fixtures::ListingOfToday();
    const std::string wiki = fixtures::WikiAnswerV2();
    // The padding alone is kMaxAnswerBytes long, so the whole body exceeds the limit though it is
    // valid JSON.
    std::string oversized = "{\"releases\": [], \"pad\": \"" + std::string(sources::kMaxAnswerBytes, 'x') + "\"}";

    const struct {
        const char* what;
        std::string body;
    } broken[] = {
        {"empty", ""},
        {"html error page", fixtures::HtmlErrorPage()},
        {"a redirect's own body", "See: https://archive.org/download/mbid-x/index.json\n"},
        {"cut-off search", full.substr(0, full.size() / 2)},
        {"cut-off listing", listing.substr(0, listing.size() - 3)},
        {"cut-off query", wiki.substr(0, wiki.size() - 10)},
        {"trailing garbage", "{\"releases\": []} <html>"},
        {"null", "null"},
        {"array", "[1, 2, 3]"},
        {"wrong member types", R"({"releases": {"id": 1}, "images": "none", "query": {"pages": 7}})"},
        {"oversized", oversized},
        {"mediawiki error", R"({"error": {"code": "badvalue", "info": "Unrecognized value"}})"},
        {"database error", R"({"error": "Your requests are exceeding the allowable rate limit."})"},
    };
    // Every body goes to all three readers: each must refuse it and leave its output empty, even
    // where the body is well-formed JSON of the wrong shape.
    for (const auto& b : broken) {
        std::vector<musicbrainz::Release> releases;
        EXPECT_FALSE(musicbrainz::ReadReleaseSearch(b.body, &releases)) << b.what;
        EXPECT_TRUE(releases.empty()) << b.what;
        sources::SourceHit hit;
        EXPECT_FALSE(musicbrainz::ReadCoverListing(b.body, 2, &hit)) << b.what;
        EXPECT_EQ(hit.parts, 0u) << b.what;
        std::vector<sources::SourceHit> pages;
        EXPECT_FALSE(wikipedia::ReadPageImages(b.body, &pages)) << b.what;
        EXPECT_TRUE(pages.empty()) << b.what;
    }
    // Members of the wrong type inside a proper answer are skipped one by one.
    std::vector<musicbrainz::Release> releases;
    // A non-object entry, a numeric id and an array title each drop only their release; the last
    // keeps its title though its credit, media, label info and barcode are all the wrong types.
    ASSERT_TRUE(musicbrainz::ReadReleaseSearch(
        R"({"releases": [7, {"id": 5, "title": "x"}, {"id": "4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01", "title": ["x"]},
            {"id": "4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01", "title": "Kept", "artist-credit": "odd", "media": [3, {"format": 4}],
             "label-info": [1, {"label": "odd", "catalog-number": "[none]"}], "barcode": 5}]})",
        &releases));
    ASSERT_EQ(releases.size(), 1u);
    // Narrow lets the ASCII name be compared as a plain string.
    EXPECT_EQ(Narrow(Names(releases)[0]), "Kept");
    // None of the wrong-typed members gave a detail, and "[none]" as a catalogue number gave none
    // either.
    EXPECT_TRUE(releases[0].details.empty());
}

} // namespace
