// The readers of the services' answers, on fixtures shaped like the real
// answers, and on what a broken connection or a front end sends instead.

#include "plugins/common/JsonAnswer.h"
#include "plugins/musicbrainz/MusicBrainzAnswers.h"
#include "plugins/wikipedia/WikipediaAnswers.h"
#include "tests/unit/sources/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const std::string kImg = "http://img.example";

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '#';
    return out;
}

TEST(MusicBrainzReader, ReleaseSearchNamesReleasesInAnswerOrder)
{
    std::vector<musicbrainz::Release> releases;
    ASSERT_TRUE(musicbrainz::ReadReleaseSearch(fixtures::ReleaseSearch(), &releases));
    // The malformed id and the repeated release are left out.
    ASSERT_EQ(releases.size(), 4u);
    EXPECT_EQ(releases[0].id, fixtures::kZandrils);
    EXPECT_EQ(releases[0].name, u"The Zandrils \u2013 Quorvex Dawn (1999, GB, CD)");
    EXPECT_EQ(releases[1].id, fixtures::kQuorvexLive);
    EXPECT_EQ(releases[1].name,
              u"The Zandrils & Mira Ostveld \u2013 Quorvex Live in Z\u00fcrich (2004, 2\u00d7CD + DVD-Video)");
    EXPECT_EQ(releases[2].name, u"The Zandrils \u2013 Quorvex (Demo) (XW, Digital Media)");
    EXPECT_EQ(releases[3].name, u"Quorvex Singles");   // no artist, no details
}

TEST(MusicBrainzReader, AtMostTwentyFiveReleases)
{
    nlohmann::json answer = {{"count", 40}, {"offset", 0}, {"releases", nlohmann::json::array()}};
    for (int i = 0; i < 40; ++i) {
        char id[40];
        snprintf(id, sizeof(id), "00000000-0000-4000-8000-%012d", i);
        answer["releases"].push_back({{"id", id}, {"title", "Take " + std::to_string(i)}});
    }
    std::vector<musicbrainz::Release> releases;
    ASSERT_TRUE(musicbrainz::ReadReleaseSearch(answer.dump(), &releases));
    ASSERT_EQ(releases.size(), 25u);
    EXPECT_EQ(releases[24].name, u"Take 24");
}

TEST(MusicBrainzReader, ListingWithEveryTypeGivesEveryPart)
{
    sources::SourceHit hit;
    ASSERT_TRUE(musicbrainz::ReadCoverListing(fixtures::WithImages(fixtures::FullListing(), kImg), &hit));
    EXPECT_EQ(hit.parts, 255u);
    const struct {
        SfPartMask part;
        std::string image, preview;
    } expected[] = {
        {SF_PART_FRONT, "/img/front.jpg", "/img/front-500.jpg"},
        {SF_PART_BACK, "/img/back.jpg", "/img/back-500.jpg"},   // "large" when there is no "500"
        {SF_PART_CD1, "/img/disc1.jpg", "/img/disc1-500.jpg"},
        {SF_PART_CD2, "/img/disc2.jpg", "/img/disc2-500.jpg"},
        {SF_PART_CD3, "/img/disc3.jpg", ""},
        {SF_PART_CD4, "/img/disc4.jpg", ""},                    // the fifth disc has no part
        {SF_PART_INSIDE, "/img/booklet1.jpg", ""},              // the first booklet page
        {SF_PART_INLAY, "/img/tray.jpg", "/img/tray-500.jpg"},
    };
    for (const auto& e : expected) {
        ASSERT_EQ(hit.images.count(e.part), 1u) << e.part;
        EXPECT_EQ(hit.images[e.part].image, kImg + e.image) << e.part;
        EXPECT_EQ(hit.images[e.part].preview, e.preview.empty() ? "" : kImg + e.preview) << e.part;
    }

    sources::SourceHit front;
    ASSERT_TRUE(musicbrainz::ReadCoverListing(fixtures::WithImages(fixtures::FrontOnlyListing(), kImg), &front));
    EXPECT_EQ(front.parts, SF_PART_FRONT);
    EXPECT_EQ(front.images[SF_PART_FRONT].image, kImg + "/img/live.jpg");   // by its type; the first front wins

    sources::SourceHit none;
    EXPECT_TRUE(musicbrainz::ReadCoverListing(fixtures::WithImages(fixtures::UnusableListing(), kImg), &none));
    EXPECT_EQ(none.parts, 0u);
}

TEST(WikipediaReader, BothFormatVersionsGiveTheSearchOrder)
{
    for (const std::string& answer : {fixtures::WikiAnswerV2(), fixtures::WikiAnswerV1()}) {
        std::vector<sources::SourceHit> hits;
        ASSERT_TRUE(wikipedia::ReadPageImages(fixtures::WithImages(answer, kImg), &hits));
        // "Starfall Tactics" has no image.
        ASSERT_EQ(hits.size(), 3u);
        EXPECT_EQ(hits[0].name, u"Starfall");
        EXPECT_EQ(hits[1].name, u"Starfall Rally (2003 video game)");
        EXPECT_EQ(hits[2].name, u"Starfall: D\u00e4mmerung");
        for (const auto& hit : hits)
            EXPECT_EQ(hit.parts, SF_PART_FRONT);
        EXPECT_EQ(hits[0].images[SF_PART_FRONT].image, kImg + "/img/starfall.jpg");
        EXPECT_EQ(hits[0].images[SF_PART_FRONT].preview, kImg + "/img/starfall-500.jpg");
    }

    std::vector<sources::SourceHit> hits;
    EXPECT_TRUE(wikipedia::ReadPageImages(fixtures::WikiAnswerEmpty(), &hits));
    EXPECT_TRUE(hits.empty());
}

TEST(WikipediaReader, AtMostTwentyPagesByIndex)
{
    nlohmann::json pages = nlohmann::json::array();
    for (int i = 30; i >= 1; --i)
        pages.push_back({{"pageid", 100 + i},
                         {"ns", 0},
                         {"title", "Page " + std::to_string(i)},
                         {"index", i},
                         {"thumbnail", {{"source", kImg + "/t.jpg"}, {"width", 500}, {"height", 500}}}});
    nlohmann::json answer = {{"batchcomplete", true}, {"query", {{"pages", pages}}}};
    std::vector<sources::SourceHit> hits;
    ASSERT_TRUE(wikipedia::ReadPageImages(answer.dump(), &hits));
    ASSERT_EQ(hits.size(), 20u);
    EXPECT_EQ(hits[0].name, u"Page 1");
    EXPECT_EQ(hits[19].name, u"Page 20");
    // Only a thumbnail: it serves for both.
    EXPECT_EQ(hits[0].images[SF_PART_FRONT].image, kImg + "/t.jpg");
}

// Whatever arrives instead of a proper answer reads as nothing.
TEST(SourceReaders, BrokenAnswersReadAsNothing)
{
    const std::string full = fixtures::ReleaseSearch();
    const std::string listing = fixtures::FullListing();
    const std::string wiki = fixtures::WikiAnswerV2();
    std::string oversized = "{\"releases\": [], \"pad\": \"" + std::string(sources::kMaxAnswerBytes, 'x') + "\"}";

    const struct {
        const char* what;
        std::string body;
    } broken[] = {
        {"empty", ""},
        {"html error page", fixtures::HtmlErrorPage()},
        {"cut-off search", full.substr(0, full.size() / 2)},
        {"cut-off listing", listing.substr(0, listing.size() - 3)},
        {"cut-off query", wiki.substr(0, wiki.size() - 10)},
        {"trailing garbage", "{\"releases\": []} <html>"},
        {"null", "null"},
        {"array", "[1, 2, 3]"},
        {"wrong member types", R"({"releases": {"id": 1}, "images": "none", "query": {"pages": 7}})"},
        {"invalid utf-8", "{\"releases\": [{\"id\": \"4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01\", \"title\": \"\xFF\"}]}"},
        {"oversized", oversized},
        {"mediawiki error", R"({"error": {"code": "badvalue", "info": "Unrecognized value"}})"},
    };
    for (const auto& b : broken) {
        std::vector<musicbrainz::Release> releases;
        EXPECT_FALSE(musicbrainz::ReadReleaseSearch(b.body, &releases)) << b.what;
        EXPECT_TRUE(releases.empty()) << b.what;
        sources::SourceHit hit;
        EXPECT_FALSE(musicbrainz::ReadCoverListing(b.body, &hit)) << b.what;
        EXPECT_EQ(hit.parts, 0u) << b.what;
        std::vector<sources::SourceHit> pages;
        EXPECT_FALSE(wikipedia::ReadPageImages(b.body, &pages)) << b.what;
        EXPECT_TRUE(pages.empty()) << b.what;
    }
    // Members of the wrong type inside a proper answer are skipped one by one.
    std::vector<musicbrainz::Release> releases;
    ASSERT_TRUE(musicbrainz::ReadReleaseSearch(
        R"({"releases": [7, {"id": 5, "title": "x"}, {"id": "4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01", "title": ["x"]},
            {"id": "4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01", "title": "Kept", "artist-credit": "odd", "media": [3, {"format": 4}]}]})",
        &releases));
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(Narrow(releases[0].name), "Kept");
}

} // namespace
