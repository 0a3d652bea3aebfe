// The demo site as the three open services: the answers the plug-ins read
// must have the shapes the real services document, or the plug-ins' tests
// against it prove nothing.

#include "tests/e2e/sources/Process.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using Json = nlohmann::json;

namespace {

const char kQuorvexDawn[] = "3f1c2a9e-5b7d-4e21-9a0c-6d2b8e4f7a15";
const char kStarfallLive[] = "0b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4f"; // the archive has no listing

class DemoServices : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(site.Ok()) << site.Errors(); }

    httplib::Result Get(const std::string& target)
    {
        httplib::Client client("127.0.0.1", site.Port());
        return client.Get(target.c_str(), {{"User-Agent", "SleeveFind/test"}});
    }

    Json GetJson(const std::string& target)
    {
        auto res = Get(target);
        if (!res || res->status != 200) {
            ADD_FAILURE() << target << ": " << (res ? res->status : -1);
            return Json();
        }
        return Json::parse(res->body);
    }

    // The path of an absolute address on the site.
    std::string PathOf(const std::string& address)
    {
        EXPECT_EQ(address.rfind(site.Base(), 0), 0u) << address;
        return "/" + address.substr(site.Base().size());
    }

    DemoSiteProcess site;
};

std::string Encode(const std::string& text)
{
    return httplib::detail::encode_query_param(text);
}

TEST_F(DemoServices, ReleaseSearchMatchesEveryWordAndAnswersInTheDatabaseShape)
{
    struct Case {
        std::string query;
        std::vector<std::string> titles; // best first
    } cases[] = {
        {"starfall", {"Starfall Over Quorvex", "Starfall", "Starfall Tactics (Original Soundtrack)", "Starfall Live"}},
        {"QUORVEX dawn", {"Quorvex Dawn", "Quorvex Dawn"}},
        {"zandrils quorvex", {"Quorvex Dawn", "Quorvex Dawn", "Starfall Over Quorvex"}},
        // Lucene escapes undone, accents and case ignored, a join phrase searched too.
        {"starfall tactics \\(original soundtrack\\)", {"Starfall Tactics (Original Soundtrack)"}},
        {"deja LUNE", {"Déjà Lune"}},
        {"zoë marrow", {"Déjà Lune", "Nightglass"}},
        {"nothing like this", {}},
    };
    for (const Case& c : cases) {
        Json answer = GetJson("/ws/2/release/?query=" + Encode(c.query) + "&fmt=json&limit=25");
        std::vector<std::string> titles;
        for (const Json& r : answer["releases"])
            titles.push_back(r["title"]);
        EXPECT_EQ(titles, c.titles) << c.query;
        EXPECT_EQ(answer["count"], c.titles.size()) << c.query;
        EXPECT_EQ(answer["offset"], 0);
        EXPECT_TRUE(answer["created"].is_string());
    }

    Json answer = GetJson("/ws/2/release/?query=quorvex%20dawn&fmt=json&limit=25");
    const Json& first = answer["releases"][0];
    EXPECT_EQ(first["id"], kQuorvexDawn);
    EXPECT_EQ(first["score"], 100);
    EXPECT_EQ(first["date"], "1999-05-03");
    EXPECT_EQ(first["country"], "GB");
    EXPECT_EQ(first["artist-credit"][0]["name"], "The Zandrils");
    EXPECT_EQ(first["artist-credit"][0]["artist"]["name"], "The Zandrils");
    EXPECT_EQ(first["media"].size(), 2u);
    EXPECT_EQ(first["media"][0]["format"], "CD");
    EXPECT_EQ(first["release-group"]["primary-type"], "Album");

    // A release without date or country leaves the keys out; a credit of two
    // artists carries the join phrase.
    Json live = GetJson("/ws/2/release/?query=starfall%20live&fmt=json")["releases"][0];
    EXPECT_FALSE(live.contains("date"));
    EXPECT_FALSE(live.contains("country"));
    Json both = GetJson("/ws/2/release/?query=nightglass&fmt=json")["releases"][0];
    EXPECT_EQ(both["artist-credit"][0]["joinphrase"], " feat. ");
    EXPECT_EQ(both["artist-credit"][1]["name"], "Zoë Marrow");

    // limit cuts the list, count still tells them all.
    Json limited = GetJson("/ws/2/release/?query=starfall&fmt=json&limit=2");
    EXPECT_EQ(limited["releases"].size(), 2u);
    EXPECT_EQ(limited["count"], 4);
    auto bad = Get("/ws/2/release/?query=starfall&fmt=json&limit=x");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

TEST_F(DemoServices, ArchiveListsTheImagesAndHandsThemOutThroughTwoRedirects)
{
    Json listing = GetJson(std::string("/caa/release/") + kQuorvexDawn);
    EXPECT_EQ(listing["release"], std::string("https://musicbrainz.org/release/") + kQuorvexDawn);
    std::vector<std::string> types;
    for (const Json& image : listing["images"])
        types.push_back(image["types"][0]);
    EXPECT_EQ(types, (std::vector<std::string>{"Front", "Back", "Medium", "Medium", "Booklet", "Tray"}));
    EXPECT_EQ(listing["images"][0]["front"], true);
    EXPECT_EQ(listing["images"][1]["back"], true);
    EXPECT_EQ(listing["images"][2]["front"], false);

    // Each image and thumbnail: 307 to the download address, 302 to the
    // storage, which serves the drawn file.
    std::string expectedFolder = std::string(DEMO_SITE_DATA) + "/services/caa/" + kQuorvexDawn;
    struct Case {
        size_t image;
        std::string thumbnail; // empty: the image itself
        std::string file;
    } cases[] = {{0, "", "-1.jpg"}, {3, "", "-4.jpg"}, {5, "", "-6.jpg"}, {0, "250", "-1-250.jpg"},
                 {2, "large", "-3-500.jpg"}, {4, "1200", "-5-1200.jpg"}};
    std::vector<std::string> bodies;
    for (const Case& c : cases) {
        const Json& image = listing["images"][c.image];
        std::string address = c.thumbnail.empty() ? image["image"] : image["thumbnails"][c.thumbnail];
        auto first = Get(PathOf(address));
        ASSERT_TRUE(first);
        ASSERT_EQ(first->status, 307) << address;
        auto second = Get(PathOf(first->get_header_value("Location")));
        ASSERT_TRUE(second);
        ASSERT_EQ(second->status, 302) << first->get_header_value("Location");
        auto bytes = Get(PathOf(second->get_header_value("Location")));
        ASSERT_TRUE(bytes);
        ASSERT_EQ(bytes->status, 200);
        EXPECT_EQ(bytes->get_header_value("Content-Type"), "image/jpeg");
        std::string expected = ReadFileBytes(expectedFolder + c.file);
        ASSERT_GT(expected.size(), 1000u) << c.file;
        EXPECT_TRUE(bytes->body == expected) << address;
        bodies.push_back(bytes->body);
    }
    // Every part is its own picture, so a byte check tells them apart.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(std::unique(bodies.begin(), bodies.end()), bodies.end());

    // A release the archive has nothing for, a made-up image, a bad MBID.
    for (std::string target : {std::string("/caa/release/") + kStarfallLive,
                               std::string("/caa/release/") + kQuorvexDawn + "/123.jpg",
                               std::string("/archive/storage/items/mbid-") + kQuorvexDawn + "/../../catalogue.txt"}) {
        auto res = Get(target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << target;
    }
    auto bad = Get("/caa/release/not-an-mbid");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

// The query the encyclopedia plug-in sends, with some parameters changed
// (an empty value leaves the parameter out).
std::string WikiSearch(const std::string& words, const std::string& infobox,
                       const std::map<std::string, std::string>& changed = {})
{
    std::vector<std::pair<std::string, std::string>> params = {
        {"action", "query"},       {"format", "json"},
        {"formatversion", "2"},    {"generator", "search"},
        {"gsrsearch", words + " hastemplate:\"" + infobox + "\""},
        {"gsrnamespace", "0"},     {"gsrlimit", "20"},
        {"prop", "pageimages"},    {"piprop", "original|thumbnail"},
        {"pithumbsize", "500"},    {"pilicense", "any"},
        {"pilimit", "20"}};
    std::string target = "/w/api.php?";
    for (auto& [name, value] : params) {
        auto it = changed.find(name);
        std::string v = it == changed.end() ? value : it->second;
        if (!v.empty())
            target += (target.back() == '?' ? "" : "&") + name + "=" + Encode(v);
    }
    return target;
}

TEST_F(DemoServices, EncyclopediaSearchFiltersByInfoboxAndGivesTheRankApart)
{
    struct Case {
        std::string words, infobox;
        std::vector<std::string> titles; // in rank order
    } cases[] = {
        {"starfall Xbox", "Infobox video game", {"Starfall Tactics", "Starfall Tactics 2"}},
        {"starfall \"PlayStation 2\"", "Infobox video game", {"Starfall Tactics"}},
        {"starfall", "Infobox album", {"Starfall (Mira Vell album)", "Starfall Over Quorvex"}},
        {"starfall", "Infobox film", {"Starfall (2011 film)"}},
        {"pilots \"Game Boy\"", "Infobox video game", {"Pocket Pilots"}},
        {"mosaic CD-i", "Infobox video game", {"Mosaic Museum"}},
        {"quorvex", "Infobox album", {"Quorvex Dawn", "Starfall Over Quorvex"}},
    };
    for (const Case& c : cases) {
        Json answer = GetJson(WikiSearch(c.words, c.infobox));
        EXPECT_EQ(answer["batchcomplete"], true);
        std::vector<std::string> byRank(c.titles.size());
        std::vector<long> pageIds;
        for (const Json& page : answer["query"]["pages"]) {
            size_t index = page["index"];
            ASSERT_GE(index, 1u) << c.words;
            ASSERT_LE(index, byRank.size()) << c.words;
            byRank[index - 1] = page["title"];
            EXPECT_EQ(page["ns"], 0);
            pageIds.push_back(page["pageid"]);
        }
        EXPECT_EQ(byRank, c.titles) << c.words;
        EXPECT_TRUE(std::is_sorted(pageIds.begin(), pageIds.end())) << c.words;
    }

    // The listing order is not the rank: the second hit comes first.
    Json xbox = GetJson(WikiSearch("starfall Xbox", "Infobox video game"));
    const Json& page = xbox["query"]["pages"][0];
    EXPECT_EQ(page["title"], "Starfall Tactics 2");
    EXPECT_EQ(page["index"], 2);
    // A 640 x 905 original: its thumbnail fits 500 x 500 and is served.
    EXPECT_EQ(page["original"]["width"], 640);
    EXPECT_EQ(page["thumbnail"]["height"], 500);
    EXPECT_EQ(page["thumbnail"]["width"], 354);
    EXPECT_FALSE(page.contains("pageimage")); // only with piprop=name
    std::string wiki = std::string(DEMO_SITE_DATA) + "/services/wiki/";
    auto original = Get(PathOf(page["original"]["source"]));
    auto thumb = Get(PathOf(page["thumbnail"]["source"]));
    ASSERT_TRUE(original && thumb);
    EXPECT_TRUE(original->body == ReadFileBytes(wiki + "19034.jpg"));
    EXPECT_TRUE(thumb->body == ReadFileBytes(wiki + "19034-thumb.jpg"));

    // A small original is its own thumbnail; a name with accents is encoded.
    Json lune = GetJson(WikiSearch("deja lune", "Infobox album"));
    const Json& lunePage = lune["query"]["pages"][0];
    EXPECT_EQ(lunePage["thumbnail"], lunePage["original"]);
    std::string source = lunePage["original"]["source"];
    EXPECT_NE(source.find("D%C3%A9j%C3%A0_Lune_cover.jpg"), std::string::npos) << source;
    auto luneBytes = Get(PathOf(source));
    ASSERT_TRUE(luneBytes);
    EXPECT_TRUE(luneBytes->body == ReadFileBytes(wiki + "70419.jpg"));
}

TEST_F(DemoServices, EncyclopediaAnswersWithoutImagesOrHitsLikeTheRealApi)
{
    // No hits: no "query" key at all.
    auto none = Get(WikiSearch("nothing like this", "Infobox film"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->body, "{\"batchcomplete\":true}");

    // An article without an image has neither thumbnail nor original.
    Json glass = GetJson(WikiSearch("glass orchard", "Infobox film"));
    ASSERT_EQ(glass["query"]["pages"].size(), 1u);
    EXPECT_FALSE(glass["query"]["pages"][0].contains("thumbnail"));
    EXPECT_FALSE(glass["query"]["pages"][0].contains("original"));

    // Non-free covers only with pilicense=any; a free picture always.
    Json xbox = GetJson(WikiSearch("Xbox", "Infobox video game", {{"pilicense", ""}}));
    for (const Json& page : xbox["query"]["pages"])
        EXPECT_EQ(page.contains("original"), page["title"] == "Dust & Echoes") << page["title"];

    // The older format: pages keyed by page id.
    Json v1 = GetJson(WikiSearch("starfall", "Infobox album", {{"formatversion", "1"}}));
    EXPECT_EQ(v1["batchcomplete"], "");
    ASSERT_TRUE(v1["query"]["pages"].is_object());
    EXPECT_EQ(v1["query"]["pages"]["61077"]["title"], "Starfall (Mira Vell album)");
    EXPECT_EQ(v1["query"]["pages"]["61077"]["index"], 1);

    // More hits than asked for: the rest through "continue".
    Json firstOnly = GetJson(WikiSearch("", "Infobox video game", {{"gsrlimit", "3"}}));
    EXPECT_EQ(firstOnly["query"]["pages"].size(), 3u);
    EXPECT_EQ(firstOnly["continue"]["gsroffset"], 3);
}

} // namespace
