// The MusicBrainz and Wikipedia plug-ins, with Platterbox beside them,
// through sleevefind-cli against the demo site standing in for all their
// services: the built program folder is copied into a temporary folder and
// every program runs as a real process.

#include "tests/e2e/sources/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kQuorvexDawn[] = "3f1c2a9e-5b7d-4e21-9a0c-6d2b8e4f7a15";
const char kQuorvexReissue[] = "e1f2a3b4-c5d6-4e7f-8a9b-0c1d2e3f4a5b";
const char kStarfallOverQuorvex[] = "8a7e0b3c-1d2f-4c5a-b6e7-9f0a1b2c3d4e";

// Part bits as the CLI prints them.
enum : unsigned { Front = 1, Back = 2, CD1 = 4, CD2 = 8, Inside = 64, Inlay = 128 };

struct Hit {
    unsigned parts;
    std::string name; // a piece the hit's name holds
};

// One search's hits by site, each site's in its order.
std::map<std::string, std::vector<std::pair<unsigned, std::string>>> HitsBySite(const std::string& out)
{
    std::map<std::string, std::vector<std::pair<unsigned, std::string>>> sites;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream cols(line);
        for (std::string c; std::getline(cols, c, '\t');)
            f.push_back(c);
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
        fs::create_directories(saveTo);
    }

    RunResult Cli(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {program + "/sleevefind-cli"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = site.Environment();
        env.push_back("HOME=" + home);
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
        // A release with every kind of image, and its reissue with booklet pages.
        {"Audio",
         "quorvex dawn",
         {{"MusicBrainz", {{Front | Back | CD1 | CD2 | Inside | Inlay, "Quorvex Dawn"}, {Front | Back | Inside, "Quorvex Dawn"}}},
          {"Wikipedia", {{Front, "Quorvex Dawn"}}}}},
        // A Back that is also a spine still counts; a release with only a
        // spine, one the archive has nothing for and an article without a
        // picture offer nothing to save and are left out.
        {"Audio",
         "starfall",
         {{"MusicBrainz", {{Front | Back | CD1, "Starfall Over Quorvex"}, {Front, "Starfall"}}},
          {"Wikipedia", {{Front, "Starfall (Mira Vell album)"}}}}},
        // Accents and a credit of two artists.
        {"Audio",
         "zoë marrow",
         {{"MusicBrainz", {{CD1 | Front | Back, "Déjà Lune"}, {Front, "Nightglass"}}},
          {"Wikipedia", {{Front, "Déjà Lune"}}}}},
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
    } cases[] = {
        // Each archive image reaches the file through the archive's two redirects.
        {"Audio", "quorvex dawn", "MusicBrainz", "0", "Front", caa + kQuorvexDawn + "-1.jpg"},
        {"Audio", "quorvex dawn", "MusicBrainz", "0", "Back", caa + kQuorvexDawn + "-2.jpg"},
        {"Audio", "quorvex dawn", "MusicBrainz", "0", "CD2", caa + kQuorvexDawn + "-4.jpg"},
        {"Audio", "quorvex dawn", "MusicBrainz", "0", "Inlay", caa + kQuorvexDawn + "-6.jpg"},
        // The first booklet page is the inside; the back that is also a spine.
        {"Audio", "quorvex dawn", "MusicBrainz", "1", "Inside", caa + kQuorvexReissue + "-2.jpg"},
        {"Audio", "starfall", "MusicBrainz", "0", "Back", caa + kStarfallOverQuorvex + "-2.jpg"},
        // The article's picture itself, not its thumbnail.
        {"XBox", "starfall", "Wikipedia", "1", "Front", wiki + "19034.jpg"},
        {"DVD", "quiet mountains", "Wikipedia", "0", "Front", wiki + "35120.jpg"},
        {"Audio", "deja lune", "Wikipedia", "0", "Front", wiki + "70419.jpg"},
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
        {{"--category", "Audio", "--site", "MusicBrainz", "--index", "1", "--part", "CD1", "quorvex", "dawn"}, "has no CD1"},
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

    std::map<std::string, std::string> search, wikiAudio, wikiGames;
    int listings = 0;
    std::istringstream lines(ReadFileBytes(log));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find("[no SleeveFind User-Agent"), std::string::npos) << line;
        std::istringstream words(line);
        std::string method, target;
        words >> method >> target;
        EXPECT_EQ(method, "GET") << line;
        if (target.rfind("/ws/2/release/?", 0) == 0)
            search = Params(target);
        else if (target.rfind("/caa/release/", 0) == 0)
            ++listings;
        else if (target.rfind("/w/api.php?", 0) == 0)
            (Params(target)["gsrsearch"].find("Infobox album") != std::string::npos ? wikiAudio : wikiGames) =
                Params(target);
    }
    // The database: the words with Lucene's special characters escaped.
    EXPECT_EQ(search, (std::map<std::string, std::string>{{"query", "quorvex\\: dawn"}, {"fmt", "json"}, {"limit", "25"}}));
    EXPECT_EQ(listings, 2); // one per release found
    // The encyclopedia: one query per search, the infobox for the category,
    // the platform's name among the words for a game.
    std::map<std::string, std::string> common = {
        {"action", "query"},    {"format", "json"},   {"formatversion", "2"}, {"generator", "search"},
        {"gsrnamespace", "0"},  {"gsrlimit", "20"},   {"prop", "pageimages"}, {"piprop", "original|thumbnail"},
        {"pithumbsize", "500"}, {"pilicense", "any"}, {"pilimit", "20"}};
    for (auto* wiki : {&wikiAudio, &wikiGames}) {
        std::string words = (*wiki)["gsrsearch"];
        wiki->erase("gsrsearch");
        EXPECT_EQ(*wiki, common);
        const std::string infobox = wiki == &wikiAudio ? " hastemplate:\"Infobox album\"" : " hastemplate:\"Infobox video game\"";
        ASSERT_GE(words.size(), infobox.size());
        EXPECT_EQ(words.substr(words.size() - infobox.size()), infobox) << words;
        EXPECT_NE(words.find(wiki == &wikiAudio ? "quorvex" : "PlayStation 2"), std::string::npos) << words;
    }
}

} // namespace
