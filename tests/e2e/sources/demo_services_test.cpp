// The demo site as the three open services: the answers the plug-ins read
// must have the shapes the real services send, or the plug-ins' tests
// against it prove nothing.

#include "tests/e2e/sources/Process.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

using Json = nlohmann::json;

namespace {

const char kQuorvexDawn[] = "3f1c2a9e-5b7d-4e21-9a0c-6d2b8e4f7a15";     // today's listing
const char kQuorvexClub[] = "a4b5c6d7-e8f9-4a0b-9c1d-2e3f4a5b6c7d";     // indexed 2016, searched 2018-01
const char kQuorvexReissue[] = "e1f2a3b4-c5d6-4e7f-8a9b-0c1d2e3f4a5b";  // indexed 2019
const char kStarfallOver[] = "8a7e0b3c-1d2f-4c5a-b6e7-9f0a1b2c3d4e";    // indexed 2013, a PDF booklet
const char kMiraVell[] = "c2d4e6f8-0a1b-4c3d-8e5f-7a9b0c1d2e3f";        // indexed 2018-04
const char kMiraVellPromo[] = "c9d0e1f2-a3b4-4c5d-9e6f-7a8b9c0d1e2f";   // disambiguation only
const char kStarfallLive[] = "0b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4f";    // the archive has no listing
const char kDejaLune[] = "d9e8f7a6-b5c4-4d3e-9f2a-1b0c9d8e7f6a";
const char kHarborLights[] = "7c8d9e0f-1a2b-4c3d-b4e5-f6a7b8c9d0e1";    // indexed 2012, a PNG front
const char kNightglass[] = "f0e1d2c3-b4a5-4968-8776-a5b4c3d2e1f0";      // today's, a PNG front

struct Answer {
    int status = 0;
    std::string location, type, body;
};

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

    // Every answer from target on, each redirect followed (at most five).
    std::vector<Answer> Chain(std::string target)
    {
        std::vector<Answer> chain;
        for (int hop = 0; hop < 6; ++hop) {
            auto res = Get(target);
            if (!res) {
                ADD_FAILURE() << "no answer to " << target;
                break;
            }
            chain.push_back({res->status, res->get_header_value("Location"), res->get_header_value("Content-Type"),
                             res->body});
            if (res->status < 300 || res->status >= 400)
                break;
            target = PathOf(chain.back().location);
        }
        return chain;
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
        {"starfall",
         {"Starfall Over Quorvex", "Starfall", "Starfall", "Starfall", "Starfall Tactics (Original Soundtrack)",
          "Starfall Live"}},
        {"QUORVEX dawn", {"Quorvex Dawn", "Quorvex Dawn", "Quorvex Dawn"}},
        {"zandrils quorvex", {"Quorvex Dawn", "Quorvex Dawn", "Quorvex Dawn", "Starfall Over Quorvex"}},
        // Lucene escapes undone, accents and case ignored, a join phrase searched too.
        {"starfall tactics \\(original soundtrack\\)", {"Starfall Tactics (Original Soundtrack)"}},
        {"deja LUNE", {"Déjà Lune"}},
        {"zoë marrow", {"Déjà Lune", "Nightglass"}},
        {"nothing like this", {}},
    };
    std::map<std::string, Json> byId;
    for (const Case& c : cases) {
        Json answer = GetJson("/ws/2/release/?query=" + Encode(c.query) + "&fmt=json&limit=25");
        std::vector<std::string> titles;
        for (const Json& r : answer["releases"]) {
            titles.push_back(r["title"]);
            byId[r["id"]] = r;
        }
        EXPECT_EQ(titles, c.titles) << c.query;
        EXPECT_EQ(answer["count"], c.titles.size()) << c.query;
        EXPECT_EQ(answer["offset"], 0);
        EXPECT_TRUE(answer["created"].is_string());
    }
    for (const char* more : {"harbor lights live", "nightglass"}) {
        Json answer = GetJson("/ws/2/release/?query=" + Encode(more) + "&fmt=json");
        for (const Json& r : answer["releases"])
            byId[r["id"]] = r;
    }

    // Each release as the search server of its day wrote it: "score" a
    // string before mid-2018, credits without the credited name from late
    // 2017 to early 2019; barcode absent, empty or digits.
    struct Shape {
        const char* mbid;
        bool stringScore, creditNamed;
        const char* barcode; // nullptr: no key
    } shapes[] = {
        {kQuorvexDawn, false, true, "5012345678900"}, {kQuorvexClub, true, false, ""},
        {kHarborLights, true, true, nullptr},         {kNightglass, false, false, "4012345678902"},
        {kStarfallLive, false, true, nullptr},        {kMiraVellPromo, false, true, ""},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.mbid);
        ASSERT_TRUE(byId.count(s.mbid));
        const Json& r = byId[s.mbid];
        EXPECT_EQ(r["score"].is_string(), s.stringScore) << r["score"];
        for (const Json& credit : r["artist-credit"]) {
            EXPECT_EQ(credit.contains("name"), s.creditNamed);
            EXPECT_TRUE(credit["artist"]["name"].is_string());
        }
        EXPECT_EQ(r.contains("barcode"), s.barcode != nullptr);
        if (s.barcode) {
            EXPECT_EQ(r["barcode"], s.barcode);
        }
    }

    const Json& first = byId[kQuorvexDawn];
    EXPECT_EQ(first["date"], "1999-05-03");
    EXPECT_EQ(first["country"], "GB");
    EXPECT_EQ(first["artist-credit"][0]["name"], "The Zandrils");
    EXPECT_EQ(first["release-group"]["primary-type"], "Album");
    // "count" is the number of media, "track-count" the tracks of them all.
    EXPECT_EQ(first["count"], 2);
    ASSERT_EQ(first["media"].size(), 2u);
    int tracks = 0;
    for (const Json& medium : first["media"]) {
        EXPECT_EQ(medium["format"], "CD");
        EXPECT_EQ(medium["id"].get<std::string>().size(), 36u);
        EXPECT_TRUE(medium["disc-count"].is_number());
        tracks += medium["track-count"].get<int>();
    }
    EXPECT_EQ(first["track-count"], tracks);
    EXPECT_EQ(byId[kStarfallLive]["count"], 2);
    EXPECT_FALSE(byId[kStarfallLive]["media"][1].contains("format"));
    // Label entries hold only what is known; "[none]" stands as it is.
    EXPECT_EQ(first["label-info"][0]["catalog-number"], "ZAN 001");
    EXPECT_EQ(first["label-info"][0]["label"]["name"], "Brindle Records");
    EXPECT_EQ(byId[kQuorvexReissue]["label-info"][1]["catalog-number"], "[none]");
    EXPECT_EQ(byId[kDejaLune]["label-info"], Json::parse(R"([{"catalog-number":"LUNE-01"}])"));
    EXPECT_FALSE(byId[kMiraVellPromo].contains("label-info"));
    // The disambiguation only when there is one.
    EXPECT_EQ(byId[kMiraVellPromo]["disambiguation"], "promo");
    EXPECT_FALSE(byId[kMiraVell].contains("disambiguation"));

    // A release without date or country leaves the keys out; a credit of two
    // artists carries the join phrase.
    EXPECT_FALSE(byId[kStarfallLive].contains("date"));
    EXPECT_FALSE(byId[kStarfallLive].contains("country"));
    EXPECT_EQ(byId[kNightglass]["artist-credit"][0]["joinphrase"], " feat. ");
    EXPECT_EQ(byId[kNightglass]["artist-credit"][1]["artist"]["name"], "Zoë Marrow");

    // limit cuts the list, count still tells them all.
    Json limited = GetJson("/ws/2/release/?query=starfall&fmt=json&limit=2");
    EXPECT_EQ(limited["releases"].size(), 2u);
    EXPECT_EQ(limited["count"], 6);
    for (const char* target : {"/ws/2/release/?query=starfall&fmt=json&limit=x", "/ws/2/release/?query=%20&fmt=json"}) {
        auto bad = Get(target);
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 400) << target;
        EXPECT_TRUE(Json::parse(bad->body)["error"].is_string()) << bad->body;
    }
}

TEST_F(DemoServices, ArchiveListingIsA307ToTheItemThenA302ToItsStorage)
{
    for (std::string suffix : {"", "/"}) {
        std::vector<Answer> chain = Chain(std::string("/caa/release/") + kQuorvexReissue + suffix);
        ASSERT_EQ(chain.size(), 3u) << suffix;
        // The redirect service: an absolute Location and its "See:" body.
        const std::string index = site.Base() + "archive/download/mbid-" + kQuorvexReissue + "/index.json";
        EXPECT_EQ(chain[0].status, 307);
        EXPECT_EQ(chain[0].location, index);
        EXPECT_EQ(chain[0].body, "See: " + index + "\n");
        EXPECT_EQ(chain[0].type, "text/plain; charset=utf-8");
        // archive.org: to the server holding the item.
        EXPECT_EQ(chain[1].status, 302);
        EXPECT_TRUE(std::regex_match(chain[1].location,
                                     std::regex(site.Base() + "archive/storage/ia[0-9]+/[0-9]+/items/mbid-" +
                                                kQuorvexReissue + "/index\\.json")))
            << chain[1].location;
        EXPECT_EQ(chain[2].status, 200);
        EXPECT_EQ(chain[2].type, "application/json");
        EXPECT_EQ(Json::parse(chain[2].body)["release"], std::string("https://musicbrainz.org/release/") + kQuorvexReissue);
    }
    auto res = Get(std::string("/caa/release/") + kQuorvexReissue);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
}

TEST_F(DemoServices, ArchiveImagesReachTheirFilesThroughTheSameTwoRedirects)
{
    Json today = Json::parse(Chain(std::string("/caa/release/") + kQuorvexDawn).back().body);
    Json old = Json::parse(Chain(std::string("/caa/release/") + kHarborLights).back().body);
    Json pdf = Json::parse(Chain(std::string("/caa/release/") + kStarfallOver).back().body);
    Json png = Json::parse(Chain(std::string("/caa/release/") + kNightglass).back().body);
    std::vector<std::string> types;
    for (const Json& image : today["images"])
        types.push_back(image["types"][0]);
    EXPECT_EQ(types, (std::vector<std::string>{"Front", "Back", "Medium", "Medium", "Booklet", "Tray"}));
    EXPECT_EQ(today["images"][0]["front"], true);
    EXPECT_EQ(today["images"][1]["back"], true);
    EXPECT_EQ(today["images"][2]["front"], false);

    // Each image and thumbnail: 307 to the download address, 302 to the
    // storage, which serves the drawn file in its own format; thumbnails
    // are JPEGs whatever the original is.
    const std::string caa = std::string(DEMO_SITE_DATA) + "/services/caa/";
    struct Case {
        const Json* listing;
        size_t image;
        std::string thumbnail; // empty: the image itself
        std::string file, type;
    } cases[] = {
        {&today, 0, "", kQuorvexDawn + std::string("-1.jpg"), "image/jpeg"},
        {&today, 3, "", kQuorvexDawn + std::string("-4.jpg"), "image/jpeg"},
        {&today, 0, "250", kQuorvexDawn + std::string("-1-250.jpg"), "image/jpeg"},
        {&today, 2, "large", kQuorvexDawn + std::string("-3-500.jpg"), "image/jpeg"},
        {&today, 4, "1200", kQuorvexDawn + std::string("-5-1200.jpg"), "image/jpeg"},
        {&png, 0, "", kNightglass + std::string("-1.png"), "image/png"},
        {&png, 0, "1200", kNightglass + std::string("-1-1200.jpg"), "image/jpeg"},
        {&pdf, 3, "", kStarfallOver + std::string("-4.pdf"), "application/pdf"},
        {&pdf, 3, "large", kStarfallOver + std::string("-4-500.jpg"), "image/jpeg"},
        // A listing of 2012 names the PNG original ".jpg"; the archive
        // still hands out the PNG.
        {&old, 0, "", kHarborLights + std::string("-1.png"), "image/png"},
    };
    std::vector<std::string> bodies;
    for (const Case& c : cases) {
        const Json& image = (*c.listing)["images"][c.image];
        std::string address = c.thumbnail.empty() ? image["image"] : image["thumbnails"][c.thumbnail];
        SCOPED_TRACE(address);
        std::vector<Answer> chain = Chain(PathOf(address));
        ASSERT_EQ(chain.size(), 3u);
        EXPECT_EQ(chain[0].status, 307);
        EXPECT_EQ(chain[0].body, "See: " + chain[0].location + "\n");
        EXPECT_EQ(chain[1].status, 302);
        ASSERT_EQ(chain[2].status, 200);
        EXPECT_EQ(chain[2].type, c.type);
        std::string expected = ReadFileBytes(caa + c.file);
        ASSERT_GT(expected.size(), 500u) << c.file;
        EXPECT_TRUE(chain[2].body == expected);
        bodies.push_back(chain[2].body);
    }
    // Every part is its own picture, so a byte check tells them apart.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(std::unique(bodies.begin(), bodies.end()), bodies.end());

    // Any extension asked for, front and back by name, sizes with or
    // without an extension: the file's real name.
    const std::string id = old["images"][0]["id"];
    const std::string download = site.Base() + "archive/download/mbid-" + kHarborLights + "/mbid-" + kHarborLights + "-";
    std::string release = std::string("/caa/release/") + kHarborLights + "/";
    struct Form {
        std::string asked, file;
    } forms[] = {{id + ".gif", id + ".png"},        {"front", id + ".png"},
                 {"front-500.jpg", id + "_thumb500.jpg"}, {id + "-1200", id + "_thumb1200.jpg"},
                 {"back.png", old["images"][1]["id"].get<std::string>() + ".jpg"}};
    for (const Form& f : forms) {
        std::vector<Answer> chain = Chain(release + f.asked);
        ASSERT_FALSE(chain.empty());
        EXPECT_EQ(chain[0].location, download + f.file) << f.asked;
        EXPECT_EQ(chain.back().status, 200) << f.asked;
    }
}

TEST_F(DemoServices, ListingsHaveTheShapeOfTheYearTheyWereWritten)
{
    struct Era {
        const char* mbid;
        const char* release; // its scheme
        bool stringId, sortedKeys, spaced;
        size_t thumbnails;
        size_t image;
        std::string suffix; // of that image's address
    } eras[] = {
        // 2012: every image ".jpg", even a PNG; "release" over http.
        {kHarborLights, "http", true, false, false, 2, 0, ".jpg"},
        // 2013: the original's own suffix.
        {kStarfallOver, "http", true, false, false, 2, 3, ".pdf"},
        // 2016: "release" over https.
        {kQuorvexClub, "https", true, false, false, 2, 0, ".jpg"},
        // 2018: canonical JSON, numeric ids, 250, 500 and 1200 too.
        {kMiraVell, "https", false, true, false, 5, 0, ".jpg"},
        // Today's indexer: Python's separators.
        {kNightglass, "https", false, true, true, 5, 0, ".png"},
    };
    for (const Era& e : eras) {
        SCOPED_TRACE(e.mbid);
        std::string body = Chain(std::string("/caa/release/") + e.mbid).back().body;
        nlohmann::ordered_json listing = nlohmann::ordered_json::parse(body);
        EXPECT_EQ(listing["release"], std::string(e.release) + "://musicbrainz.org/release/" + e.mbid);
        const auto& image = listing["images"][e.image];
        EXPECT_EQ(image["id"].is_string(), e.stringId);
        EXPECT_EQ(image["edit"].is_number(), true);
        EXPECT_EQ(image["thumbnails"].size(), e.thumbnails);
        for (const auto& thumb : image["thumbnails"])
            EXPECT_EQ(thumb.get<std::string>().substr(thumb.get<std::string>().size() - 4), ".jpg");
        std::string address = image["image"];
        EXPECT_EQ(address.substr(address.size() - e.suffix.size()), e.suffix);
        std::vector<std::string> keys;
        for (const auto& item : image.items())
            keys.push_back(item.key());
        EXPECT_EQ(std::is_sorted(keys.begin(), keys.end()), e.sortedKeys);
        EXPECT_EQ(body.find("\", \"") != std::string::npos, e.spaced);
        EXPECT_EQ(body.find("\":\"") == std::string::npos, e.spaced);
    }
    // Python writes non-ASCII as \u escapes, Perl as UTF-8.
    std::string python = Chain(std::string("/caa/release/") + kNightglass).back().body;
    EXPECT_NE(python.find("Disque 1 \\u2013 \\u00e9dition limit\\u00e9e"), std::string::npos);
    std::string perl = Chain(std::string("/caa/release/") + kQuorvexReissue).back().body;
    EXPECT_NE(perl.find("\"CD2 – bonus disc\""), std::string::npos);

    // Disc scans with their comments, in listing order.
    Json club = Json::parse(Chain(std::string("/caa/release/") + kQuorvexClub).back().body);
    std::vector<std::string> comments;
    for (const Json& image : club["images"])
        comments.push_back(image["comment"]);
    EXPECT_EQ(comments, (std::vector<std::string>{"", "Disc 2", "Disc 1", ""}));
    // Several types on one image.
    Json reissue = Json::parse(perl);
    EXPECT_EQ(reissue["images"][0]["types"], Json::parse(R"(["Front","Booklet"])"));
    EXPECT_EQ(reissue["images"][0]["front"], true);
}

TEST_F(DemoServices, ArchiveErrorsAreTheRedirectServicesPages)
{
    const std::string storage = Chain(std::string("/caa/release/") + kQuorvexDawn)[1].location;
    const std::string folder = PathOf(storage.substr(0, storage.rfind('/') + 1));
    struct Case {
        std::string target;
        int status;
        std::string says; // in the body
    } cases[] = {
        {std::string("/caa/release/") + kStarfallLive, 404, std::string("No cover art found for release ") + kStarfallLive},
        {"/caa/release/00000000-0000-4000-8000-000000000000/", 404, "No cover art found for release 00000000-"},
        {std::string("/caa/release/") + kQuorvexDawn + "/123.jpg", 404, "cover image with id 123 not found"},
        {"/caa/release/5e6f7a8b-9c0d-4e1f-a2b3-c4d5e6f7a8b9/front", 404, "No front cover image found for release"},
        {std::string("/caa/release/") + kQuorvexDawn + "/cover.jpg", 400, "cover.jpg does not not contain a valid"},
        // The check is case-sensitive.
        {"/caa/release/3F1C2A9E-5B7D-4E21-9A0C-6D2B8E4F7A15", 400, "invalid MBID specified"},
        {"/caa/release/not-an-mbid", 400, "invalid MBID specified"},
        {std::string("/caa/artist/") + kQuorvexDawn, 400, "Only the following entities are supported"},
    };
    for (const Case& c : cases) {
        auto res = Get(c.target);
        ASSERT_TRUE(res) << c.target;
        EXPECT_EQ(res->status, c.status) << c.target;
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8") << c.target;
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*") << c.target;
        EXPECT_EQ(res->body.rfind("<!doctype html>\n", 0), 0u) << res->body;
        EXPECT_NE(res->body.find("<p>" + c.says), std::string::npos) << res->body;
    }
    // The item and its storage serve only what the archive holds.
    for (std::string target : {std::string("/archive/download/mbid-") + kStarfallLive + "/index.json",
                               std::string("/archive/download/mbid-") + kQuorvexDawn + "/catalogue.txt",
                               folder + "../../catalogue.txt", folder + "mbid-" + kQuorvexDawn + "-1.png",
                               std::string("/archive/storage/ia800000/0/items/mbid-") + kQuorvexDawn + "/index.json"}) {
        auto res = Get(target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << target;
    }
}

// The query the encyclopedia plug-in sends, with some parameters changed
// (an empty value leaves the parameter out).
std::string WikiQuery(const std::string& gsrsearch, const std::map<std::string, std::string>& changed = {})
{
    std::vector<std::pair<std::string, std::string>> params = {
        {"action", "query"},       {"format", "json"},
        {"formatversion", "2"},    {"generator", "search"},
        {"gsrsearch", gsrsearch},  {"gsrnamespace", "0"},
        {"gsrlimit", "20"},        {"prop", "pageimages"},
        {"piprop", "original|thumbnail"}, {"pithumbsize", "500"},
        {"pilicense", "any"},      {"pilimit", "20"}};
    std::string target = "/w/api.php?";
    for (auto& [name, value] : params) {
        auto it = changed.find(name);
        std::string v = it == changed.end() ? value : it->second;
        if (!v.empty())
            target += (target.back() == '?' ? "" : "&") + name + "=" + Encode(v);
    }
    return target;
}

std::string WikiSearch(const std::string& words, const std::string& infobox,
                       const std::map<std::string, std::string>& changed = {})
{
    return WikiQuery(words + " hastemplate:\"" + infobox + "\"", changed);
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
        // The article that writes only "PS2".
        {"tidewater \"PlayStation 2\"", "Infobox video game", {}},
        {"tidewater PS2", "Infobox video game", {"Tidewater Drift"}},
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

TEST_F(DemoServices, EncyclopediaPicturesKeepTheirFormatsAndADrawingIsRenderedAsPng)
{
    const std::string wiki = std::string(DEMO_SITE_DATA) + "/services/wiki/";
    struct Case {
        std::string words, infobox;
        std::string thumbEnd, thumbFile, thumbType;
        int thumbWidth;
        std::string originalFile, originalType;
    } cases[] = {
        // A PNG original and its PNG thumbnail.
        {"nightglass", "Infobox album", "/500px-Nightglass_album_cover.png", "71204-thumb.png", "image/png", 500,
         "71204.png", "image/png"},
        // A 300 px wide SVG: its thumbnail is a PNG rendering, enlarged.
        {"vector vale", "Infobox video game", "/Vector_Vale_logo.svg/500px-Vector_Vale_logo.svg.png", "38861-thumb.png",
         "image/png", 500, "38861.svg", "image/svg+xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        Json answer = GetJson(WikiSearch(c.words, c.infobox));
        ASSERT_EQ(answer["query"]["pages"].size(), 1u);
        const Json& page = answer["query"]["pages"][0];
        std::string thumb = page["thumbnail"]["source"];
        ASSERT_GE(thumb.size(), c.thumbEnd.size());
        EXPECT_EQ(thumb.substr(thumb.size() - c.thumbEnd.size()), c.thumbEnd);
        EXPECT_NE(thumb.find("/thumb/"), std::string::npos);
        EXPECT_EQ(page["thumbnail"]["width"], c.thumbWidth);
        for (auto [address, file, type] : {std::make_tuple(thumb, c.thumbFile, c.thumbType),
                                           std::make_tuple(page["original"]["source"].get<std::string>(),
                                                           c.originalFile, c.originalType)}) {
            auto res = Get(PathOf(address));
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 200) << address;
            EXPECT_EQ(res->get_header_value("Content-Type"), type) << address;
            std::string expected = ReadFileBytes(wiki + file);
            ASSERT_GT(expected.size(), 200u) << file;
            EXPECT_TRUE(res->body == expected) << address;
        }
    }
    EXPECT_EQ(ReadFileBytes(wiki + "38861-thumb.png").compare(0, 8, "\x89PNG\r\n\x1A\n"), 0);
}

TEST_F(DemoServices, EncyclopediaReadsTheSearchLikeCirrusSearch)
{
    struct Case {
        std::string gsrsearch;
        std::vector<std::string> titles; // in rank order
    } cases[] = {
        // An escaped "!" is a character of the word; a bare one negates it.
        {"\\!Wow pop hastemplate:\"Infobox album\"", {"!Wow"}},
        {"!Wow pop hastemplate:\"Infobox album\"", {"Starfall (Mira Vell album)"}},
        // -, ! and NOT negate words and phrases; "-" before a blank does not.
        {"zandrils -starfall hastemplate:\"Infobox album\"", {"Quorvex Dawn"}},
        {"zandrils NOT starfall hastemplate:\"Infobox album\"", {"Quorvex Dawn"}},
        {"zandrils !\"over quorvex\" hastemplate:\"Infobox album\"", {"Quorvex Dawn"}},
        {"zandrils - starfall hastemplate:\"Infobox album\"", {"Starfall Over Quorvex"}},
        {"quorvex -hastemplate:\"Infobox album\"", {"The Zandrils"}},
        // A quote in a title: escaped it is a character; bare, it opens a
        // phrase that swallows the filter up to the next quote.
        {"loops on 12\\\" hastemplate:\"Infobox album\"", {"Loops on 12\""}},
        {"loops on 12\" hastemplate:\"Infobox album\"", {}},
        {"\"on 12\\\" compilation\" hastemplate:\"Infobox album\"", {"Loops on 12\""}},
        // An unbalanced quote is closed at the end.
        {"hastemplate:\"Infobox album\" \"starfall (mira vell", {"Starfall (Mira Vell album)"}},
        // Parentheses go, AND and OR change nothing: every word is needed.
        {"(quorvex OR starfall) AND zandrils hastemplate:\"Infobox album\"", {"Starfall Over Quorvex"}},
        {"quorvex && dawn || zandrils hastemplate:\"Infobox album\"", {"Quorvex Dawn"}},
        // Lower-case operators are words.
        {"quorvex not dawn hastemplate:\"Infobox album\"", {}},
        {"hastemplate:\"\" quorvex", {}},
    };
    for (const Case& c : cases) {
        Json answer = GetJson(WikiQuery(c.gsrsearch));
        EXPECT_EQ(answer.contains("query"), !c.titles.empty()) << c.gsrsearch;
        std::vector<std::string> byRank(c.titles.size());
        for (const Json& page : answer["query"]["pages"]) {
            size_t index = page["index"];
            ASSERT_GE(index, 1u) << c.gsrsearch;
            ASSERT_LE(index, byRank.size()) << c.gsrsearch << ": " << page["title"];
            byRank[index - 1] = page["title"];
        }
        EXPECT_EQ(byRank, c.titles) << c.gsrsearch;
    }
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
