// The demo site as the open services: the answers the plug-ins read must
// have the shapes the real services send, or the plug-ins' tests against it
// prove nothing.

#include "tests/e2e/sources/Process.h"
#include "tools/demo-site/Services.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

using Json = nlohmann::json;

namespace {

// Release ids the demo data is keyed by; each test picks the release whose search entry or archive
// listing has the shape it checks, as the trailing notes on each id say.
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

// One hop of a redirect chain: the status, the Location and Content-Type headers as
// `get_header_value` reads them, and the body.
struct Answer {
    int status = 0;
    std::string location, type, body;
};

class DemoServices : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(site.Ok()) << site.Errors(); }

    // A new client for every request, so each hop of a chain is its own connection. The fixed
    // User-Agent is sent with each request, and the Result is falsy when no answer came.
    httplib::Result Get(const std::string& target)
    {
        httplib::Client client("127.0.0.1", site.Port());
        return client.Get(target.c_str(), {{"User-Agent", "SleeveFind/test"}});
    }

    // Any missing answer or status other than 200 is logged as a non-fatal failure and yields a
    // null Json. The caller's later checks then run against empty values instead of ending the
    // test.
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
        // The first answer is first in the vector; `back()` is the last one fetched.
        std::vector<Answer> chain;
        // Six requests at most: the first, plus one for each of up to five redirects. If the sixth
        // is still a redirect, it is kept in the vector and the loop ends there.
        for (int hop = 0; hop < 6; ++hop) {
            auto res = Get(target);
            if (!res) {
                ADD_FAILURE() << "no answer to " << target;
                break;
            }
            chain.push_back({res->status, res->get_header_value("Location"), res->get_header_value("Content-Type"),
                             res->body});
            // Only 3xx answers are followed; a 200, 4xx or 5xx ends the chain, so a successful
            // chain's last entry is the final answer.
            if (res->status < 300 || res->status >= 400)
                break;
            // Each Location must be an absolute address on the site; `PathOf` cuts it to the path
            // for the next request.
            target = PathOf(chain.back().location);
        }
        return chain;
    }

    // The path of an absolute address on the site.
    std::string PathOf(const std::string& address)
    {
        // `rfind(prefix, 0) == 0` tests that the address starts with the site's base. A mismatch
        // is only logged, and the cut below still runs. Base ends in "/", as the addresses built
        // from it elsewhere show, so "/" is put back: base + "archive/x" gives "/archive/x".
        EXPECT_EQ(address.rfind(site.Base(), 0), 0u) << address;
        return "/" + address.substr(site.Base().size());
    }

    DemoSiteProcess site;
};

// httplib's query-parameter encoding, used for the search terms placed in query strings.
std::string Encode(const std::string& text)
{
    return httplib::detail::encode_query_param(text);
}

// Keeps ASCII letters and digits and every byte listed in `raw`. Each other byte becomes "%" and
// two lower-case hex digits. A blank gives "%20"; the UTF-8 bytes of "é" give "%c3%a9".
std::string PercentEncode(const std::string& text, const char* raw)
{
    // Lower-case hex matters: the hrefs the folder-index test looks for are written as "%c3%a9".
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::strchr(raw, c))
            out += static_cast<char>(c);
        else
            out += std::string("%") + d[c >> 4] + d[c & 15];
    }
    return out;
}

// A path as Apache's folder index writes it: raw ( ) , ' ! & and %20.
std::string ApacheLike(const std::string& text)
{
    // "Dust & Echoes (USA)" comes out as "Dust%20&%20Echoes%20(USA)": the "&", "(" and ")" stay
    // raw.
    return PercentEncode(text, "$-_.+!*'(),:@&=/~");
}

// RetroArch's form: every byte but A-Za-z0-9-._~ encoded.
std::string FullyEncoded(const std::string& text)
{
    // "Dust & Echoes (USA)" comes out as "Dust%20%26%20Echoes%20%28USA%29".
    return PercentEncode(text, "-._~");
}

// Each query's titles must come back in the listed order with a matching count. Every entry seen
// along the way is kept by id for the shape checks that follow.
TEST_F(DemoServices, ReleaseSearchMatchesEveryWordAndAnswersInTheDatabaseShape)
{
    // `titles` holds the expected title of each hit, best first; an empty list means the search
    // must find nothing.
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
    // A release found by several queries is stored again each time, so the last copy seen is the
    // one checked below.
    std::map<std::string, Json> byId;
    for (const Case& c : cases) {
        // A limit of 25 is above every expected list here, so "count" has to equal the number of
        // titles.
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
    // These two searches only add the Harbor Lights and Nightglass entries to `byId`; their
    // results are not checked.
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
        // Stops the test if the release never turned up. `byId[...]` would otherwise add a null
        // entry and every check below would fail in a less readable way.
        ASSERT_TRUE(byId.count(s.mbid));
        const Json& r = byId[s.mbid];
        // Whether "score" is a string or a number must match the writer of this release's era.
        EXPECT_EQ(r["score"].is_string(), s.stringScore) << r["score"];
        for (const Json& credit : r["artist-credit"]) {
            // Whether the credit itself carries a "name" must match `creditNamed`. The artist's
            // own name must be there in every case.
            EXPECT_EQ(credit.contains("name"), s.creditNamed);
            EXPECT_TRUE(credit["artist"]["name"].is_string());
        }
        // `nullptr` means the key is absent. An empty string means the key is present with the
        // value "".
        EXPECT_EQ(r.contains("barcode"), s.barcode != nullptr);
        if (s.barcode) {
            EXPECT_EQ(r["barcode"], s.barcode);
        }
    }

    // The first release of today's listing carries the fullest entry, so its fields are checked
    // one by one.
    const Json& first = byId[kQuorvexDawn];
    EXPECT_EQ(first["date"], "1999-05-03");
    EXPECT_EQ(first["country"], "GB");
    EXPECT_EQ(first["artist-credit"][0]["name"], "The Zandrils");
    EXPECT_EQ(first["release-group"]["primary-type"], "Album");
    // "count" is the number of media, "track-count" the tracks of them all.
    EXPECT_EQ(first["count"], 2);
    // Two media, which is also the "count" just checked.
    ASSERT_EQ(first["media"].size(), 2u);
    int tracks = 0;
    for (const Json& medium : first["media"]) {
        EXPECT_EQ(medium["format"], "CD");
        // 36 characters is the length of a hyphenated UUID, the same form as the ids above.
        EXPECT_EQ(medium["id"].get<std::string>().size(), 36u);
        EXPECT_TRUE(medium["disc-count"].is_number());
        tracks += medium["track-count"].get<int>();
    }
    // The release's "track-count" must be the sum of its media's track counts.
    EXPECT_EQ(first["track-count"], tracks);
    EXPECT_EQ(byId[kStarfallLive]["count"], 2);
    // The live release's second medium has no format, so the key must be left out rather than sent
    // empty.
    EXPECT_FALSE(byId[kStarfallLive]["media"][1].contains("format"));
    // Label entries hold only what is known; "[none]" stands as it is.
    EXPECT_EQ(first["label-info"][0]["catalog-number"], "ZAN 001");
    // The first label entry has both a catalog number and a label name.
    EXPECT_EQ(first["label-info"][0]["label"]["name"], "Brindle Records");
    // In the reissue, the second label's catalog number is the literal text "[none]".
    EXPECT_EQ(byId[kQuorvexReissue]["label-info"][1]["catalog-number"], "[none]");
    // A label entry with only a catalog number has no "label" key at all.
    EXPECT_EQ(byId[kDejaLune]["label-info"], Json::parse(R"([{"catalog-number":"LUNE-01"}])"));
    // The promo has no label entries, so "label-info" is left out entirely.
    EXPECT_FALSE(byId[kMiraVellPromo].contains("label-info"));
    // The disambiguation only when there is one.
    EXPECT_EQ(byId[kMiraVellPromo]["disambiguation"], "promo");
    // The plain release has no disambiguation key at all, rather than an empty one.
    EXPECT_FALSE(byId[kMiraVell].contains("disambiguation"));

    // A release without date or country leaves the keys out; a credit of two
    // artists carries the join phrase.
    EXPECT_FALSE(byId[kStarfallLive].contains("date"));
    // The live release has neither date nor country, and both keys are absent.
    EXPECT_FALSE(byId[kStarfallLive].contains("country"));
    // The join phrase sits on the first credit and links it to the second.
    EXPECT_EQ(byId[kNightglass]["artist-credit"][0]["joinphrase"], " feat. ");
    // The featured artist's name keeps its accent as stored.
    EXPECT_EQ(byId[kNightglass]["artist-credit"][1]["artist"]["name"], "Zoë Marrow");

    // limit cuts the list, count still tells them all.
    Json limited = GetJson("/ws/2/release/?query=starfall&fmt=json&limit=2");
    // With limit=2, the list holds only two entries. "count" still gives six, the number of titles
    // the "starfall" case expects.
    EXPECT_EQ(limited["releases"].size(), 2u);
    EXPECT_EQ(limited["count"], 6);
    // A non-numeric limit and a query that is only a blank must both give 400 with a JSON body
    // whose "error" is a string.
    for (const char* target : {"/ws/2/release/?query=starfall&fmt=json&limit=x", "/ws/2/release/?query=%20&fmt=json"}) {
        auto bad = Get(target);
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 400) << target;
        EXPECT_TRUE(Json::parse(bad->body)["error"].is_string()) << bad->body;
    }
}

// Each listing goes through two redirects before the JSON. This is checked with and without a
// trailing slash after the id.
TEST_F(DemoServices, ArchiveListingIsA307ToTheItemThenA302ToItsStorage)
{
    for (std::string suffix : {"", "/"}) {
        std::vector<Answer> chain = Chain(std::string("/caa/release/") + kQuorvexReissue + suffix);
        // Exactly three answers: the redirect service, the item, and the storage server.
        ASSERT_EQ(chain.size(), 3u) << suffix;
        // The redirect service: an absolute Location and its "See:" body.
        const std::string index = site.Base() + "archive/download/mbid-" + kQuorvexReissue + "/index.json";
        // 307, not 302: the first hop comes from the redirect service.
        EXPECT_EQ(chain[0].status, 307);
        EXPECT_EQ(chain[0].location, index);
        // The body of the first hop repeats the Location after "See: " and ends with a newline.
        EXPECT_EQ(chain[0].body, "See: " + index + "\n");
        EXPECT_EQ(chain[0].type, "text/plain; charset=utf-8");
        // archive.org: to the server holding the item.
        EXPECT_EQ(chain[1].status, 302);
        // The second hop picks a storage host and folder given only as digits. The pattern accepts
        // any numbers there, as long as the item folder and file name follow.
        EXPECT_TRUE(std::regex_match(chain[1].location,
                                     std::regex(site.Base() + "archive/storage/ia[0-9]+/[0-9]+/items/mbid-" +
                                                kQuorvexReissue + "/index\\.json")))
            << chain[1].location;
        EXPECT_EQ(chain[2].status, 200);
        EXPECT_EQ(chain[2].type, "application/json");
        // The final listing names its release by its musicbrainz.org address.
        EXPECT_EQ(Json::parse(chain[2].body)["release"], std::string("https://musicbrainz.org/release/") + kQuorvexReissue);
    }
    // A fresh request to the first hop, made only to check that it sends the open cross-origin
    // header.
    auto res = Get(std::string("/caa/release/") + kQuorvexReissue);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
}

// Fetches four listings. Then each image and thumbnail address is followed through both redirects,
// and the bytes are compared with the drawn files they should be.
TEST_F(DemoServices, ArchiveImagesReachTheirFilesThroughTheSameTwoRedirects)
{
    // `back()` is the listing itself, reached after both redirects.
    Json today = Json::parse(Chain(std::string("/caa/release/") + kQuorvexDawn).back().body);
    Json old = Json::parse(Chain(std::string("/caa/release/") + kHarborLights).back().body);
    Json pdf = Json::parse(Chain(std::string("/caa/release/") + kStarfallOver).back().body);
    Json png = Json::parse(Chain(std::string("/caa/release/") + kNightglass).back().body);
    std::vector<std::string> types;
    for (const Json& image : today["images"])
        types.push_back(image["types"][0]);
    // The first type of each image, in listing order.
    EXPECT_EQ(types, (std::vector<std::string>{"Front", "Back", "Medium", "Medium", "Booklet", "Tray"}));
    EXPECT_EQ(today["images"][0]["front"], true);
    EXPECT_EQ(today["images"][1]["back"], true);
    // The first medium scan is not the front even though it comes third, so "front" is false
    // there.
    EXPECT_EQ(today["images"][2]["front"], false);

    // Each image and thumbnail: 307 to the download address, 302 to the
    // storage, which serves the drawn file in its own format; thumbnails
    // are JPEGs whatever the original is.
    const std::string caa = std::string(DEMO_SITE_DATA) + "/services/caa/";
    // `listing` and `image` select one image entry. `thumbnail` is a key of its "thumbnails"
    // object, such as "250", "large" or "1200". `file` names the expected file under the caa
    // folder, and `type` the expected Content-Type.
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
        // `c.listing` points at one of the four listings parsed above, which all outlive this
        // loop.
        const Json& image = (*c.listing)["images"][c.image];
        // The address is taken from the listing itself, not built, so the listing's own form of it
        // is what gets followed.
        std::string address = c.thumbnail.empty() ? image["image"] : image["thumbnails"][c.thumbnail];
        SCOPED_TRACE(address);
        std::vector<Answer> chain = Chain(PathOf(address));
        ASSERT_EQ(chain.size(), 3u);
        EXPECT_EQ(chain[0].status, 307);
        // The first hop's body repeats whatever Location that hop gave.
        EXPECT_EQ(chain[0].body, "See: " + chain[0].location + "\n");
        EXPECT_EQ(chain[1].status, 302);
        // Fatal here, because the body comparison below would be meaningless on an error page.
        ASSERT_EQ(chain[2].status, 200);
        EXPECT_EQ(chain[2].type, c.type);
        std::string expected = ReadFileBytes(caa + c.file);
        // More than 500 bytes, so a missing or near-empty expected file cannot match an equally
        // empty body.
        ASSERT_GT(expected.size(), 500u) << c.file;
        // `EXPECT_TRUE` on `==` keeps binary bodies out of the failure message.
        EXPECT_TRUE(chain[2].body == expected);
        bodies.push_back(chain[2].body);
    }
    // Every part is its own picture, so a byte check tells them apart.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(std::unique(bodies.begin(), bodies.end()), bodies.end());

    // Any extension asked for, front and back by name, sizes with or
    // without an extension: the file's real name.
    const std::string id = old["images"][0]["id"];
    // Every first hop of these forms must point at this prefix followed by the real file name.
    const std::string download = site.Base() + "archive/download/mbid-" + kHarborLights + "/mbid-" + kHarborLights + "-";
    std::string release = std::string("/caa/release/") + kHarborLights + "/";
    // `asked` is what goes after the release in the request; `file` is the name the download
    // address must carry. Asking for "front-500.jpg" must lead to the id followed by
    // "_thumb500.jpg".
    struct Form {
        std::string asked, file;
    } forms[] = {{id + ".gif", id + ".png"},        {"front", id + ".png"},
                 {"front-500.jpg", id + "_thumb500.jpg"}, {id + "-1200", id + "_thumb1200.jpg"},
                 {"back.png", old["images"][1]["id"].get<std::string>() + ".jpg"}};
    for (const Form& f : forms) {
        std::vector<Answer> chain = Chain(release + f.asked);
        ASSERT_FALSE(chain.empty());
        EXPECT_EQ(chain[0].location, download + f.file) << f.asked;
        // Whatever the request's form, the chain must still end in the file.
        EXPECT_EQ(chain.back().status, 200) << f.asked;
    }
}

// Each era's listing is checked for the scheme of "release", the type of "id", the number of
// thumbnails, the suffix of the image address, the key order, and the separators.
TEST_F(DemoServices, ListingsHaveTheShapeOfTheYearTheyWereWritten)
{
    // `release` is the scheme expected in the "release" address. `image` is the index of the image
    // checked, and `suffix` the ending its address must have.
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
        // `ordered_json` keeps keys in the order of the body, so the key-order check below sees
        // the writer's order. A plain `Json` would always sort them.
        nlohmann::ordered_json listing = nlohmann::ordered_json::parse(body);
        EXPECT_EQ(listing["release"], std::string(e.release) + "://musicbrainz.org/release/" + e.mbid);
        const auto& image = listing["images"][e.image];
        EXPECT_EQ(image["id"].is_string(), e.stringId);
        EXPECT_EQ(image["edit"].is_number(), true);
        // Two thumbnails in the older listings, five in the newer ones.
        EXPECT_EQ(image["thumbnails"].size(), e.thumbnails);
        for (const auto& thumb : image["thumbnails"])
            EXPECT_EQ(thumb.get<std::string>().substr(thumb.get<std::string>().size() - 4), ".jpg");
        std::string address = image["image"];
        // The original's address ends with the suffix of its era; a PNG original shows ".jpg" in
        // the oldest one.
        EXPECT_EQ(address.substr(address.size() - e.suffix.size()), e.suffix);
        std::vector<std::string> keys;
        for (const auto& item : image.items())
            keys.push_back(item.key());
        // Only the newer writers put the image keys in sorted order.
        EXPECT_EQ(std::is_sorted(keys.begin(), keys.end()), e.sortedKeys);
        // Spaced output has `", "` between items and never `":"` without a blank. Compact output
        // is the reverse, so both checks flip together with `spaced`.
        EXPECT_EQ(body.find("\", \"") != std::string::npos, e.spaced);
        EXPECT_EQ(body.find("\":\"") == std::string::npos, e.spaced);
    }
    // Python writes non-ASCII as \u escapes, Perl as UTF-8.
    std::string python = Chain(std::string("/caa/release/") + kNightglass).back().body;
    EXPECT_NE(python.find("Disque 1 \\u2013 \\u00e9dition limit\\u00e9e"), std::string::npos);
    std::string perl = Chain(std::string("/caa/release/") + kQuorvexReissue).back().body;
    // Here the en dash must appear as raw UTF-8 between the quotes.
    EXPECT_NE(perl.find("\"CD2 – bonus disc\""), std::string::npos);

    // Disc scans with their comments, in listing order.
    Json club = Json::parse(Chain(std::string("/caa/release/") + kQuorvexClub).back().body);
    std::vector<std::string> comments;
    for (const Json& image : club["images"])
        comments.push_back(image["comment"]);
    // Disc 2's scan comes before Disc 1's; the check fixes the listing order, not a sorted one.
    // The other images carry empty comments.
    EXPECT_EQ(comments, (std::vector<std::string>{"", "Disc 2", "Disc 1", ""}));
    // Several types on one image.
    Json reissue = Json::parse(perl);
    // An image can carry two types; with "Front" among them, its "front" flag is true.
    EXPECT_EQ(reissue["images"][0]["types"], Json::parse(R"(["Front","Booklet"])"));
    EXPECT_EQ(reissue["images"][0]["front"], true);
}

// Every error is an HTML page with the open cross-origin header. Each must hold a paragraph
// starting with the expected message.
TEST_F(DemoServices, ArchiveErrorsAreTheRedirectServicesPages)
{
    // The Location of the second hop is a file in the storage folder of today's release.
    const std::string storage = Chain(std::string("/caa/release/") + kQuorvexDawn)[1].location;
    // The folder is everything up to and including the last "/", turned into a path. The probes
    // below climb out of it or name a file it does not hold.
    const std::string folder = PathOf(storage.substr(0, storage.rfind('/') + 1));
    struct Case {
        std::string target;
        int status;
        // `says` must appear right after a "<p>" in the body.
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
        // `rfind(..., 0) == 0` tests that the page starts with the lower-case doctype line.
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
    // The parameters go out in this fixed order. `changed` replaces a value by name, and an empty
    // value drops that parameter.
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
        // "&" goes before every parameter but the first, decided by whether the target still ends
        // with "?". Every value is query-encoded.
        if (!v.empty())
            target += (target.back() == '?' ? "" : "&") + name + "=" + Encode(v);
    }
    return target;
}

std::string WikiSearch(const std::string& words, const std::string& infobox,
                       const std::map<std::string, std::string>& changed = {})
{
    // With "starfall" and "Infobox film", gsrsearch becomes `starfall hastemplate:"Infobox film"`.
    return WikiQuery(words + " hastemplate:\"" + infobox + "\"", changed);
}

// Each search must find exactly the expected articles. Each page's "index" gives its rank, while
// the pages themselves come ordered by page id.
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
        // One slot per expected title. Each page's 1-based "index" places its title, so a page
        // ranked outside the list stops the test. An unfilled slot stays empty and fails the
        // comparison.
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
        // Pages are listed by page id, not by rank.
        EXPECT_TRUE(std::is_sorted(pageIds.begin(), pageIds.end())) << c.words;
    }

    // The listing order is not the rank: the second hit comes first.
    Json xbox = GetJson(WikiSearch("starfall Xbox", "Infobox video game"));
    // The first page listed is the second-ranked hit, as the page-id order puts it first.
    const Json& page = xbox["query"]["pages"][0];
    EXPECT_EQ(page["title"], "Starfall Tactics 2");
    EXPECT_EQ(page["index"], 2);
    // A 640 x 905 original: its thumbnail fits 500 x 500 and is served.
    EXPECT_EQ(page["original"]["width"], 640);
    EXPECT_EQ(page["thumbnail"]["height"], 500);
    // The original is 640 wide and 905 high. Fitting it in 500 x 500 gives height 500 and width
    // 640 * 500 / 905 = 353.6, rounded to 354.
    EXPECT_EQ(page["thumbnail"]["width"], 354);
    EXPECT_FALSE(page.contains("pageimage")); // only with piprop=name
    std::string wiki = std::string(DEMO_SITE_DATA) + "/services/wiki/";
    // Both addresses are absolute on the site and are fetched as paths; their bytes must match the
    // drawn files for this page.
    auto original = Get(PathOf(page["original"]["source"]));
    auto thumb = Get(PathOf(page["thumbnail"]["source"]));
    ASSERT_TRUE(original && thumb);
    EXPECT_TRUE(original->body == ReadFileBytes(wiki + "19034.jpg"));
    EXPECT_TRUE(thumb->body == ReadFileBytes(wiki + "19034-thumb.jpg"));

    // A small original is its own thumbnail; a name with accents is encoded.
    Json lune = GetJson(WikiSearch("deja lune", "Infobox album"));
    const Json& lunePage = lune["query"]["pages"][0];
    // The whole thumbnail object equals the original: same source, width and height.
    EXPECT_EQ(lunePage["thumbnail"], lunePage["original"]);
    std::string source = lunePage["original"]["source"];
    // The UTF-8 bytes of "é" and "à" must appear percent-encoded in upper-case hex.
    EXPECT_NE(source.find("D%C3%A9j%C3%A0_Lune_cover.jpg"), std::string::npos) << source;
    auto luneBytes = Get(PathOf(source));
    ASSERT_TRUE(luneBytes);
    EXPECT_TRUE(luneBytes->body == ReadFileBytes(wiki + "70419.jpg"));
}

// One PNG and one SVG original. Each thumbnail address must end as expected and sit under
// "/thumb/", and both files must come back with their own Content-Type and drawn bytes.
TEST_F(DemoServices, EncyclopediaPicturesKeepTheirFormatsAndADrawingIsRenderedAsPng)
{
    const std::string wiki = std::string(DEMO_SITE_DATA) + "/services/wiki/";
    struct Case {
        std::string words, infobox;
        // `thumbEnd` is the ending the thumbnail address must have, `thumbFile` the drawn file its
        // bytes must equal, and `thumbType` its Content-Type.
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
        // The thumbnail first, then the original, each checked for status, type and bytes.
        for (auto [address, file, type] : {std::make_tuple(thumb, c.thumbFile, c.thumbType),
                                           std::make_tuple(page["original"]["source"].get<std::string>(),
                                                           c.originalFile, c.originalType)}) {
            auto res = Get(PathOf(address));
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 200) << address;
            EXPECT_EQ(res->get_header_value("Content-Type"), type) << address;
            std::string expected = ReadFileBytes(wiki + file);
            // More than 200 bytes, so an empty read cannot pass as a match.
            ASSERT_GT(expected.size(), 200u) << file;
            EXPECT_TRUE(res->body == expected) << address;
        }
    }
    // The SVG's thumbnail file itself must start with the PNG signature.
    EXPECT_EQ(ReadFileBytes(wiki + "38861-thumb.png").compare(0, 8, "\x89PNG\r\n\x1A\n"), 0);
}

// Each gsrsearch is sent as written, with the other parameters left at the plug-in's values. The
// titles found, in rank order, show how the words, quotes and operators were read.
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
        // "query" must be absent when nothing matches and present when something does.
        EXPECT_EQ(answer.contains("query"), !c.titles.empty()) << c.gsrsearch;
        std::vector<std::string> byRank(c.titles.size());
        for (const Json& page : answer["query"]["pages"]) {
            size_t index = page["index"];
            ASSERT_GE(index, 1u) << c.gsrsearch;
            // The page's title is printed too, to show which unexpected hit came in.
            ASSERT_LE(index, byRank.size()) << c.gsrsearch << ": " << page["title"];
            byRank[index - 1] = page["title"];
        }
        EXPECT_EQ(byRank, c.titles) << c.gsrsearch;
    }
}

// Checks the bare answer with no hits, a page without a picture, the license filter, the older
// keyed format, and continuation past the limit.
TEST_F(DemoServices, EncyclopediaAnswersWithoutImagesOrHitsLikeTheRealApi)
{
    // No hits: no "query" key at all.
    auto none = Get(WikiSearch("nothing like this", "Infobox film"));
    ASSERT_TRUE(none);
    // The exact compact body: only the batch flag, with no "query" key.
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
    // In format version 1, "batchcomplete" is an empty string, not true.
    EXPECT_EQ(v1["batchcomplete"], "");
    ASSERT_TRUE(v1["query"]["pages"].is_object());
    // Version 1 keys the pages by their page id as a string.
    EXPECT_EQ(v1["query"]["pages"]["61077"]["title"], "Starfall (Mira Vell album)");
    EXPECT_EQ(v1["query"]["pages"]["61077"]["index"], 1);

    // More hits than asked for: the rest through "continue".
    Json firstOnly = GetJson(WikiSearch("", "Infobox video game", {{"gsrlimit", "3"}}));
    EXPECT_EQ(firstOnly["query"]["pages"].size(), 3u);
    EXPECT_EQ(firstOnly["continue"]["gsroffset"], 3);
}

// Width and height of a PNG (its IHDR) or a JPEG (its first frame
// header); 0 x 0 for anything else.
std::pair<int, int> PictureSize(const std::string& b)
{
    // Reads past the end give 0 instead of overrunning, so a short or cut file falls through to
    // the 0 x 0 answer.
    auto byte = [&b](size_t i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0u; };
    // A big-endian 16-bit value from two bytes: bytes 0x01 0xF4 give 500.
    auto be16 = [&](size_t i) { return static_cast<int>(byte(i) << 8 | byte(i + 1)); };
    // A PNG has its 8-byte signature, then a 4-byte chunk length, then "IHDR" at byte 12. Width
    // and height follow at 16 and 20 as big-endian 32-bit values, each put together from two
    // 16-bit halves.
    if (b.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0 && b.compare(12, 4, "IHDR") == 0)
        return {be16(16) << 16 | be16(18), be16(20) << 16 | be16(22)};
    // Anything that does not start with the JPEG start-of-image bytes FF D8 is not measured.
    if (byte(0) != 0xFF || byte(1) != 0xD8)
        return {0, 0};
    // Walks the segments after the start marker. Each is FF, a marker byte and a 2-byte length
    // that counts itself but not the marker, so a segment at 2 with length 16 puts the next one at
    // 20. `i + 9 < size` keeps all the frame-header fields read below inside the string.
    for (size_t i = 2; i + 9 < b.size();) {
        if (byte(i) != 0xFF)
            return {0, 0};
        unsigned marker = byte(i + 1);
        // Frame headers C0 to C3 hold the precision at i+4, the height at i+5 and the width at
        // i+7. The pair is returned width first.
        if (marker >= 0xC0 && marker <= 0xC3)
            return {be16(i + 7), be16(i + 5)};
        i += 2 + static_cast<size_t>(be16(i + 2));
    }
    return {0, 0};
}

// Entities, then %XX, as a client of the index reads an href.
std::string HrefName(std::string href)
{
    // The three entities are undone in this order. The %XX escapes are then decoded with "+" kept
    // as it is, so "Dust%20&amp;%20Echoes" gives "Dust & Echoes".
    for (auto [entity, text] : {std::pair<std::string, std::string>{"&amp;", "&"}, {"&#39;", "'"}, {"&quot;", "\""}})
        for (size_t at; (at = href.find(entity)) != std::string::npos;)
            href.replace(at, entity.size(), text);
    return httplib::detail::decode_url(href, false);
}

// Adds the catalogue the site serves from, loaded after the site check, so tests can compare the
// served listings and files with it.
class DemoMedia : public DemoServices
{
protected:
    void SetUp() override
    {
        DemoServices::SetUp();
        std::string error;
        // A catalogue that will not load stops the test, printing the loader's message.
        ASSERT_TRUE(services.Load(std::string(DEMO_SITE_DATA) + "/services.txt", &error)) << error;
    }

    // The bytes of a drawn file under the services folder of the demo data.
    std::string Data(const std::string& file) { return ReadFileBytes(std::string(DEMO_SITE_DATA) + "/services/" + file); }

    demosite::Services services;
};

// The folder is asked for in the fully encoded form, and the index must answer in Apache's. The
// page must link exactly the folder's box arts from the catalogue, in name order.
TEST_F(DemoMedia, LibretroListsAFolderAsApachesAutoindexDoes)
{
    struct Case {
        std::string folder;
        // Each href must appear exactly as written, entities and escapes included.
        std::vector<std::string> hrefs; // some, as Apache writes them
    } cases[] = {
        {"Sony - PlayStation 2",
         {"Tidewater%20Rally%20(Europe)%20(En,Fr,De).png", "Lighthouse%20Keepers,%20The%20(USA).png",
          "Orbit%20Runner%20-%20Pilot's%20Cut!%20(Japan).png", "Neon%20Harbor%20_%20Night%20Shift%20(USA).png"}},
        {"Microsoft - Xbox", {"Dust%20&amp;%20Echoes%20(USA).png"}},
        {"Sony - PlayStation", {"Orbit%20Caf%c3%a9%20(France).png"}},
        {"DOS", {"Lantern%20Keep%20Deluxe%20(1999)(Brightmoor).png"}},
    };
    // Captures the href and the link text of every link on the page.
    const std::regex link("<a href=\"([^\"]*)\">([^<]*)</a>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string path = "/libretro/" + FullyEncoded(c.folder) + "/Named_Boxarts/";
        auto res = Get(path);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/html", 0), 0u);
        // mod_autoindex sends no validators by default.
        EXPECT_FALSE(res->has_header("ETag"));
        EXPECT_FALSE(res->has_header("Last-Modified"));
        const std::string& page = res->body;
        EXPECT_EQ(page.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html>\n <head>\n  <title>Index of "
                             "/libretro/" + c.folder + "/Named_Boxarts</title>", 0), 0u) << page;
        // The four column-sort links of the index header; the name column offers descending order.
        for (const char* sort : {"?C=N;O=D", "?C=M;O=A", "?C=S;O=A", "?C=D;O=A"})
            EXPECT_NE(page.find(std::string("<a href=\"") + sort + "\">"), std::string::npos) << sort;
        // The parent link uses the Apache form of the folder, followed by fixed padding and the
        // cell's end tag.
        EXPECT_NE(page.find("<a href=\"/libretro/" + ApacheLike(c.folder) + "/\">Parent Directory</a>       </td>"),
                  std::string::npos);
        for (const std::string& href : c.hrefs)
            EXPECT_NE(page.find("<a href=\"" + href + "\">"), std::string::npos) << href;

        // Every box art of the folder and nothing else, by its href; the
        // link text is cut to 23 characters as "..>".
        std::vector<std::string> listed, expected;
        for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it) {
            std::string href = (*it)[1], text = (*it)[2];
            // Sort links start with "?" and the parent link with "/"; neither is a box art.
            if (href[0] == '?' || href[0] == '/')
                continue;
            listed.push_back(HrefName(href));
            const std::string& name = listed.back();
            // Counts UTF-8 characters by skipping continuation bytes of the form 10xxxxxx: "Café"
            // is 5 bytes but 4 characters.
            size_t characters = std::count_if(name.begin(), name.end(), [](char ch) { return (ch & 0xC0) != 0x80; });
            // Link text is cut to "..&gt;" exactly when the name is longer than 23 characters.
            EXPECT_EQ(characters > 23, text.size() > 6 && text.substr(text.size() - 6) == "..&gt;") << text;
        }
        for (const demosite::Boxart& b : services.Boxarts())
            if (b.folder == c.folder)
                expected.push_back(b.name + ".png");
        std::sort(expected.begin(), expected.end());
        // `listed` is in page order and `expected` is sorted, so the page must list the files in
        // byte order of their names.
        EXPECT_EQ(listed, expected);
    }
}

// Every box art in the catalogue is fetched under both encodings, with type, length, validator and
// bytes checked. Then the conditional requests are checked on one file.
TEST_F(DemoMedia, LibretroServesThePngsUnderEitherEncodingWithApachesValidators)
{
    std::vector<std::string> bodies;
    for (const demosite::Boxart& b : services.Boxarts()) {
        SCOPED_TRACE(b.folder + "/" + b.name);
        // Drawn files are named by the catalogue number; over 1000 bytes, so an empty read cannot
        // pass.
        const std::string file = Data("libretro/" + std::to_string(b.number) + ".png");
        ASSERT_GT(file.size(), 1000u);
        // Apache's href form and RetroArch's, which encodes all but A-Za-z0-9-._~.
        const std::string folder = "/libretro/" + ApacheLike(b.folder) + "/Named_Boxarts/";
        // The Apache form keeps "&", "(" and ")" raw; RetroArch's encodes them. Both must reach
        // the same file.
        for (const std::string& target : {folder + ApacheLike(b.name) + ".png",
                                          "/libretro/" + FullyEncoded(b.folder) + "/Named_Boxarts/" + FullyEncoded(b.name) + ".png"}) {
            auto res = Get(target);
            ASSERT_TRUE(res) << target;
            ASSERT_EQ(res->status, 200) << target;
            EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
            EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(file.size()));
            EXPECT_FALSE(res->get_header_value("Last-Modified").empty());
            EXPECT_TRUE(res->body == file) << target;
        }
        auto size = PictureSize(file);
        // The served PNG's own header must agree with the catalogue's size, and none is wider than
        // 512.
        EXPECT_EQ(size, std::make_pair(b.width, b.height));
        EXPECT_LE(size.first, 512);
        bodies.push_back(file);
    }
    std::sort(bodies.begin(), bodies.end());
    // Sorting then `unique` reaching `end()` means no two box arts share bytes.
    EXPECT_EQ(std::unique(bodies.begin(), bodies.end()), bodies.end());

    // A copy kept by its validators is not sent again.
    const std::string png = "/libretro/Microsoft%20-%20Xbox/Named_Boxarts/Dust%20%26%20Echoes%20(USA).png";
    auto first = Get(png);
    ASSERT_TRUE(first);
    const std::string etag = first->get_header_value("ETag");
    // The ETag is two lower-case hex numbers joined by "-", inside double quotes.
    EXPECT_TRUE(std::regex_match(etag, std::regex("\"[0-9a-f]+-[0-9a-f]+\""))) << etag;
    // A separate client, so only the conditional header is sent with these three requests.
    httplib::Client client("127.0.0.1", site.Port());
    auto same = client.Get(png.c_str(), {{"If-None-Match", etag}});
    auto since = client.Get(png.c_str(), {{"If-Modified-Since", first->get_header_value("Last-Modified")}});
    // A tag that does not match must get the full file again.
    auto changed = client.Get(png.c_str(), {{"If-None-Match", "\"0-0\""}});
    ASSERT_TRUE(same && since && changed);
    EXPECT_EQ(same->status, 304);
    EXPECT_EQ(since->status, 304);
    EXPECT_EQ(changed->status, 200);
}

TEST_F(DemoMedia, LibretroAnswersApachesNotFoundAndMovesAFolderWithoutItsSlash)
{
    // A system the site lacks, a folder differing only in case, "_" where the name has "&", and a
    // subfolder that is not served: all must give Apache's 404 page.
    for (std::string target : {"/libretro/Nintendo%20-%20Game%20Boy/Named_Boxarts/",
                               "/libretro/Microsoft%20-%20XBOX/Named_Boxarts/",
                               "/libretro/Microsoft%20-%20Xbox/Named_Boxarts/Dust%20_%20Echoes%20(USA).png",
                               "/libretro/Microsoft%20-%20Xbox/Named_Titles/"}) {
        auto res = Get(target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << target;
        EXPECT_EQ(res->body.rfind("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>404 Not Found", 0),
                  0u) << res->body;
    }
    // The folder without its trailing slash is moved to the same path with one, given as an
    // absolute address.
    auto moved = Get("/libretro/DOS/Named_Boxarts");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 301);
    EXPECT_EQ(moved->get_header_value("Location"), site.Base() + "libretro/DOS/Named_Boxarts/");
    // The server's root lists the systems as folders.
    auto root = Get("/libretro/");
    ASSERT_TRUE(root);
    // The root links each system as an encoded folder with a trailing slash, with the raw name and
    // slash as the link text.
    EXPECT_NE(root->body.find("<a href=\"Sony%20-%20PlayStation%202/\">Sony - PlayStation 2/</a>"), std::string::npos)
        << root->body;
}

// Each search's exact layout is checked by its text, and then its fields by parsing. The names
// found, in order, must match.
TEST_F(DemoMedia, ItunesAnswersInApplesLayoutAndType)
{
    struct Case {
        std::string query;
        // Films are named by trackName, albums by collectionName.
        std::vector<std::string> names; // collectionName or a film's trackName, in order
        std::string country;             // the store's three letters
    } cases[] = {
        {"term=quorvex%20dawn&country=US&media=music&entity=album&limit=50",
         {"Quorvex Dawn", "Quorvex Dawn (Deluxe Edition)"}, "USA"},
        {"term=starfall&country=nl&media=music&entity=album&limit=50",
         {"Starfall Over Quorvex", "Starfall", "Starfall (Acoustic) - EP", "Starfall Tactics (Original Soundtrack)"},
         "NLD"},
        {"term=starfall&country=DE&media=music&entity=album&limit=2", {"Starfall Over Quorvex", "Starfall"}, "DEU"},
        {"term=quiet%20mountains&country=US&media=movie&entity=movie&limit=50", {"Quiet Mountains"}, "USA"},
        {"term=starfall&country=US&media=movie&entity=movie&limit=50", {"Starfall"}, "USA"},
        {"term=zo%C3%AB%20marrow&country=GB&media=music&entity=album", {"Déjà Lune"}, "GBR"},
        {"term=nothing%20like%20this&country=US&media=music&entity=album&limit=50", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        auto res = Get("/itunes/search?" + c.query);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
        const std::string& body = res->body;
        // No hits: exactly this body, with the blank lines and no entries.
        if (c.names.empty()) {
            EXPECT_EQ(body, "\n\n\n{\n \"resultCount\":0,\n \"results\": []\n}\n\n\n");
            continue;
        }
        // The first object opens right after "[" and a newline.
        const std::string head = "\n\n\n{\n \"resultCount\":" + std::to_string(c.names.size()) + ",\n \"results\": [\n{";
        EXPECT_EQ(body.rfind(head, 0), 0u) << body;
        const std::string tail = "}]\n}\n\n\n";
        EXPECT_EQ(body.substr(body.size() - tail.size()), tail);
        // One object a line, ", " between fields, none after the colon.
        size_t objects = 0;
        // `++at` moves past each match, so the same object is never counted twice.
        for (size_t at = 0; (at = body.find("\n{\"wrapperType\":", at)) != std::string::npos; ++at)
            ++objects;
        EXPECT_EQ(objects, c.names.size());
        EXPECT_NE(body.find("\", \""), std::string::npos);
        Json answer = Json::parse(body);
        std::vector<std::string> names;
        for (const Json& r : answer["results"]) {
            // Film rows are "track" wrappers; everything else must be an album collection.
            bool film = r["wrapperType"] == "track";
            names.push_back(film ? r["trackName"] : r["collectionName"]);
            EXPECT_EQ(r["country"], c.country);
            if (film) {
                EXPECT_EQ(r["kind"], "feature-movie");
            } else {
                EXPECT_EQ(r["wrapperType"], "collection");
                EXPECT_EQ(r["collectionType"], "Album");
                EXPECT_TRUE(r["artistName"].is_string());
            }
            // Release dates must be whole hours in UTC.
            EXPECT_TRUE(std::regex_match(r["releaseDate"].get<std::string>(),
                                         std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:00:00Z")));
            const std::string art = r["artworkUrl100"];
            EXPECT_EQ(art.rfind(site.Base() + "itunes/art/", 0), 0u) << art;
            // The 100 px address ends in "/source/100x100bb.jpg", 21 characters. Taking off
            // "100x100bb.jpg", 13 characters, and adding "60x60bb.jpg" must give the 60 px
            // address.
            EXPECT_EQ(art.substr(art.size() - 21), "/source/100x100bb.jpg") << art;
            EXPECT_EQ(r["artworkUrl60"], art.substr(0, art.size() - 13) + "60x60bb.jpg");
        }
        EXPECT_EQ(names, c.names);
    }

    // A store front it does not know, or a bad limit: 400 with the key named.
    for (auto [query, key] : {std::pair<std::string, std::string>{"term=a&country=uk", "country"},
                              {"term=a&country=UK", "country"},
                              {"term=a&country=usa", "country"},
                              {"term=a&country=IC", "country"},
                              {"term=a&country=US&limit=x", "limit"}}) {
        auto res = Get("/itunes/search?" + query);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << query;
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
        EXPECT_EQ(res->body.rfind("{\n \"errorMessage\":\"Invalid value(s) for key(s): [" + key + "]\",\n \"queryParameters\":{", 0),
                  0u) << res->body;
        // The error also echoes the query parameters as an object.
        EXPECT_TRUE(Json::parse(res->body)["queryParameters"].is_object());
    }
}

// Artwork addresses name a box. The answer is fitted into it, but never larger than the stored
// picture, and where a drawn file exists the bytes must be that file.
TEST_F(DemoMedia, ItunesArtworkComesInTheBoxAskedForUpToItsOwnSize)
{
    Json albums = GetJson("/itunes/search?term=quorvex%20dawn&country=US&media=music&entity=album");
    Json films = GetJson("/itunes/search?term=quiet%20mountains&country=US&media=movie&entity=movie");
    ASSERT_FALSE(albums["results"].empty());
    ASSERT_FALSE(films["results"].empty());
    // Strips the file name, keeping the trailing "/", so other box sizes can be appended.
    auto folderOf = [](const Json& r) {
        std::string a = r["artworkUrl100"];
        return a.substr(0, a.rfind('/') + 1);
    };
    const std::string album = folderOf(albums["results"][0]), film = folderOf(films["results"][0]);
    // Drawn artwork is named by the album's collectionId or the film's trackId.
    const std::string albumFile = "itunes/" + std::to_string(albums["results"][0]["collectionId"].get<long long>());
    const std::string filmFile = "itunes/" + std::to_string(films["results"][0]["trackId"].get<long long>());
    struct Case {
        std::string address;
        int width, height;
        // Empty when the size has no drawn file and is made on request, as with 250 x 250.
        std::string file; // the drawn file it is, when one is
    } cases[] = {
        {album + "3000x3000bb.jpg", 1200, 1200, albumFile + ".jpg"},
        {album + "100000x100000-999.jpg", 1200, 1200, albumFile + ".jpg"},
        {album + "600x600bb.jpg", 600, 600, albumFile + "-600x600.jpg"},
        {album + "100x100bb.jpg", 100, 100, albumFile + "-100x100.jpg"},
        {album + "60x60bb.jpg", 60, 60, albumFile + "-60x60.jpg"},
        {album + "250x250bb-85.jpg", 250, 250, ""},
        {album + "1200x1200bb.jpg", 1200, 1200, albumFile + ".jpg"},
        // A film's portrait artwork fits in the square box.
        {film + "3000x3000bb.jpg", 800, 1200, filmFile + ".jpg"},
        {film + "600x600bb.jpg", 400, 600, filmFile + "-600x600.jpg"},
        {film + "100x100bb.jpg", 67, 100, filmFile + "-100x100.jpg"},
    };
    // The size is read from the JPEG's own frame header, not from the address. A box above the
    // stored 1200 gives 1200 and the stored file. A film of 800 x 1200 fits a 100 box as 800 * 100
    // / 1200 = 66.7, rounded to 67 wide.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto res = Get(PathOf(c.address));
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
        EXPECT_EQ(PictureSize(res->body), std::make_pair(c.width, c.height));
        if (!c.file.empty()) {
            EXPECT_TRUE(res->body == Data(c.file));
        }
    }
    // A name without "bb", a zero box, and an artwork id that does not exist must all give 404.
    for (std::string bad : {album + "600x600.jpg", album + "0x0bb.jpg", site.Base() + "itunes/art/1/source/100x100bb.jpg"}) {
        auto res = Get(PathOf(bad));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << bad;
    }
}

// Checks the compact album search body, its covers, paging and advanced query form, and that
// errors come as objects in a 200.
TEST_F(DemoMedia, DeezerAnswersCompactJsonWithEscapedSlashesAndErrorsInA200)
{
    auto res = Get("/deezer/search/album?q=starfall&limit=50");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    const std::string& body = res->body;
    EXPECT_EQ(body.rfind("{\"data\":[{\"id\":", 0), 0u) << body;
    // Slashes are sent as `\/`, so "://" never appears raw in the body, and there are no blanks
    // after commas.
    EXPECT_NE(body.find("\"link\":\"https:\\/\\/www.deezer.com\\/album\\/"), std::string::npos);
    EXPECT_EQ(body.find("://"), std::string::npos);
    EXPECT_EQ(body.find(", "), std::string::npos);
    Json answer = Json::parse(body);
    std::vector<std::string> titles;
    for (const Json& a : answer["data"]) {
        titles.push_back(a["artist"]["name"].get<std::string>() + " – " + a["title"].get<std::string>());
        EXPECT_EQ(a["type"], "album");
        const std::string md5 = a["md5_image"];
        // md5_image is either empty or 32 lower-case hex digits.
        EXPECT_TRUE(md5.empty() || std::regex_match(md5, std::regex("[0-9a-f]{32}"))) << md5;
        for (auto [key, size] : {std::pair<const char*, int>{"cover_small", 56}, {"cover_medium", 250},
                                 {"cover_big", 500}, {"cover_xl", 1000}}) {
            const std::string s = std::to_string(size);
            // Each of the four cover keys is built from the md5 and its square size; with an empty
            // md5, the address has an empty segment.
            EXPECT_EQ(a[key], site.Base() + "deezer/images/cover/" + md5 + "/" + s + "x" + s + "-000000-80-0-0.jpg");
        }
    }
    // Each entry is the artist's name, an en dash, and the title, in the order sent.
    EXPECT_EQ(titles, (std::vector<std::string>{"The Zandrils – Starfall Over Quorvex", "Mira Vell – Starfall",
                                                "Mira Vell – Starfall (Radio Edit)", "The Zandrils – Starfall Live"}));
    EXPECT_EQ(answer["total"], 4);
    // All four fit within limit 50, so there is no "next".
    EXPECT_FALSE(answer.contains("next"));
    // The album without a cover: an empty md5 and so an empty segment.
    EXPECT_EQ(answer["data"][3]["md5_image"], "");

    // Pages: "next" while more follow, "prev" after the first.
    Json first = GetJson("/deezer/search/album?q=starfall&limit=2");
    EXPECT_EQ(first["data"].size(), 2u);
    // With limit 2, "next" starts at index 2; the limit is not repeated in it.
    EXPECT_EQ(first["next"], site.Base() + "deezer/search/album?q=starfall&index=2");
    EXPECT_FALSE(first.contains("prev"));
    Json second = GetJson("/deezer/search/album?q=starfall&limit=2&index=2");
    EXPECT_EQ(second["data"][0]["title"], "Starfall (Radio Edit)");
    EXPECT_FALSE(second.contains("next"));
    // The second page's "prev" goes back to index 0.
    EXPECT_EQ(second["prev"], site.Base() + "deezer/search/album?q=starfall&index=0");
    // The advanced form and accents.
    Json advanced = GetJson("/deezer/search/album?q=" + Encode("artist:\"zoe marrow\" album:\"deja lune\""));
    ASSERT_EQ(advanced["data"].size(), 1u);
    EXPECT_EQ(advanced["data"][0]["title"], "Déjà Lune");
    // No hits: exactly an empty data list and total 0.
    EXPECT_EQ(GetJson("/deezer/search/album?q=nothing%20like%20this"), Json::parse(R"({"data":[],"total":0})"));

    // Errors are objects in a 200.
    for (auto [target, error] : {std::pair<std::string, std::string>{
                                     "/deezer/search/album?q=",
                                     R"({"error":{"type":"InvalidQueryException","message":"Invalid query","code":600}})"},
                                 {"/deezer/search/album",
                                  R"({"error":{"type":"InvalidQueryException","message":"Invalid query","code":600}})"},
                                 {"/deezer/album/-1", R"({"error":{"type":"DataException","message":"no data","code":800}})"}}) {
        auto err = Get(target);
        ASSERT_TRUE(err);
        EXPECT_EQ(err->status, 200) << target;
        EXPECT_EQ(err->body, error) << target;
    }
}

// Each cover size of both albums is fetched and checked for type, pixel size and drawn bytes. The
// plain "cover" must redirect to the 500 px one.
TEST_F(DemoMedia, DeezerCoversComeInTheirFourSizes)
{
    Json answer = GetJson("/deezer/search/album?q=quorvex%20dawn");
    ASSERT_EQ(answer["data"].size(), 2u);
    std::vector<std::string> bodies;
    for (const Json& a : answer["data"]) {
        const std::string file = "deezer/" + std::to_string(a["id"].get<long long>());
        // The 1000 px cover is the plain drawn file; the smaller ones carry their size in the
        // name.
        for (auto [key, size, drawn] : {std::make_tuple("cover_small", 56, file + "-56x56.jpg"),
                                        std::make_tuple("cover_medium", 250, file + "-250x250.jpg"),
                                        std::make_tuple("cover_big", 500, file + "-500x500.jpg"),
                                        std::make_tuple("cover_xl", 1000, file + ".jpg")}) {
            SCOPED_TRACE(a[key].get<std::string>());
            auto res = Get(PathOf(a[key]));
            ASSERT_TRUE(res);
            ASSERT_EQ(res->status, 200);
            EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
            // The JPEG's own frame header must give the square size of its key.
            EXPECT_EQ(PictureSize(res->body), std::make_pair(size, size));
            EXPECT_TRUE(res->body == Data(drawn));
            bodies.push_back(res->body);
        }
        // "cover" sends to the 500 px one.
        auto cover = Get(PathOf(a["cover"]));
        ASSERT_TRUE(cover);
        EXPECT_EQ(cover->status, 302);
        // The redirect target must equal "cover_big" exactly.
        EXPECT_EQ(cover->get_header_value("Location"), a["cover_big"]);
    }
    std::sort(bodies.begin(), bodies.end());
    // Sorting then `unique` reaching `end()` means all eight covers of the two albums differ.
    EXPECT_EQ(std::unique(bodies.begin(), bodies.end()), bodies.end());
    // Other sizes are drawn when asked; an album without a cover has none.
    const std::string xl = answer["data"][0]["cover_xl"];
    // The folder of the 1000 px cover, asked for a size none of the keys uses, must still give a
    // 120 x 120 picture.
    auto other = Get(PathOf(xl.substr(0, xl.rfind('/') + 1) + "120x120-000000-80-0-0.jpg"));
    ASSERT_TRUE(other);
    EXPECT_EQ(PictureSize(other->body), std::make_pair(120, 120));
    // An empty md5 segment, as the coverless album's addresses have, finds nothing.
    auto none = Get("/deezer/images/cover//1000x1000-000000-80-0-0.jpg");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404);
}

} // namespace
