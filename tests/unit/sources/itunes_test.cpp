// The iTunes plug-in: its request and reader on answers in the store's own
// shapes, the artwork sizes and the store country as tables, and the built
// plug-in against a loopback store that throttles as the real one does.

#include "plugins/itunes/ITunesAnswers.h"
#include "plugins/itunes/ITunesSearch.h"
#include "tests/unit/sources/StoresLoopback.h"

#include <algorithm>

using namespace std::chrono;

namespace {

const std::string kArt = "https://is2-ssl.mzstatic.com/image/thumb/";

std::string Fixture(const std::string& s)
{
    return storefixtures::WithStoreAddresses(s, kArt, "");
}

struct Expected
{
    std::u16string name;
    std::string image, preview;
};

void ExpectHits(const std::vector<sources::SourceHit>& hits, const std::vector<Expected>& expected)
{
    ASSERT_EQ(hits.size(), expected.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].name, expected[i].name) << i;
        ASSERT_EQ(hits[i].parts, SF_PART_FRONT) << i;
        const sources::PartImage& image = hits[i].images.at(SF_PART_FRONT);
        EXPECT_EQ(image.image, expected[i].image) << i;
        EXPECT_EQ(image.preview, expected[i].preview) << i;
    }
}

TEST(ITunesReader, AlbumsOnlyEachOnceNamedWithTheirYear)
{
    std::vector<sources::SourceHit> hits;
    ASSERT_TRUE(itunes::ReadSearchAnswer(Fixture(storefixtures::AlbumAnswer()), itunes::Media::Albums, &hits));
    const std::string velvet = kArt + "Music123/v4/d3/4e/37/d34e3775-aaaa-bbbb-cccc-000000000001/source/";
    const std::string various = kArt + "Music116/v4/aa/bb/cc/aabbcc00-1111-2222-3333-000000000002/181229100723.jpg/";
    const std::string single = kArt + "Music221/v4/01/02/03/01020304-4444-5555-6666-000000000003/cover.jpg/";
    const std::string old = kArt + "Music/a1/b2/c3/mzi.dj.pktszsjv.100x100-75.jpg";
    const std::string sixty = kArt + "Music5/v4/05/05/05/05050505-0000-0000-0000-000000000005/source/";
    ExpectHits(hits, {
                         {u"The Velvet Marrows \u2013 Paper Lanterns (2008)", velvet + "3000x3000bb.jpg",
                          velvet + "600x600bb.jpg"},
                         {u"Various Artists \u2013 Winter Harbour Sessions (2011)", various + "3000x3000bb.jpg",
                          various + "600x600bb.jpg"},
                         // A quality suffix and another file type: a JPEG of the size all the same.
                         {u"Zo\u00eb \u00c5nstr\u00f6m \u2013 Lumi\u00e8re - Single (2024)", single + "3000x3000bb.jpg",
                          single + "600x600bb.jpg"},
                         // No release date: no year; the old artwork name has no size to raise.
                         {u"Harrow Lane \u2013 Tidewater", old, old},
                         // Only the 60 px artwork.
                         {u"Harrow Lane \u2013 Only Sixty (1987)", sixty + "3000x3000bb.jpg",
                          sixty + "600x600bb.jpg"},
                     });
    // Should the large rendering fail, the preview's size is saved.
    EXPECT_EQ(hits[0].images.at(SF_PART_FRONT).fallback, velvet + "600x600bb.jpg");
    EXPECT_EQ(hits[3].images.at(SF_PART_FRONT).fallback, "");

    // The same answer read for films has none.
    ASSERT_TRUE(itunes::ReadSearchAnswer(Fixture(storefixtures::AlbumAnswer()), itunes::Media::Films, &hits));
    EXPECT_TRUE(hits.empty());
}

TEST(ITunesReader, FeatureFilmsByTheirOwnTitle)
{
    std::vector<sources::SourceHit> hits;
    ASSERT_TRUE(itunes::ReadSearchAnswer(Fixture(storefixtures::FilmAnswer()), itunes::Media::Films, &hits));
    const std::string salt = kArt + "Video113/v4/58/cd/27/58cd2700-0000-0000-0000-000000000001/pr_source.lsr/";
    const std::string returns =
        kArt + "Video124/v4/11/22/33/11223300-0000-0000-0000-000000000002/RGB72_1400x2100_M2.jpg/";
    const std::string kestrel = kArt + "Video5/v4/33/33/33/33333300-0000-0000-0000-000000000003/pr_source.jpg/";
    ExpectHits(hits, {
                         {u"The Salt Meridian (2019)", salt + "3000x3000bb.jpg", salt + "600x600bb.jpg"},
                         // Not the bundle it is also sold in.
                         {u"Meridian Returns (2022)", returns + "3000x3000bb.jpg", returns + "600x600bb.jpg"},
                         // No kind, but a film's store page.
                         {u"Kestrel Hill (1994)", kestrel + "3000x3000bb.jpg", kestrel + "600x600bb.jpg"},
                     });
    ASSERT_TRUE(itunes::ReadSearchAnswer(Fixture(storefixtures::FilmAnswer()), itunes::Media::Albums, &hits));
    EXPECT_TRUE(hits.empty());
}

TEST(ITunesReader, AtMostFiftyHits)
{
    std::string rows;
    for (int i = 0; i < 60; ++i)
        rows += std::string(i ? ",\n" : "") + R"({"wrapperType":"collection", "collectionId":)" +
                std::to_string(1000 + i) + R"(, "artistName":"A", "collectionName":"Album )" + std::to_string(i) +
                R"(", "artworkUrl100":"https://is1-ssl.mzstatic.com/image/thumb/x/source/100x100bb.jpg", "releaseDate":"2001-01-01T08:00:00Z"})";
    std::vector<sources::SourceHit> hits;
    ASSERT_TRUE(itunes::ReadSearchAnswer(storefixtures::StoreBody(60, rows), itunes::Media::Albums, &hits));
    ASSERT_EQ(hits.size(), itunes::kMaxHits);
    EXPECT_EQ(hits.back().name, u"A \u2013 Album 49 (2001)");
}

// What is a results answer, and what is worth keeping for a day.
TEST(ITunesReader, OnlyAResultsAnswerWithRowsIsKept)
{
    const struct {
        const char* what;
        std::string body;
        bool read;   // a results answer
        bool keep;
    } cases[] = {
        {"albums", Fixture(storefixtures::AlbumAnswer()), true, true},
        // A throttled store has been reported answering an empty list.
        {"the empty answer", storefixtures::EmptyStoreAnswer(), true, false},
        {"the 400 error object", storefixtures::CountryErrorAnswer(), false, false},
        {"a maintenance page", storefixtures::MaintenancePage(), false, false},
        {"the throttle's empty body", "", false, false},
        {"results not a list", "{\"resultCount\":1,\"results\":{}}", false, false},
        {"cut off", Fixture(storefixtures::AlbumAnswer()).substr(0, 200), false, false},
        {"a list", "[]", false, false},
    };
    for (const auto& c : cases) {
        std::vector<sources::SourceHit> hits;
        EXPECT_EQ(itunes::ReadSearchAnswer(c.body, itunes::Media::Albums, &hits), c.read) << c.what;
        EXPECT_EQ(itunes::KeepSearchAnswer(c.body), c.keep) << c.what;
        if (!c.read) {
            EXPECT_TRUE(hits.empty()) << c.what;
        }
    }
}

TEST(ITunesAddresses, ArtworkSizeIsRaisedOnTheLastSegmentOnly)
{
    const std::string a = "https://is1-ssl.mzstatic.com/image/thumb/Music/v4/aa/";
    const struct {
        std::string address;
        std::string large;   // the address when it stays as it is
    } cases[] = {
        {a + "source/100x100bb.jpg", a + "source/3000x3000bb.jpg"},
        {a + "source/60x60bb.jpg", a + "source/3000x3000bb.jpg"},
        {a + "cover.jpg/100x100bb-85.jpg", a + "cover.jpg/3000x3000bb.jpg"},
        {a + "cover.jpg/100x100bb.png", a + "cover.jpg/3000x3000bb.jpg"},
        {a + "cover.jpg/100x100bb.webp", a + "cover.jpg/3000x3000bb.jpg"},
        // A size earlier in the path stays.
        {a + "RGB72_1400x2100_M2.jpg/100x100bb.jpg", a + "RGB72_1400x2100_M2.jpg/3000x3000bb.jpg"},
        {a + "100x100bb.jpg/cover.jpg", a + "100x100bb.jpg/cover.jpg"},
        {a + "source/100x100bb.jpg?v=2", a + "source/3000x3000bb.jpg?v=2"},
        // Other forms are used as they are.
        {"http://a1.phobos.apple.com/us/r1000/000/Music/dj.pktszsjv.100x100-75.jpg",
         "http://a1.phobos.apple.com/us/r1000/000/Music/dj.pktszsjv.100x100-75.jpg"},
        {a + "source/100x100.jpg", a + "source/100x100.jpg"},
        {a + "source/100x100bb-.jpg", a + "source/100x100bb-.jpg"},
        {a + "source/100x100bb.", a + "source/100x100bb."},
        {a + "source/x100bb.jpg", a + "source/x100bb.jpg"},
        {a + "source/100x100bbb.jpg", a + "source/100x100bbb.jpg"},
        {a + "source/", a + "source/"},
        {"100x100bb.jpg", "100x100bb.jpg"},
        {"https://100x100bb.jpg", "https://100x100bb.jpg"},
        {"https://host/100x100bb.jpg", "https://host/3000x3000bb.jpg"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(itunes::ArtworkOfSize(c.address, itunes::kDownloadSize), c.large) << c.address;
        std::string preview = c.large;
        const size_t at = preview.find("3000x3000bb");
        if (at != std::string::npos)
            preview.replace(at, 11, "600x600bb");
        EXPECT_EQ(itunes::ArtworkOfSize(c.address, itunes::kPreviewSize), preview) << c.address;
    }
}

TEST(ITunesAddresses, StoreCountryFollowsTheLanguageUnlessSet)
{
    const struct {
        const char* override;
        const char* language;
        const char* country;
    } cases[] = {
        {"", "", "US"},        {"", "en", "US"},       {"", "nl", "NL"},     {"", "de", "DE"},
        {"", "de_AT", "DE"},   {"", "NL", "NL"},       {"", "fr", "US"},     {"", "nld", "US"},
        {"gb", "nl", "GB"},    {"JP", "", "JP"},       {"de", "en", "DE"},
        // Not a country code: the language decides.
        {"USA", "nl", "NL"},   {"1x", "de", "DE"},     {"n", "", "US"},      {"é", "", "US"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(itunes::CountryFor(c.override, c.language), c.country) << c.override << "/" << c.language;

    ScopedEnv country("ITUNES_COUNTRY", "se"), language("SLEEVEFIND_LANGUAGE", "de");
    EXPECT_EQ(itunes::StoreCountry(), "SE");
    ScopedEnv noCountry("ITUNES_COUNTRY");
    EXPECT_EQ(itunes::StoreCountry(), "DE");
}

TEST(ITunesAddresses, SearchAsksForAlbumsOrFilms)
{
    const std::string e = "https://itunes.apple.com/search";
    EXPECT_EQ(itunes::SearchAddress(e, "Velvet & Marrows/ä", "NL", itunes::Media::Albums),
              e + "?term=Velvet%20%26%20Marrows%2F%C3%A4&country=NL&media=music&entity=album&limit=50");
    EXPECT_EQ(itunes::SearchAddress(e, "salt", "US", itunes::Media::Films),
              e + "?term=salt&country=US&media=movie&entity=movie&limit=50");
    EXPECT_EQ(itunes::SearchAddress(e, "salt", "US", itunes::Media::None), "");

    const struct {
        SfCategoryMask category;
        itunes::Media media;
    } categories[] = {{SF_CATEGORY_AUDIO, itunes::Media::Albums}, {SF_CATEGORY_DVD, itunes::Media::Films},
                      {SF_CATEGORY_VCD, itunes::Media::Films},    {SF_CATEGORY_VHS, itunes::Media::Films},
                      {SF_CATEGORY_PSX, itunes::Media::None},     {SF_CATEGORY_AUDIO | SF_CATEGORY_DVD, itunes::Media::None}};
    for (const auto& c : categories)
        EXPECT_EQ(itunes::MediaOf(c.category), c.media) << c.category;
    // One request every 3 s: 20 a minute, the store's documented limit.
    EXPECT_GE(itunes::kSpacing, milliseconds(3000));
}

// The plug-in end to end.

using ITunesLoopback = StoresLoopback;

TEST_F(ITunesLoopback, AudioFindsAlbumsAndSavesTheLargeArtwork)
{
    fake.SetAlbums(fake.Here(storefixtures::AlbumAnswer()));
    ScopedEnv language("SLEEVEFIND_LANGUAGE", "nl");
    const std::vector<StoreHit> hits = Search(itunes, u"  Paper Lanterns ", SF_CATEGORY_AUDIO);
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits[0], (StoreHit{u"The Velvet Marrows \u2013 Paper Lanterns (2008)", SF_PART_FRONT}));
    EXPECT_EQ(hits[3], (StoreHit{u"Harrow Lane \u2013 Tidewater", SF_PART_FRONT}));

    const std::vector<StoreRequest> seen = fake.Seen("/itunes/");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/itunes/search?term=Paper%20Lanterns&country=NL&media=music&entity=album&limit=50");
    EXPECT_EQ(seen[0].userAgent, EXPECTED_USER_AGENT);

    // The download is the 3000 px rendering, byte for byte; the preview the 600 px one.
    const std::string velvet = "/art/Music123/v4/d3/4e/37/d34e3775-aaaa-bbbb-cccc-000000000001/source/";
    fake.ClearSeen();
    EXPECT_EQ(Download(itunes, 0), FakeStores::ImageBytes(velvet + "3000x3000bb.jpg"));
    EXPECT_EQ(Preview(itunes, 0), FakeStores::ImageBytes(velvet + "600x600bb.jpg"));
    const std::vector<StoreRequest> art = fake.Seen();
    ASSERT_EQ(art.size(), 2u);
    EXPECT_EQ(art[0].path, velvet + "3000x3000bb.jpg");
    EXPECT_EQ(art[1].path, velvet + "600x600bb.jpg");
    // The old artwork name as it is, for both.
    const std::string old = "/art/Music/a1/b2/c3/mzi.dj.pktszsjv.100x100-75.jpg";
    EXPECT_EQ(Download(itunes, 3), FakeStores::ImageBytes(old));
    EXPECT_EQ(Preview(itunes, 3), FakeStores::ImageBytes(old));

    EXPECT_EQ(itunes->Searches_Allowed(), SF_CATEGORY_AUDIO | SF_CATEGORY_DVD | SF_CATEGORY_VCD | SF_CATEGORY_VHS);
    // Not searched: a game, or several categories at once.
    fake.ClearSeen();
    EXPECT_TRUE(Search(itunes, u"Paper Lanterns", SF_CATEGORY_PSX).empty());
    EXPECT_TRUE(Search(itunes, u"Paper Lanterns", SF_CATEGORY_AUDIO | SF_CATEGORY_DVD).empty());
    EXPECT_TRUE(fake.Seen().empty());
}

TEST_F(ITunesLoopback, VideoCategoriesFindFilms)
{
    fake.SetFilms(fake.Here(storefixtures::FilmAnswer()));
    fake.SetAlbums(fake.Here(storefixtures::AlbumAnswer()));
    const std::vector<StoreHit> hits = Search(itunes, u"Meridian", SF_CATEGORY_VHS);
    EXPECT_EQ(hits, (std::vector<StoreHit>{{u"The Salt Meridian (2019)", SF_PART_FRONT},
                                           {u"Meridian Returns (2022)", SF_PART_FRONT},
                                           {u"Kestrel Hill (1994)", SF_PART_FRONT}}));
    const std::vector<StoreRequest> seen = fake.Seen("/itunes/");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/itunes/search?term=Meridian&country=US&media=movie&entity=movie&limit=50");
    const std::string returns =
        "/art/Video124/v4/11/22/33/11223300-0000-0000-0000-000000000002/RGB72_1400x2100_M2.jpg/";
    EXPECT_EQ(Download(itunes, 1), FakeStores::ImageBytes(returns + "3000x3000bb.jpg"));
    // A poster is portrait: its header tells.
    EXPECT_EQ(SizeOf(itunes, 1, SF_PART_FRONT, true), (HitSize{true, 1400, 2100, 0, u"jpg"}));
}

// The store's throttle (403, no Retry-After) and a 429 are asked once more;
// the second ask keeps the store's spacing too.
TEST_F(ITunesLoopback, AThrottledStoreIsAskedOnceMore)
{
    fake.SetAlbums(fake.Here(storefixtures::AlbumAnswer()));
    const struct {
        const char16_t* words;
        QueuedAnswer answer;
    } cases[] = {{u"throttled", FakeStores::Throttled()}, {u"too many", FakeStores::Busy(429, "1")}};
    for (const auto& c : cases) {
        fake.ClearSeen();
        fake.QueueITunes(c.answer);
        EXPECT_EQ(Search(itunes, c.words, SF_CATEGORY_AUDIO).size(), 5u) << c.answer.status;
        const std::vector<StoreRequest> seen = fake.Seen("/itunes/");
        ASSERT_EQ(seen.size(), 2u) << c.answer.status;
        EXPECT_GE(duration_cast<milliseconds>(seen[1].at - seen[0].at).count(), 2900) << c.answer.status;
    }
}

TEST_F(ITunesLoopback, AStoreThrottledTwiceGivesNoHitsAndNothingIsKept)
{
    fake.SetAlbums(fake.Here(storefixtures::AlbumAnswer()));
    fake.QueueITunes(FakeStores::Throttled());
    fake.QueueITunes(FakeStores::Throttled());
    EXPECT_TRUE(Search(itunes, u"Paper Lanterns", SF_CATEGORY_AUDIO).empty());
    EXPECT_EQ(fake.Seen("/itunes/").size(), 2u);
    // The store answers again: the search asks it, nothing stands in.
    EXPECT_EQ(Search(itunes, u"Paper Lanterns", SF_CATEGORY_AUDIO).size(), 5u);
    EXPECT_EQ(fake.Seen("/itunes/").size(), 3u);
}

// An error answer is not kept: the same search asks again. Each case is its
// own search words, so each ask is the first of its address.
TEST_F(ITunesLoopback, ErrorAnswersAreNotKept)
{
    fake.SetAlbums(fake.Here(storefixtures::AlbumAnswer()));
    const struct {
        const char16_t* words;
        QueuedAnswer answer;
    } cases[] = {
        {u"country error", FakeStores::CountryError()},
        {u"maintenance", FakeStores::StoreOk(storefixtures::MaintenancePage())},
    };
    for (const auto& c : cases) {
        fake.QueueITunes(c.answer);
        EXPECT_TRUE(Search(itunes, c.words, SF_CATEGORY_AUDIO).empty());
    }
    fake.ClearSeen();
    for (const auto& c : cases)
        EXPECT_EQ(Search(itunes, c.words, SF_CATEGORY_AUDIO).size(), 5u);
    EXPECT_EQ(fake.Seen("/itunes/").size(), 2u);
}

// Three different searches in a row are the store's spacing apart; the same
// three again within the day ask nothing.
TEST_F(ITunesLoopback, SearchesAreSpacedAndKeptForADay)
{
    fake.SetAlbums(fake.Here(storefixtures::AlbumAnswer()));
    const char16_t* words[] = {u"Paper", u"Lanterns", u"Tidewater"};
    for (const char16_t* w : words)
        EXPECT_EQ(Search(itunes, w, SF_CATEGORY_AUDIO).size(), 5u);
    std::vector<StoreRequest> seen = fake.Seen("/itunes/");
    ASSERT_EQ(seen.size(), 3u);
#if !defined(__SANITIZE_THREAD__)
    // Read at the server, whose handling under ThreadSanitizer is slow and
    // uneven enough to shrink a gap the plug-in kept.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(duration_cast<milliseconds>(seen[i].at - seen[i - 1].at).count(), 3000) << i;
#endif

    fake.ClearSeen();
    const auto start = steady_clock::now();
    for (const char16_t* w : words)
        EXPECT_EQ(Search(itunes, w, SF_CATEGORY_AUDIO).size(), 5u);
    EXPECT_TRUE(fake.Seen("/itunes/").empty());
    EXPECT_LT(steady_clock::now() - start, seconds(2));
    // Another country is another answer.
    ScopedEnv country("ITUNES_COUNTRY", "de");
    EXPECT_EQ(Search(itunes, u"Paper", SF_CATEGORY_AUDIO).size(), 5u);
    EXPECT_EQ(fake.Seen("/itunes/").size(), 1u);
}

// The store sends at most the 3000 px asked for: known without a request;
// the real size comes from the picture's first bytes, asked for once.
TEST_F(ITunesLoopback, TheArtworkIsAtMostTheSizeAskedAndItsHeaderTellsTheRest)
{
    fake.SetAlbums(fake.Here(storefixtures::AlbumAnswer()));
    ASSERT_EQ(Search(itunes, u"Paper Lanterns", SF_CATEGORY_AUDIO).size(), 5u);
    fake.ClearSeen();
    EXPECT_EQ(SizeOf(itunes, 0, SF_PART_FRONT, false), (HitSize{true, 0, 0, 3000, u"jpg"}));
    // The old artwork name asks for no size.
    EXPECT_EQ(SizeOf(itunes, 3, SF_PART_FRONT, false), (HitSize{false, 0, 0, 0, u""}));
    EXPECT_TRUE(fake.Seen().empty());

    const std::string velvet = "/art/Music123/v4/d3/4e/37/d34e3775-aaaa-bbbb-cccc-000000000001/source/";
    EXPECT_EQ(SizeOf(itunes, 0, SF_PART_FRONT, true), (HitSize{true, 1400, 1400, 0, u"jpg"}));
    std::vector<StoreRequest> seen = fake.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, velvet + "3000x3000bb.jpg");
    EXPECT_EQ(seen[0].range, "bytes=0-65535");
    EXPECT_EQ(SizeOf(itunes, 3, SF_PART_FRONT, true), (HitSize{true, 640, 640, 0, u"jpg"}));
    EXPECT_EQ(fake.Seen().size(), 2u);

    fake.ClearSeen();
    EXPECT_EQ(SizeOf(itunes, 0, SF_PART_FRONT, true), (HitSize{true, 1400, 1400, 0, u"jpg"}));
    EXPECT_EQ(SizeOf(itunes, 0, SF_PART_FRONT, false), (HitSize{true, 1400, 1400, 0, u"jpg"}));
    EXPECT_EQ(SizeOf(itunes, 5, SF_PART_FRONT, true), (HitSize{false, 7, 7, 7, u"mark"}));
    EXPECT_EQ(SizeOf(itunes, 0, SF_PART_BACK, true), (HitSize{false, 7, 7, 7, u"mark"}));
    EXPECT_TRUE(fake.Seen().empty());
}

} // namespace
