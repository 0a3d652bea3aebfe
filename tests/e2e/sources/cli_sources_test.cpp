// The open-source plug-ins, with Platterbox beside them, through
// sleevefind-cli against the demo site standing in for all their services:
// the built program folder is copied into a temporary folder and every
// program runs as a real process, with a cache folder of its test's own.

#include "tests/e2e/sources/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kQuorvexDawn[] = "3f1c2a9e-5b7d-4e21-9a0c-6d2b8e4f7a15";
const char kQuorvexClub[] = "a4b5c6d7-e8f9-4a0b-9c1d-2e3f4a5b6c7d";
const char kQuorvexReissue[] = "e1f2a3b4-c5d6-4e7f-8a9b-0c1d2e3f4a5b";
const char kStarfallOverQuorvex[] = "8a7e0b3c-1d2f-4c5a-b6e7-9f0a1b2c3d4e";
const char kMiraVellPromo[] = "c9d0e1f2-a3b4-4c5d-9e6f-7a8b9c0d1e2f";
const char kDejaLune[] = "d9e8f7a6-b5c4-4d3e-9f2a-1b0c9d8e7f6a";
const char kHarborLights[] = "7c8d9e0f-1a2b-4c3d-b4e5-f6a7b8c9d0e1";
const char kNightglass[] = "f0e1d2c3-b4a5-4968-8776-a5b4c3d2e1f0";

// Part bits as the CLI prints them.
enum : unsigned { Front = 1, Back = 2, CD1 = 4, CD2 = 8, Inside = 64, Inlay = 128 };

struct Hit {
    unsigned parts;
    std::string name; // a piece the hit's name holds
};

// One search's hits by site, each site's in its order.
// The tab-separated fields of a line.
std::vector<std::string> Columns(const std::string& line)
{
    std::vector<std::string> f;
    std::istringstream cols(line);
    for (std::string c; std::getline(cols, c, '\t');)
        f.push_back(c);
    return f;
}

std::map<std::string, std::vector<std::pair<unsigned, std::string>>> HitsBySite(const std::string& out)
{
    std::map<std::string, std::vector<std::pair<unsigned, std::string>>> sites;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = Columns(line);
        if (f.size() != 4) {
            ADD_FAILURE() << "not site, index, parts, name: " << line;
            continue;
        }
        auto& hits = sites[f[0]];
        EXPECT_EQ(f[1], std::to_string(hits.size())) << line;
        hits.push_back({static_cast<unsigned>(std::stoul(f[2])), f[3]});
    }
    return sites;
}

class SourcesCli : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.Ok()) << site.Errors();
        fs::copy(SF_DIST_DIR, program, fs::copy_options::recursive);
        for (const char* plugin : {"Platterbox.so", "MusicBrainz.so", "Wikipedia.so"})
            ASSERT_TRUE(fs::exists(program + "/Plugins/" + plugin)) << plugin << " is not built";
        // These cases hold the hits of these three sites only.
        if (keepOnly) {
            for (const auto& e : fs::directory_iterator(program + "/Plugins")) {
                std::string name = e.path().filename().string();
                if (name != "Platterbox.so" && name != "MusicBrainz.so" && name != "Wikipedia.so")
                    fs::remove(e.path());
            }
        }
        fs::create_directories(saveTo);
    }

    RunResult Cli(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {program + "/sleevefind-cli"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = site.Environment();
        env.push_back("HOME=" + home);
        env.push_back("XDG_CACHE_HOME=" + home + "cache");
        return RunProgram(argv, env);
    }

    std::vector<std::string> Saved()
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(saveTo))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir temp;
    std::string home = std::string(temp.Path().utf8_str());
    std::string program = home + "SleeveFind";
    std::string saveTo = home + "covers";
    std::string log = home + "requests.log";
    DemoSiteProcess site{{"--log", log}};
    bool keepOnly = true; // remove the other plug-ins from the copy
};

TEST_F(SourcesCli, ListsTheThreeSitesWithTheirCategories)
{
    RunResult r = Cli({"plugins"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::map<std::string, std::pair<std::string, std::string>> sites; // file: site, categories
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream cols(line);
        for (std::string c; std::getline(cols, c, '\t');)
            f.push_back(c);
        ASSERT_EQ(f.size(), 4u) << line;
        sites[f[0]] = {f[1], f[3]};
    }
    const std::string every = "Audio,CDi,DreamCast,DVD,GameCube,GameBoy,PC,PSX,PSX2,VCD,VHS,XBox";
    EXPECT_EQ(sites.size(), 3u) << r.out;
    EXPECT_EQ(sites["MusicBrainz.so"], std::make_pair(std::string("MusicBrainz"), std::string("Audio")));
    EXPECT_EQ(sites["Wikipedia.so"], std::make_pair(std::string("Wikipedia"), every));
    EXPECT_EQ(sites["Platterbox.so"].first, "Platterbox");
}

TEST_F(SourcesCli, SearchesListEachSitesHitsWithThePartsTheyHave)
{
    struct Case {
        std::string category, words;
        std::map<std::string, std::vector<Hit>> sites;
    } cases[] = {
        // A release with every kind of image; its book-club twin of the same
        // artist, title, year, country and formats, told apart by label and
        // number, with its discs commented "Disc 2" then "Disc 1"; and the
        // reissue with a front that is also a booklet page.
        {"Audio",
         "quorvex dawn",
         {{"MusicBrainz",
           {{Front | Back | CD1 | CD2 | Inside | Inlay,
             "The Zandrils – Quorvex Dawn (1999, GB, 2×CD, Brindle Records ZAN 001)"},
            {Front | Back | CD1 | CD2, "The Zandrils – Quorvex Dawn (1999, GB, 2×CD, Kestrel Club Editions KCE 4471)"},
            {Front | Back | CD1 | CD2 | Inside, "The Zandrils – Quorvex Dawn (2019, XW, 2×CD + Digital Media)"}}},
          {"Wikipedia", {{Front, "Quorvex Dawn"}}}}},
        // A Back that is also a spine still counts, a PDF booklet gives the
        // inside; three releases of one name take as many details as they
        // need. A release with only a spine, one the archive has nothing for
        // and an article without a picture offer nothing to save and are
        // left out.
        {"Audio",
         "starfall",
         {{"MusicBrainz",
           {{Front | Back | CD1 | Inside, "The Zandrils – Starfall Over Quorvex (2001, GB, CD)"},
            {Front, "Mira Vell – Starfall (2004, US, CD, Lumen Park Records LPR-220, barcode 0712345678901)"},
            {Front | Back, "Mira Vell – Starfall (2004, US, CD, Lumen Park Records LPR-220, barcode 0712345678918)"},
            {Front, "Mira Vell – Starfall (2004, US, CD, promo)"}}},
          {"Wikipedia", {{Front, "Starfall (Mira Vell album)"}}}}},
        // Accents and a credit of two artists (written without the credited
        // names); a "Disc 2" scan of a one-disc release adds no CD2.
        {"Audio",
         "zoë marrow",
         {{"MusicBrainz",
           {{CD1 | Front | Back | Inside, "Zoë Marrow – Déjà Lune (2010, FR, CD)"},
            {Front | CD1, "Pale Static feat. Zoë Marrow – Nightglass (2015, DE, CD)"}}},
          {"Wikipedia", {{Front, "Déjà Lune"}, {Front, "Nightglass (album)"}}}}},
        {"Audio",
         "harbor lights live",
         {{"MusicBrainz", {{Front | Back | Inlay, "Harbor Lights – Harbor Lights Live (1997, NL, 12\" Vinyl)"}}},
          {"Wikipedia", {{Front, "Harbor Lights Live"}}}}},
        // Titles only found with the words escaped for the search.
        {"Audio", "!Wow", {{"Wikipedia", {{Front, "!Wow"}}}}},
        {"Audio", "loops on 12\"", {{"Wikipedia", {{Front, "Loops on 12\""}}}}},
        // The encyclopedia lists its pages by id; the hits keep the search's rank.
        {"XBox",
         "starfall",
         {{"Platterbox", {{Front | Back | CD1 | Inlay, "Starfall Tactics"}, {Front | Back | CD1, "Starfall Tactics 2"}}},
          {"Wikipedia", {{Front, "Starfall Tactics"}, {Front, "Starfall Tactics 2"}}}}},
        {"DVD",
         "quiet mountains",
         {{"Platterbox", {{Front | Back | CD1 | Inside, "Quiet Mountains"}}}, {"Wikipedia", {{Front, "Quiet Mountains"}}}}},
        {"DVD", "starfall", {{"Wikipedia", {{Front, "Starfall (2011 film)"}}}}},
        {"GameBoy", "pilots", {{"Platterbox", {{Front | Back, "Pocket Pilots"}}}, {"Wikipedia", {{Front, "Pocket Pilots"}}}}},
        {"PSX2", "neon harbor", {{"Platterbox", {{Front | Back | CD1 | Inside | Inlay, "Neon Harbor"}, {Front | CD1, "Neon Harbor: Night/Day"}}},
                                 {"Wikipedia", {{Front, "Neon Harbor"}}}}},
        // An article that writes only "PS2", found by the second query.
        {"PSX2", "tidewater", {{"Wikipedia", {{Front, "Tidewater Drift"}}}}},
        {"GameCube", "vector vale", {{"Wikipedia", {{Front, "Vector Vale"}}}}},
        {"CDi", "mosaic", {{"Platterbox", {{Front | Back | CD1, "Mosaic Museum"}}}, {"Wikipedia", {{Front, "Mosaic Museum"}}}}},
    };
    for (const Case& c : cases) {
        RunResult r = Cli({"search", "--category", c.category, c.words});
        SCOPED_TRACE(c.category + " '" + c.words + "':\n" + r.out + r.err);
        EXPECT_EQ(r.code, 0);
        auto found = HitsBySite(r.out);
        EXPECT_EQ(found.size(), c.sites.size());
        for (const auto& [siteName, hits] : c.sites) {
            const auto& got = found[siteName];
            ASSERT_EQ(got.size(), hits.size()) << siteName;
            for (size_t i = 0; i < hits.size(); ++i) {
                EXPECT_EQ(got[i].first, hits[i].parts) << siteName << " " << i;
                EXPECT_NE(got[i].second.find(hits[i].name), std::string::npos) << siteName << " " << i;
            }
        }
    }
}

TEST_F(SourcesCli, DownloadsSaveTheServedPictureByteForByte)
{
    const std::string caa = std::string(DEMO_SITE_DATA) + "/services/caa/";
    const std::string wiki = std::string(DEMO_SITE_DATA) + "/services/wiki/";
    struct Case {
        std::string category, words, site, index, part, original;
        std::string ending; // of the printed path: the part and the extension of what was saved
    } cases[] = {
        // Each archive image reaches the file through the archive's two redirects.
        {"Audio", "quorvex dawn", "MusicBrainz", "0", "Front", caa + kQuorvexDawn + "-1.jpg", "-front.jpg"},
        {"Audio", "quorvex dawn", "MusicBrainz", "0", "Back", caa + kQuorvexDawn + "-2.jpg", "-back.jpg"},
        {"Audio", "quorvex dawn", "MusicBrainz", "0", "CD2", caa + kQuorvexDawn + "-4.jpg", "-cd2.jpg"},
        {"Audio", "quorvex dawn", "MusicBrainz", "0", "Inlay", caa + kQuorvexDawn + "-6.jpg", "-inlay.jpg"},
        // Discs by their comments, "Disc 2" listed before "Disc 1"; an
        // uncommented disc takes the number a "CD2" scan left free.
        {"Audio", "quorvex dawn", "MusicBrainz", "1", "CD1", caa + kQuorvexClub + "-3.jpg", "-cd.jpg"},
        {"Audio", "quorvex dawn", "MusicBrainz", "1", "CD2", caa + kQuorvexClub + "-2.jpg", "-cd2.jpg"},
        {"Audio", "quorvex dawn", "MusicBrainz", "2", "CD2", caa + kQuorvexReissue + "-5.jpg", "-cd2.jpg"},
        {"Audio", "quorvex dawn", "MusicBrainz", "2", "CD1", caa + kQuorvexReissue + "-6.jpg", "-cd.jpg"},
        // The first booklet page that is not also the front is the inside;
        // the back that is also a spine.
        {"Audio", "quorvex dawn", "MusicBrainz", "2", "Inside", caa + kQuorvexReissue + "-2.jpg", "-inside.jpg"},
        {"Audio", "starfall", "MusicBrainz", "0", "Back", caa + kStarfallOverQuorvex + "-2.jpg", "-back.jpg"},
        // Originals that are no JPEG give their largest thumbnail: 1200 for a
        // PNG or GIF of today's listings, "large" for the PDF booklets of
        // listings older than the 1200 size.
        {"Audio", "nightglass", "MusicBrainz", "0", "Front", caa + kNightglass + "-1-1200.jpg", "-front.jpg"},
        {"Audio", "starfall", "MusicBrainz", "3", "Front", caa + kMiraVellPromo + "-1-1200.jpg", "-front.jpg"},
        {"Audio", "starfall", "MusicBrainz", "0", "Inside", caa + kStarfallOverQuorvex + "-4-500.jpg", "-inside.jpg"},
        {"Audio", "deja lune", "MusicBrainz", "0", "Inside", caa + kDejaLune + "-5-500.jpg", "-inside.jpg"},
        // A listing of 2012 calls a PNG original ".jpg": the PNG arrives and
        // is saved as one.
        {"Audio", "harbor lights live", "MusicBrainz", "0", "Front", caa + kHarborLights + "-1.png", "-front.png"},
        // The article's picture itself, not its thumbnail, in its own format;
        // a drawing's PNG rendering.
        {"XBox", "starfall", "Wikipedia", "1", "Front", wiki + "19034.jpg", "-front.jpg"},
        {"DVD", "quiet mountains", "Wikipedia", "0", "Front", wiki + "35120.jpg", "-front.jpg"},
        {"Audio", "deja lune", "Wikipedia", "0", "Front", wiki + "70419.jpg", "-front.jpg"},
        {"Audio", "nightglass", "Wikipedia", "0", "Front", wiki + "71204.png", "Nightglass_(album)-front.png"},
        {"GameCube", "vector vale", "Wikipedia", "0", "Front", wiki + "38861-thumb.png", "Vector_Vale-front.png"},
        {"PSX2", "tidewater", "Wikipedia", "0", "Front", wiki + "45590.jpg", "Tidewater_Drift-front.jpg"},
    };
    std::vector<std::string> savedBefore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site + " " + c.category + " '" + c.words + "' " + c.index + " " + c.part);
        RunResult r = Cli({"download", "--category", c.category, "--site", c.site, "--index", c.index, "--part", c.part,
                           "--to", saveTo, c.words});
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_FALSE(r.out.empty());
        std::string path = r.out.substr(0, r.out.find('\n'));
        EXPECT_EQ(path.rfind(saveTo + "/", 0), 0u) << path;
        ASSERT_GT(path.size(), c.ending.size());
        EXPECT_EQ(path.substr(path.size() - c.ending.size()), c.ending) << path;
        std::string original = ReadFileBytes(c.original);
        ASSERT_GT(original.size(), 1000u);
        EXPECT_TRUE(ReadFileBytes(path) == original) << path;
        // Exactly one more file, no leftovers.
        std::vector<std::string> now = Saved();
        EXPECT_EQ(now.size(), savedBefore.size() + 1);
        savedBefore = now;
    }
}

TEST_F(SourcesCli, APartAHitLacksFailsAndLeavesNoFile)
{
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"--category", "Audio", "--site", "MusicBrainz", "--index", "2", "--part", "Inlay", "quorvex", "dawn"}, "has no Inlay"},
        // The "Disc 2" scan of a release with one disc.
        {{"--category", "Audio", "--site", "MusicBrainz", "--index", "0", "--part", "CD2", "deja", "lune"}, "has no CD2"},
        {{"--category", "Audio", "--site", "MusicBrainz", "--index", "1", "--part", "Inlay", "starfall"}, "has no Inlay"},
        {{"--category", "XBox", "--site", "Wikipedia", "--index", "0", "--part", "Back", "starfall"}, "has no Back"},
        {{"--category", "Audio", "--site", "MusicBrainz", "--index", "7", "--part", "Front", "starfall"}, "has no hit 7"},
        {{"--category", "XBox", "--site", "MusicBrainz", "--index", "0", "--part", "Front", "starfall"}, "does not search XBox"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"download", "--to", saveTo};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = Cli(args);
        EXPECT_EQ(r.code, 1) << c.reason << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    EXPECT_TRUE(Saved().empty());
}

// The target's parameters, decoded.
std::map<std::string, std::string> Params(const std::string& target)
{
    httplib::Params params;
    httplib::detail::parse_query_text(target.substr(target.find('?') + 1), params);
    return std::map<std::string, std::string>(params.begin(), params.end());
}

TEST_F(SourcesCli, RequestsAreTheDocumentedOnesWithTheProgramsUserAgent)
{
    ASSERT_EQ(Cli({"search", "--category", "Audio", "quorvex: dawn"}).code, 0);
    ASSERT_EQ(Cli({"search", "--category", "PSX2", "starfall"}).code, 0);
    ASSERT_EQ(Cli({"search", "--category", "PSX2", "tidewater"}).code, 0);

    std::map<std::string, std::string> search;
    std::vector<std::map<std::string, std::string>> wiki;   // in the order sent
    std::map<std::string, std::vector<std::string>> hops;   // per release: "status target" of its listing
    std::istringstream lines(ReadFileBytes(log));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find("[no SleeveFind User-Agent"), std::string::npos) << line;
        std::istringstream words(line);
        std::string method, target, status;
        words >> method >> target >> status;
        EXPECT_EQ(method, "GET") << line;
        size_t item = target.find("/mbid-");
        if (target.rfind("/ws/2/release/?", 0) == 0)
            search = Params(target);
        else if (target.rfind("/caa/release/", 0) == 0)
            hops[target.substr(13)].push_back(status + " " + target);
        else if (target.rfind("/archive/", 0) == 0 && item != std::string::npos)
            hops[target.substr(item + 6, 36)].push_back(status + " " + target);
        else if (target.rfind("/w/api.php?", 0) == 0)
            wiki.push_back(Params(target));
    }
    // The database: the words with Lucene's special characters escaped.
    EXPECT_EQ(search, (std::map<std::string, std::string>{{"query", "quorvex\\: dawn"}, {"fmt", "json"}, {"limit", "25"}}));
    // One listing per release found, each through the archive's three hops.
    ASSERT_EQ(hops.size(), 3u);
    for (const char* mbid : {kQuorvexDawn, kQuorvexClub, kQuorvexReissue}) {
        const std::string m = mbid;
        ASSERT_EQ(hops[m].size(), 3u) << m;
        EXPECT_EQ(hops[m][0], "307 /caa/release/" + m);
        EXPECT_EQ(hops[m][1], "302 /archive/download/mbid-" + m + "/index.json");
        EXPECT_TRUE(std::regex_match(hops[m][2], std::regex("200 /archive/storage/ia[0-9]+/[0-9]+/items/mbid-" + m +
                                                            "/index\\.json")))
            << hops[m][2];
    }
    // The encyclopedia: one query per search, the infobox for the category,
    // the platform's name among the words for a game, and its other name
    // only when no article answered the first.
    std::map<std::string, std::string> common = {
        {"action", "query"},    {"format", "json"},   {"formatversion", "2"}, {"generator", "search"},
        {"gsrnamespace", "0"},  {"gsrlimit", "20"},   {"prop", "pageimages"}, {"piprop", "original|thumbnail"},
        {"pithumbsize", "500"}, {"pilicense", "any"}, {"pilimit", "20"}};
    std::vector<std::string> searches;
    for (auto& query : wiki) {
        searches.push_back(query["gsrsearch"]);
        query.erase("gsrsearch");
        EXPECT_EQ(query, common);
    }
    EXPECT_EQ(searches, (std::vector<std::string>{"quorvex\\: dawn hastemplate:\"Infobox album\"",
                                                  "starfall \"PlayStation 2\" hastemplate:\"Infobox video game\"",
                                                  "tidewater \"PlayStation 2\" hastemplate:\"Infobox video game\"",
                                                  "tidewater PS2 hastemplate:\"Infobox video game\""}));
}

// Every plug-in of the build, the box art collection and the two stores
// among them. Their files come from other folders of the tree; a build
// without one skips the cases that need it.
class MediaSourcesCli : public SourcesCli
{
protected:
    MediaSourcesCli() { keepOnly = false; }

    // The test is skipped unless every plug-in named is in the build.
    bool Missing(std::initializer_list<const char*> plugins)
    {
        for (const char* plugin : plugins)
            if (!fs::exists(program + "/Plugins/" + plugin)) {
                missing = plugin;
                return true;
            }
        return false;
    }

    // The index of the site's hit named name in a search, or -1.
    int IndexOf(const std::string& category, const std::string& words, const std::string& siteName,
                const std::string& name)
    {
        RunResult r = Cli({"search", "--category", category, words});
        EXPECT_EQ(r.code, 0) << r.err;
        auto hits = HitsBySite(r.out)[siteName];
        for (size_t i = 0; i < hits.size(); ++i)
            if (hits[i].second == name)
                return static_cast<int>(i);
        ADD_FAILURE() << siteName << " has no hit " << name << " for " << category << " '" << words << "':\n" << r.out;
        return -1;
    }

    std::string missing;
};

#define SKIP_WITHOUT(...)                                                                                           \
    if (Missing({__VA_ARGS__}))                                                                                     \
    GTEST_SKIP() << missing << " is not in this build's Plugins folder"

TEST_F(MediaSourcesCli, GameSearchesListEveryRegionOfTheBoxArtBesideTheOtherSites)
{
    SKIP_WITHOUT("Libretro.so");
    struct Case {
        std::string category, words;
        std::vector<std::string> libretro; // the file names, in any order
        std::map<std::string, std::vector<std::string>> others; // the other sites' hits, in their order
    } cases[] = {
        {"PSX2", "tidewater",
         {"Tidewater Rally (USA)", "Tidewater Rally (Europe) (En,Fr,De)", "Tidewater Rally (Japan) (v1.01)",
          "Tidewater Drift (USA)"},
         {{"Wikipedia", {"Tidewater Drift"}}}},
        {"XBox", "starfall",
         {"Starfall Tactics (USA)", "Starfall Tactics (Europe) (En,Fr,De,Es,It)", "Starfall Tactics 2 (USA)"},
         {{"Platterbox", {"Starfall Tactics", "Starfall Tactics 2"}}, {"Wikipedia", {"Starfall Tactics", "Starfall Tactics 2"}}}},
        {"PSX", "lantern",
         {"Lantern Keep (USA) (Disc 1)", "Lantern Keep (USA) (Disc 2)", "Lantern Keep (Europe) (En,Fr,De)"},
         {{"Platterbox", {"Lantern Keep"}}, {"Wikipedia", {"Lantern Keep"}}}},
        {"GameCube", "moss",
         {"Moss Garden Party (USA)", "Moss Garden Party (Europe) (En,Fr,De,Es,It)"},
         {{"Platterbox", {"Moss Garden Party"}}, {"Wikipedia", {"Moss Garden Party"}}}},
        // Three folders, two of them without box art (404).
        {"GameBoy", "pilots", {"Pocket Pilots (USA, Europe)"},
         {{"Platterbox", {"Pocket Pilots"}}, {"Wikipedia", {"Pocket Pilots"}}}},
        {"PC", "brightmoor", {"Lantern Keep Deluxe (1999)(Brightmoor)"}, {}},
        {"CDi", "mosaic", {"Mosaic Museum (Europe)"},
         {{"Platterbox", {"Mosaic Museum"}}, {"Wikipedia", {"Mosaic Museum"}}}},
    };
    for (const Case& c : cases) {
        RunResult r = Cli({"search", "--category", c.category, c.words});
        SCOPED_TRACE(c.category + " '" + c.words + "':\n" + r.out + r.err);
        EXPECT_EQ(r.code, 0);
        auto found = HitsBySite(r.out);
        EXPECT_EQ(found.size(), c.others.size() + 1);
        std::vector<std::string> names, expected = c.libretro;
        for (const auto& [parts, name] : found["Libretro"]) {
            EXPECT_EQ(parts, Front) << name;
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        for (const auto& [siteName, hits] : c.others) {
            std::vector<std::string> got;
            for (const auto& hit : found[siteName])
                got.push_back(hit.second);
            EXPECT_EQ(got, hits) << siteName;
        }
    }
}

TEST_F(MediaSourcesCli, BoxArtMatchesTheCollectionsNameRules)
{
    SKIP_WITHOUT("Libretro.so");
    // The best match first: "Title, The", _ for a colon, & kept, punctuation
    // and case ignored.
    struct Case {
        std::string category, words, first;
    } cases[] = {
        {"PSX2", "the lighthouse keepers", "Lighthouse Keepers, The (USA)"},
        {"PSX2", "Neon Harbor: Night Shift", "Neon Harbor _ Night Shift (USA)"},
        {"PSX2", "ORBIT RUNNER pilot's cut", "Orbit Runner - Pilot's Cut! (Japan)"},
        {"XBox", "dust & echoes", "Dust & Echoes (USA)"},
        {"PSX", "orbit café", "Orbit Café (France)"},
    };
    for (const Case& c : cases) {
        RunResult r = Cli({"search", "--category", c.category, c.words});
        SCOPED_TRACE(c.category + " '" + c.words + "':\n" + r.out + r.err);
        EXPECT_EQ(r.code, 0);
        auto hits = HitsBySite(r.out)["Libretro"];
        ASSERT_FALSE(hits.empty());
        EXPECT_EQ(hits[0].second, c.first);
    }
}

TEST_F(MediaSourcesCli, AudioAndFilmSearchesListTheStoresHits)
{
    SKIP_WITHOUT("iTunes.so", "Deezer.so");
    struct Case {
        std::string category, words;
        std::map<std::string, std::vector<std::string>> sites; // a piece of each hit's name, in order
    } cases[] = {
        {"Audio", "quorvex dawn",
         {{"iTunes", {"The Zandrils – Quorvex Dawn (1999)", "The Zandrils – Quorvex Dawn (Deluxe Edition) (2019)"}},
          {"Deezer", {"The Zandrils – Quorvex Dawn", "The Zandrils – Quorvex Dawn (2019 Remaster)"}},
          {"MusicBrainz", {"Quorvex Dawn", "Quorvex Dawn", "Quorvex Dawn"}},
          {"Wikipedia", {"Quorvex Dawn"}}}},
        // Deezer's album without a cover offers nothing to save.
        {"Audio", "starfall",
         {{"iTunes",
           {"The Zandrils – Starfall Over Quorvex (2001)", "Mira Vell – Starfall (2004)", "Mira Vell – Starfall (Acoustic)",
            "Kessin Orchestra – Starfall Tactics (Original Soundtrack) (2002)"}},
          {"Deezer", {"The Zandrils – Starfall Over Quorvex", "Mira Vell – Starfall", "Mira Vell – Starfall (Radio Edit)"}},
          {"MusicBrainz", {"Starfall Over Quorvex", "Starfall", "Starfall", "Starfall"}},
          {"Wikipedia", {"Starfall (Mira Vell album)"}}}},
        {"DVD", "quiet mountains",
         {{"iTunes", {"Quiet Mountains (2003)"}}, {"Platterbox", {"Quiet Mountains"}}, {"Wikipedia", {"Quiet Mountains"}}}},
        {"DVD", "starfall", {{"iTunes", {"Starfall (2011)"}}, {"Wikipedia", {"Starfall (2011 film)"}}}},
    };
    for (const Case& c : cases) {
        RunResult r = Cli({"search", "--category", c.category, c.words});
        SCOPED_TRACE(c.category + " '" + c.words + "':\n" + r.out + r.err);
        EXPECT_EQ(r.code, 0);
        auto found = HitsBySite(r.out);
        EXPECT_EQ(found.size(), c.sites.size());
        for (const auto& [siteName, pieces] : c.sites) {
            const auto& got = found[siteName];
            ASSERT_EQ(got.size(), pieces.size()) << siteName;
            for (size_t i = 0; i < pieces.size(); ++i) {
                EXPECT_NE(got[i].second.find(pieces[i]), std::string::npos) << siteName << " " << i;
                if (siteName == "iTunes" || siteName == "Deezer") {
                    EXPECT_EQ(got[i].first, Front) << siteName << " " << i;
                }
            }
        }
    }
}

TEST_F(MediaSourcesCli, DownloadsFromTheNewSourcesSaveTheServedPictureByteForByte)
{
    SKIP_WITHOUT("Libretro.so", "iTunes.so", "Deezer.so");
    const std::string data = std::string(DEMO_SITE_DATA) + "/services/";
    struct Case {
        std::string category, words, site, name, original, extension;
    } cases[] = {
        // The PNG itself, its name with ( ) , ' ! & and non-ASCII in the address.
        {"PSX2", "tidewater", "Libretro", "Tidewater Rally (Europe) (En,Fr,De)", "libretro/2.png", ".png"},
        {"PSX2", "pilot's cut", "Libretro", "Orbit Runner - Pilot's Cut! (Japan)", "libretro/8.png", ".png"},
        {"XBox", "dust & echoes", "Libretro", "Dust & Echoes (USA)", "libretro/17.png", ".png"},
        {"PSX", "orbit café", "Libretro", "Orbit Café (France)", "libretro/13.png", ".png"},
        // The store's largest: the artwork at the size it holds.
        {"Audio", "quorvex dawn", "iTunes", "The Zandrils – Quorvex Dawn (1999)", "itunes/1449036601.jpg", ".jpg"},
        {"DVD", "quiet mountains", "iTunes", "Quiet Mountains (2003)", "itunes/288511209.jpg", ".jpg"},
        // cover_xl, 1000 px.
        {"Audio", "quorvex dawn", "Deezer", "The Zandrils – Quorvex Dawn (2019 Remaster)", "deezer/95118872.jpg", ".jpg"},
    };
    size_t savedBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site + " " + c.category + " '" + c.words + "' " + c.name);
        int index = IndexOf(c.category, c.words, c.site, c.name);
        ASSERT_GE(index, 0);
        RunResult r = Cli({"download", "--category", c.category, "--site", c.site, "--index", std::to_string(index),
                           "--part", "Front", "--to", saveTo, c.words});
        ASSERT_EQ(r.code, 0) << r.err;
        std::string path = r.out.substr(0, r.out.find('\n'));
        EXPECT_EQ(path.rfind(saveTo + "/", 0), 0u) << path;
        const std::string ending = "-front" + c.extension;
        ASSERT_GT(path.size(), ending.size());
        EXPECT_EQ(path.substr(path.size() - ending.size()), ending) << path;
        std::string original = ReadFileBytes(data + c.original);
        ASSERT_GT(original.size(), 1000u);
        EXPECT_TRUE(ReadFileBytes(path) == original) << path;
        EXPECT_EQ(Saved().size(), ++savedBefore);
    }
}

} // namespace

// site, size, name of each line of a --long search.
struct SizedLine {
    std::string site, size, name;
};
std::vector<SizedLine> SizedLines(const std::string& out)
{
    std::vector<SizedLine> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = Columns(line);
        if (f.size() != 5) {
            ADD_FAILURE() << "not site, index, parts, size, name: " << line;
            continue;
        }
        lines.push_back({f[0], f[3], f[4]});
    }
    return lines;
}

// The long side of "WxH" or "<=N"; 0 for "-".
unsigned LongSide(const std::string& size)
{
    if (size == "-")
        return 0;
    if (size.rfind("<=", 0) == 0)
        return static_cast<unsigned>(std::stoul(size.substr(2)));
    const size_t x = size.find('x');
    return std::max(std::stoul(size.substr(0, x)), std::stoul(size.substr(x + 1)));
}

TEST_F(MediaSourcesCli, LongListsSizesAndTheyFilterAndOrderTheHits)
{
    SKIP_WITHOUT("Libretro.so", "iTunes.so", "Deezer.so");
    // Sizes from the answers (Deezer's cover_xl, Wikipedia's width and
    // height), and learnt from the pictures' first bytes (iTunes' artwork,
    // drawn at 1200 px; the archive's scans; libretro's PNGs); none from
    // Platterbox, which cannot tell.
    RunResult r = Cli({"search", "--category", "Audio", "--long", "starfall"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::map<std::string, std::set<std::string>> sizes;
    for (const SizedLine& l : SizedLines(r.out))
        sizes[l.site].insert(l.size);
    EXPECT_EQ(sizes["Deezer"], std::set<std::string>{"1000x1000"});
    EXPECT_EQ(sizes["iTunes"], std::set<std::string>{"1200x1200"});
    EXPECT_EQ(sizes["Wikipedia"], std::set<std::string>{"300x300"});
    EXPECT_EQ(sizes["MusicBrainz"].count("-"), 0u) << r.out;

    r = Cli({"search", "--category", "XBox", "--long", "starfall"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const SizedLine& l : SizedLines(r.out)) {
        if (l.site == "Platterbox") {
            EXPECT_EQ(l.size, "-") << l.name;
        } else if (l.site == "Libretro") {
            EXPECT_EQ(l.size, "360x512") << l.name;
        }
    }

    // Smaller hits go, unknown ones stay; the four columns without --long.
    r = Cli({"search", "--category", "Audio", "--min-size", "500", "starfall"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto found = HitsBySite(r.out);
    EXPECT_EQ(found.count("Wikipedia"), 0u) << r.out;
    EXPECT_EQ(found["Deezer"].size(), 3u);
    r = Cli({"search", "--category", "XBox", "--long", "--min-size", "600", "starfall"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> kept;
    for (const SizedLine& l : SizedLines(r.out))
        kept.push_back(l.site + " " + l.size);
    // The sites come in the order their searches ended.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"Platterbox -", "Platterbox -", "Wikipedia 640x905"}));
    // Every size known (learnt for the column), every hit smaller.
    r = Cli({"search", "--category", "Audio", "--long", "--min-size", "5000", "starfall"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no hits of at least 5000 pixels"), std::string::npos) << r.err;

    // Largest first, unknown last; then by name, case ignored.
    r = Cli({"search", "--category", "XBox", "--long", "--sort", "size", "--reverse", "starfall"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<unsigned> sides;
    for (const SizedLine& l : SizedLines(r.out))
        sides.push_back(LongSide(l.size));
    ASSERT_EQ(sides.size(), 7u) << r.out;
    EXPECT_EQ(sides.front(), 905u);
    EXPECT_TRUE(std::is_sorted(sides.begin(), sides.end() - 2, std::greater<unsigned>())) << r.out;
    EXPECT_EQ(sides[5] + sides[6], 0u) << r.out;
    r = Cli({"search", "--category", "XBox", "--sort", "name", "starfall"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(line.rfind('\t') + 1));
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); }))
        << r.out;
}

TEST_F(MediaSourcesCli, SizeOptionsRefuseWhatTheyCannotTake)
{
    const std::vector<std::string> bad[] = {
        {"--sort", "colour"}, {"--reverse"}, {"--long=yes"}, {"--min-size", "-5"}, {"--min-size", "big"},
        {"--long", "--long"},
    };
    for (const auto& options : bad) {
        std::vector<std::string> args = {"search", "--category", "XBox"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("starfall");
        RunResult r = Cli(args);
        EXPECT_EQ(r.code, 2) << options[0] << ": " << r.err;
        EXPECT_EQ(r.out, "");
    }
}
