// The libretro plug-in: the reader of the thumbnail server's folder index
// pages, the collection's name rules, the ranking, and the built library
// loaded by the plug-in manager against a loopback fake of the server, with
// its lists in the disk cache.

#include "net/HttpTransport.h"
#include "plugin_host/CoverFileName.h"
#include "plugin_host/HostFetch.h"
#include "plugin_host/PluginManager.h"
#include "plugin_host/SettingsOptions.h"
#include "plugins/common/SourceCache.h"
#include "plugins/common/SourceText.h"
#include "plugins/libretro/LibretroIndex.h"
#include "plugins/libretro/LibretroSearch.h"
#include "tests/unit/sources/PluginCalls.h"
#include "settings/Settings.h"
#include "tests/support/TempDir.h"
#include "tests/unit/sources/FakeLibretro.h"

#include <wx/filefn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace libretro;

namespace {

// Apache 2.4 mod_autoindex, FancyIndexing with HTMLTable, as a fixture of a
// thumbnails.libretro.com listing shows it: hrefs keep ( ) , ' ! raw, give
// "&" as "&amp;" and spaces as %20; link texts are cut at 23 characters.
// The other rows are what a page may also hold: a fully %-encoded name
// (other servers' form), entity forms, odd names of the kind the collection
// really has (a leading dot, a blank before ".png", a title ending in a dot,
// UTF-8), and links that name no box art here.
const char kApachePage[] = R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 3.2 Final//EN">
<html>
 <head>
  <title>Index of /Sony - PlayStation 2/Named_Boxarts</title>
 </head>
 <body>
<h1>Index of /Sony - PlayStation 2/Named_Boxarts</h1>
  <table>
   <tr><th valign="top"><img src="/icons/blank.gif" alt="[ICO]"></th><th><a href="?C=N;O=D">Name</a></th><th><a href="?C=M;O=A">Last modified</a></th><th><a href="?C=S;O=A">Size</a></th><th><a href="?C=D;O=A">Description</a></th></tr>
   <tr><th colspan="5"><hr></th></tr>
<tr><td valign="top"><img src="/icons/back.gif" alt="[PARENTDIR]"></td><td><a href="/Sony%20-%20PlayStation%202/">Parent Directory</a></td><td>&nbsp;</td><td align="right">  - </td><td>&nbsp;</td></tr>
<tr><td valign="top"><img src="/icons/image2.gif" alt="[IMG]"></td><td><a href=".Zorb%20-%20G.U.%20Vol.1%20-%20Rewind%20(USA).png">.Zorb - G.U. Vol.1 -..&gt;</a></td><td align="right">2025-04-09 11:54  </td><td align="right">547K</td><td>&nbsp;</td></tr>
<tr><td valign="top"><img src="/icons/image2.gif" alt="[IMG]"></td><td><a href="Adventures%20of%20Pip%20&amp;%20Pod,%20The%20(USA).png">Adventures of Pip &amp;..&gt;</a></td><td align="right">2025-04-09 11:54  </td><td align="right">412K</td><td>&nbsp;</td></tr>
<tr><td valign="top"><img src="/icons/image2.gif" alt="[IMG]"></td><td><a href="Zorb's%20Quest!%20(Europe)%20(En,Fr,De).png">Zorb's Quest! (Europ..&gt;</a></td><td align="right">2025-04-09 11:54  </td><td align="right">301K</td><td>&nbsp;</td></tr>
<tr><td valign="top"><img src="/icons/image2.gif" alt="[IMG]"></td><td><a href="Mudline%204x4%20(USA)%20.png">Mudline 4x4 (USA) .png</a></td><td align="right">2025-04-09 11:54  </td><td align="right">220K</td><td>&nbsp;</td></tr>
<tr><td valign="top"><img src="/icons/image2.gif" alt="[IMG]"></td><td><a href="Q.R.X..png">Q.R.X..png</a></td><td align="right">2025-04-09 11:54  </td><td align="right">98K</td><td>&nbsp;</td></tr>
<tr><td valign="top"><img src="/icons/image2.gif" alt="[IMG]"></td><td><a href="M%c3%b6nstert%c3%a5g%20(Europe).png">Mönstertåg (Europe).png</a></td><td align="right">2025-04-09 11:54  </td><td align="right">310K</td><td>&nbsp;</td></tr>
<tr><td valign="top"><img src="/icons/image2.gif" alt="[IMG]"></td><td><a href="Tetrox%20%28World%29%20%28En%2CJa%29.png">Tetrox (World) (En,Ja).png</a></td><td align="right">2025-04-09 11:54  </td><td align="right">51K</td><td>&nbsp;</td></tr>
<tr><td valign="top"><img src="/icons/image2.gif" alt="[IMG]"></td><td><a href='&#39;Zam 1965-1975 &#x26; More &quot;Cut&quot;.png'>'Zam</a></td></tr>
<tr><td valign="top"><img src="/icons/image2.gif" alt="[IMG]"></td><td><a href="./AH:%20Thunderclap.png">AH: Thunderclap.png</a></td></tr>
<tr><td valign="top"><img src="/icons/image2.gif" alt="[IMG]"></td><td><a href="Zorb's%20Quest!%20(Europe)%20(En,Fr,De).png">again</a></td></tr>
<tr><td valign="top"><img src="/icons/text.gif" alt="[TXT]"></td><td><a href="README.txt">README.txt</a></td></tr>
<tr><td valign="top"><img src="/icons/folder.gif" alt="[DIR]"></td><td><a href="Extras/">Extras/</a></td></tr>
<tr><td><a href="Extras/Inner%20(USA).png">sub</a><a href="../Other%20(USA).png">up</a><a href="/Named_Boxarts/Root%20(USA).png">root</a></td></tr>
<tr><td><a href="http://elsewhere.example/Far%20(USA).png">far</a><a href="//elsewhere.example/Far.png">far</a><a href="javascript:x.png">js</a></td></tr>
<tr><td><a href="Slash%2FIn%20Name.png">x</a><a href=".png">x</a><a href="Line%0ABreak.png">x</a><a href="Shout.PNG">x</a></td></tr>
   <tr><th colspan="5"><hr></th></tr>
</table>
</body></html>
)";

// The nginx form some hand-made fixtures of the server show: a <pre> list.
const char kNginxPage[] = "<html>\r\n<head><title>Index of /Sega - Dreamcast/Named_Boxarts/</title></head>\r\n"
                          "<body>\r\n<h1>Index of /Sega - Dreamcast/Named_Boxarts/</h1><hr><pre>"
                          "<a href=\"../\">../</a>\r\n"
                          "<a href=\"Blazing%20Tails%20%28USA%29.png\">Blazing Tails (USA).png</a>"
                          "                          09-Apr-2025 11:54              560123\r\n"
                          "<a href=\"Kite%20Runner%202%20%28Japan%29.png\">Kite Runner 2 (Japan).png</a>"
                          "                      09-Apr-2025 11:54              211004\r\n"
                          "</pre><hr></body>\r\n</html>\r\n";

TEST(LibretroReader, NamesComeFromTheHrefsOfEveryKindOfListing)
{
    const struct {
        const char* what;
        std::string page;
        bool listing;
        std::vector<std::string> names;
    } cases[] = {
        {"apache table", kApachePage, true,
         {".Zorb - G.U. Vol.1 - Rewind (USA)", "Adventures of Pip & Pod, The (USA)", "Zorb's Quest! (Europe) (En,Fr,De)",
          "Mudline 4x4 (USA) ", "Q.R.X.", "M\xC3\xB6nstert\xC3\xA5g (Europe)", "Tetrox (World) (En,Ja)",
          "'Zam 1965-1975 & More \"Cut\"", "AH: Thunderclap"}},
        {"nginx pre", kNginxPage, true, {"Blazing Tails (USA)", "Kite Runner 2 (Japan)"}},
        {"generated by the fake", FakeLibretro::ApachePage("DOS", {"Cookie & Cream: Part 2 (1993)(Made Up)"}), true,
         {"Cookie & Cream: Part 2 (1993)(Made Up)"}},
        {"empty folder", FakeLibretro::ApachePage("Philips - CD-i", {}), true, {}},
        // A proxy's error page in a 200 answer is no list, not an empty one.
        {"no listing", "<html><head><title>Attention Required! | Cloudflare</title></head><body><a "
                       "href=\"https://www.cloudflare.com/\">x</a></body></html>",
         false, {}},
        {"nothing", "", false, {}},
        // Broken markup and bad escapes: read as far as they go.
        {"bad percent", "<a href=\"50%25%20Off%G1%2.png\"><a href=\"End%.png\">", true, {"50% Off%G1%2", "End%"}},
        {"bad entities", "<A HREF=\"A&amp B&#0;C&#xD800;&#99999999;&bogus;.png\">", true,
         {"A&amp B&#0;C&#xD800;&#99999999;&bogus;"}},
        {"unquoted and odd spacing", "<a\nclass=x href = Plain.png title='a>b'><a href=>x</a>", true, {"Plain"}},
        {"tag cut short", "Index of /x <a href=\"Cut.png", true, {}},
        {"quote never closed", "<a href=\"One.png\"><a href=\"Two.png>", true, {"One"}},
        {"bare a", "<a", false, {}},
        {"not an anchor", "<abbr href=\"X.png\"><area href=\"Y.png\">", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names{"left over"};
        EXPECT_EQ(ReadFileList(c.page, &names), c.listing) << c.what;
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST(LibretroReader, AHugePageIsCutAtTheBound)
{
    std::string page = "<pre>";
    for (std::size_t i = 0; i < kMaxNames + 10; ++i)
        page += "<a href=\"G" + std::to_string(i) + ".png\">x</a>\n";
    page += "<a href=\"" + std::string(kMaxNameBytes + 1, 'L') + ".png\">";
    std::vector<std::string> names;
    EXPECT_TRUE(ReadFileList(page, &names));
    ASSERT_EQ(names.size(), kMaxNames);
    EXPECT_EQ(names.back(), "G" + std::to_string(kMaxNames - 1));

    // A name longer than any real one is left out.
    EXPECT_FALSE(ReadFileList("<a href=\"" + std::string(kMaxNameBytes + 1, 'L') + ".png\">", &names));
    EXPECT_TRUE(ReadFileList("<a href=\"" + std::string(kMaxNameBytes, 'L') + ".png\">", &names));
}

TEST(LibretroAddresses, EveryByteButTheUnreservedIsEncoded)
{
    EXPECT_EQ(ListAddress("https://t.example/", "Sony - PlayStation 2"),
              "https://t.example/Sony%20-%20PlayStation%202/Named_Boxarts/");
    EXPECT_EQ(PictureAddress("https://t.example/", "Nintendo - Game Boy", "Pip & Pod's (Hi, Ya!) M\xC3\xB6"),
              "https://t.example/Nintendo%20-%20Game%20Boy/Named_Boxarts/"
              "Pip%20%26%20Pod%27s%20%28Hi%2C%20Ya%21%29%20M%C3%B6.png");
    {
        ScopedEnv base("LIBRETRO_THUMBNAILS_URL", "http://127.0.0.1:9/libretro");
        EXPECT_EQ(BaseAddress(), "http://127.0.0.1:9/libretro/");
    }
    {
        ScopedEnv none("LIBRETRO_THUMBNAILS_URL");
        EXPECT_EQ(BaseAddress(), "https://thumbnails.libretro.com/");
    }
    EXPECT_EQ(Folders(SF_CATEGORY_GAMEBOY), (std::vector<std::string>{"Nintendo - Game Boy", "Nintendo - Game Boy Color",
                                                                      "Nintendo - Game Boy Advance"}));
    EXPECT_EQ(Folders(SF_CATEGORY_PC), std::vector<std::string>{"DOS"});
    EXPECT_TRUE(Folders(SF_CATEGORY_AUDIO).empty());
    EXPECT_TRUE(Folders(SF_CATEGORY_PSX | SF_CATEGORY_PSX2).empty());
}

// The collection writes "_" for &*/:`"<>?\| but sometimes keeps "&" or ":",
// and puts a leading article last ("Title, The (USA)"). Typed "&" or "and"
// is no word to find: "and" typed meets "&", "_" or "and" in a name.
TEST(LibretroNames, TheCollectionsNameRules)
{
    enum Outcome { Exact, AllWords, Partial, None };
    const struct {
        const char* typed;
        const char* name;
        Outcome outcome;
    } cases[] = {
        {"the adventures of cookie and cream", "Adventures of Cookie & Cream, The (USA)", Exact},
        {"the adventures of cookie and cream", "Adventures of Cookie _ Cream, The (Europe)", Exact},
        {"Adventures of Cookie & Cream", "Adventures of Cookie & Cream, The (USA)", Exact},
        {"cookie & cream", "Adventures of Cookie _ Cream, The (USA)", AllWords},
        {"cookie and cream", "Cookie and Cream Deluxe (Japan)", AllWords},
        {"AH: Thunderclap", "AH_ Thunderclap", Exact},
        {"ah thunderclap", "AH: Thunderclap (1994)", Exact},
        {"Q*Zap", "Q_Zap (USA)", Exact},
        {"qzap", "Q_Zap (USA)", AllWords},   // across the "_", found run together
        {"what? where!", "What_ Where! (Europe) (En,De)", Exact},
        {"NIGHTGLIDER", "007 - Nightglider (USA)", AllWords},
        {"007 nightglider", "007 - Nightglider (USA)", Exact},
        {"zorb's quest", "Zorbs Quest (USA)", Exact},
        {"zorbs quest", "Zorb's Quest! (Europe)", Exact},
        {"legend of quill the lost key", "Legend of Quill, The - The Lost Key (USA)", Exact},
        {"la torre del reloj", "Torre del Reloj, La (1987)", Exact},
        {"torre del reloj", "Torre del Reloj, La (1987)", Exact},
        {"dark seas", "Dark Seas, A Tale (USA)", AllWords},   // ", A" not at the title's end stays
        {"mudline 4x4", "Mudline 4x4 (USA) ", Exact},
        {"q.r.x.", "Q.R.X.", Exact},
        {"hack rewind", ".Zorb - G.U. Vol.1 - Rewind (USA)", Partial},
        {"m\xC3\xB6nstert\xC3\xA5g", "M\xC3\xB6nstert\xC3\xA5g (Europe)", Exact},
        // ASCII case only: UTF-8 letters compare as their bytes.
        {"M\xC3\x96NSTERT\xC3\x85G", "M\xC3\xB6nstert\xC3\xA5g (Europe)", None},
        {"monstertag", "M\xC3\xB6nstert\xC3\xA5g (Europe)", None},
        {"nightglider europe", "007 - Nightglider (Europe) (En,Fr)", Partial},   // a word of the region
        {"nightglider", "Daylight Racer (USA)", None},
        {"ab", "Cabal Rush (USA)", None},   // short words must be whole words
        {"", "Anything (USA)", None},
        {"&", "Anything (USA)", None},
    };
    for (const auto& c : cases) {
        const MatchScore s = Match(PrepareWords(c.typed), PrepareName(c.name));
        const Outcome got = !s.matched                                             ? None
                            : s.missing > 0 || s.inTags > 0                        ? Partial
                            : s.notExact == 0                                      ? Exact
                                                                                   : AllWords;
        EXPECT_EQ(got, c.outcome) << '"' << c.typed << "\" against \"" << c.name << '"';
    }
}

std::vector<std::string> Ranked(const std::string& typed, const std::vector<std::vector<std::string>>& folders,
                                std::size_t limit = kMaxHits)
{
    std::vector<NameList> lists;
    for (const auto& names : folders)
        lists.push_back(PrepareList(names));
    std::vector<const NameList*> pointers;
    for (const NameList& l : lists)
        pointers.push_back(&l);
    std::vector<std::string> out;
    for (const Place& p : BestMatches(typed, pointers, limit))
        out.push_back(lists[p.list].names[p.index]);
    return out;
}

TEST(LibretroNames, BestMatchFirstEveryRegionItsOwnHit)
{
    const std::vector<std::string> names = {
        "Glider Pilot (USA)",
        "Nightgliders (USA)",
        "Dark Nightglider, The (USA)",
        "Nightglider Racing (Japan)",
        "Nightglider (USA) (v1.00)",
        "nightglider (Europe) (En,Fr)",
        "Nightglider 2 (USA)",
        "Nightglider (USA) (v3.01)",
        "Daylight Racer (USA)",
    };
    // Exact titles, each version and region, by name; then longer titles,
    // fewer extra words first; then a word found inside a longer one.
    EXPECT_EQ(Ranked("Nightglider", {names}),
              (std::vector<std::string>{"nightglider (Europe) (En,Fr)", "Nightglider (USA) (v1.00)",
                                        "Nightglider (USA) (v3.01)", "Nightglider 2 (USA)",
                                        "Nightglider Racing (Japan)", "Dark Nightglider, The (USA)",
                                        "Nightgliders (USA)"}));
    // A word only in the region still counts; names missing a word follow.
    EXPECT_EQ(Ranked("nightglider europe", {names}, 3),
              (std::vector<std::string>{"nightglider (Europe) (En,Fr)", "Nightglider (USA) (v1.00)",
                                        "Nightglider (USA) (v3.01)"}));
    // All the words before some of them.
    EXPECT_EQ(Ranked("nightglider racing", {names}, 2),
              (std::vector<std::string>{"Nightglider Racing (Japan)", "nightglider (Europe) (En,Fr)"}));
    EXPECT_TRUE(Ranked("submarine", {names}).empty());

    // Several folders (Game Boy's three) ranked as one list.
    EXPECT_EQ(Ranked("pocket hero", {{"Pocket Hero 2 (USA)"}, {}, {"Pocket Hero (Japan)", "Pocket Heroes (USA)"}}),
              (std::vector<std::string>{"Pocket Hero (Japan)", "Pocket Hero 2 (USA)", "Pocket Heroes (USA)"}));
}

TEST(LibretroNames, AtMostFiftyHitsTheBestOnes)
{
    std::vector<std::string> names;
    for (int i = 0; i < 120; ++i)
        names.push_back("Crate Crusher " + std::to_string(1000 + i) + " (USA)");
    names.push_back("Crate Crusher (Europe)");
    const std::vector<std::string> ranked = Ranked("crate crusher", {names});
    ASSERT_EQ(ranked.size(), kMaxHits);
    EXPECT_EQ(ranked[0], "Crate Crusher (Europe)");
    EXPECT_EQ(ranked[1], "Crate Crusher 1000 (USA)");
    EXPECT_EQ(ranked.back(), "Crate Crusher 1048 (USA)");
}

// The built plug-in, loaded by the plug-in manager from a fresh plug-in
// folder, asking the fake through the host's fetch, with a cache folder of
// its own.
class LibretroLoopback : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wxMkdir(plugins));
        ASSERT_TRUE(wxCopyFile(LIBRETRO_LIBRARY, plugins + "Libretro.so"));
        net::InitTransport();
        SetFetchOptionsSource(FetchOptionsOf(settings));
        manager = std::make_unique<PluginManager>(plugins, PluginsEnabledIn(settings));
        libretro = manager->FindBySite("Libretro");
        ASSERT_NE(libretro, nullptr);
    }
    void TearDown() override
    {
        manager.reset();
        SetFetchOptionsSource(nullptr);
    }

    std::vector<std::u16string> Search(const char16_t* title, uint32_t category)
    {
        std::vector<std::u16string> hits;
        const char16_t* name = nullptr;
        uint32_t parts = 0;
        for (bool more = libretro->Find_First(title, category, &name, &parts); more;
             more = libretro->Find_Next(&name, &parts)) {
            EXPECT_EQ(parts, SF_PART_FRONT);
            hits.push_back(name);
        }
        return hits;
    }

    std::string CacheFolder() const { return std::string(dir.File("cache/sleevefind").utf8_str()); }

    // Makes the cached list of folder look stored eight days ago.
    void AgeList(const std::string& folder)
    {
        const std::string address = ListAddress(fake.Base() + "/", folder);
        sources::SourceCache now(CacheFolder());
        const sources::CacheLookup kept = now.Lookup(address, std::chrono::hours(24 * 365));
        ASSERT_NE(kept.state, sources::CacheState::Miss);
        sources::SourceCache past(CacheFolder(), sources::kDefaultCacheBytes,
                                  [] { return std::chrono::system_clock::now() - std::chrono::hours(24 * 8); });
        ASSERT_TRUE(past.Store(address, kept.entry.body, kept.entry.etag, kept.entry.lastModified));
        ASSERT_EQ(now.Lookup(address, sources::kFileListMaxAge).state, sources::CacheState::Stale);
    }

    TempDir dir;
    wxString plugins = dir.File("Plugins/");
    ScopedEnv noProxy{"http_proxy"}, noProxyUpper{"HTTP_PROXY"};
    ScopedEnv cacheHome{"XDG_CACHE_HOME", dir.File("cache")};
    Settings settings{Settings::Program::Searcher, dir.Path()};
    FakeLibretro fake;
    // Without the trailing slash: the plug-in adds it.
    ScopedEnv base{"LIBRETRO_THUMBNAILS_URL", wxString(fake.Base())};
    std::unique_ptr<PluginManager> manager;
    PluginFunctions* libretro = nullptr;
};

const char kPs2[] = "Sony - PlayStation 2";
const std::vector<std::string> kPs2Names = {
    "Nightglider (USA)",
    "Nightglider (Europe) (En,Fr,It,Nl,Sv)",
    "Nightglider 2 (Japan) (Taikenban)",
    "Zorb's Quest (USA) (v1.00)",
    "Adventures of Cookie & Cream, The (USA)",
    "Daylight Racer (Europe)",
};

TEST_F(LibretroLoopback, SearchesTheFolderListAndKeepsItInTheCache)
{
    fake.SetFolder(kPs2, kPs2Names);
    EXPECT_EQ(libretro->Searches_Allowed(), static_cast<uint32_t>(SF_CATEGORY_PSX | SF_CATEGORY_PSX2 |
                                                                  SF_CATEGORY_XBOX | SF_CATEGORY_GAMECUBE |
                                                                  SF_CATEGORY_GAMEBOY | SF_CATEGORY_DREAMCAST |
                                                                  SF_CATEGORY_CDI | SF_CATEGORY_PC));

    EXPECT_EQ(Search(u"nightglider", SF_CATEGORY_PSX2),
              (std::vector<std::u16string>{u"Nightglider (Europe) (En,Fr,It,Nl,Sv)", u"Nightglider (USA)",
                                           u"Nightglider 2 (Japan) (Taikenban)"}));
    auto lists = fake.ListRequests();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].target, "/Sony%20-%20PlayStation%202/Named_Boxarts/");
    EXPECT_EQ(lists[0].path, "/Sony - PlayStation 2/Named_Boxarts/");
    EXPECT_EQ(lists[0].userAgent, EXPECTED_USER_AGENT);

    // From the cache: no request at all, whatever the words.
    EXPECT_EQ(Search(u"The Adventures of Cookie and Cream", SF_CATEGORY_PSX2),
              std::vector<std::u16string>{u"Adventures of Cookie & Cream, The (USA)"});
    EXPECT_EQ(Search(u"zorbs quest", SF_CATEGORY_PSX2), std::vector<std::u16string>{u"Zorb's Quest (USA) (v1.00)"});
    EXPECT_EQ(fake.ListRequests().size(), 1u);

    // A second program with the same cache folder asks nothing either.
    manager.reset();
    manager = std::make_unique<PluginManager>(plugins, PluginsEnabledIn(settings));
    libretro = manager->FindBySite("Libretro");
    ASSERT_NE(libretro, nullptr);
    EXPECT_EQ(Search(u"daylight", SF_CATEGORY_PSX2), std::vector<std::u16string>{u"Daylight Racer (Europe)"});
    EXPECT_EQ(fake.ListRequests().size(), 1u);

    // Nothing for other categories' words, nor for music.
    EXPECT_TRUE(Search(u"nightglider", SF_CATEGORY_AUDIO).empty());
    EXPECT_EQ(fake.ListRequests().size(), 1u);

    // Another program stored a newer list: the one this program holds goes.
    const std::string address = ListAddress(fake.Base() + "/", kPs2);
    ASSERT_TRUE(sources::SourceCache(CacheFolder())
                    .Store(address, FakeLibretro::ApachePage(kPs2, {"Nightglider 3 (USA)"}), "", ""));
    EXPECT_EQ(Search(u"nightglider", SF_CATEGORY_PSX2), std::vector<std::u16string>{u"Nightglider 3 (USA)"});
    EXPECT_EQ(fake.ListRequests().size(), 1u);
}

TEST_F(LibretroLoopback, GameBoyIsThreeFoldersAndAMissingOneIsNoError)
{
    fake.SetFolder("Nintendo - Game Boy", {"Pocket Hero (Japan)", "Pocket Hero (USA, Europe)"});
    fake.SetFolder("Nintendo - Game Boy Advance", {"Pocket Hero Advance (USA)", "Pocket Heroes (Europe)"});
    // No "Nintendo - Game Boy Color" folder: 404.
    EXPECT_EQ(Search(u"pocket hero", SF_CATEGORY_GAMEBOY),
              (std::vector<std::u16string>{u"Pocket Hero (Japan)", u"Pocket Hero (USA, Europe)",
                                           u"Pocket Hero Advance (USA)", u"Pocket Heroes (Europe)"}));
    std::vector<std::string> asked;
    for (const LibretroRequest& r : fake.ListRequests()) {
        asked.push_back(r.path);
        EXPECT_EQ(r.status, r.path.find("Color") == std::string::npos ? 200 : 404);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"/Nintendo - Game Boy/Named_Boxarts/",
                                               "/Nintendo - Game Boy Color/Named_Boxarts/",
                                               "/Nintendo - Game Boy Advance/Named_Boxarts/"}));

    // A console without box art at all: no hits, and the next search works.
    EXPECT_TRUE(Search(u"pocket hero", SF_CATEGORY_CDI).empty());
    EXPECT_EQ(fake.ListRequests().back().status, 404);
    fake.SetPage("Philips - CD-i", "<html><body>Attention Required!</body></html>");
    EXPECT_TRUE(Search(u"pocket hero", SF_CATEGORY_CDI).empty());
    // An answer that is no list is not kept: asked again.
    const std::size_t before = fake.ListRequests().size();
    EXPECT_TRUE(Search(u"pocket hero", SF_CATEGORY_CDI).empty());
    EXPECT_EQ(fake.ListRequests().size(), before + 1);
}

TEST_F(LibretroLoopback, AWeekOldListIsRevalidatedWithItsValidators)
{
    fake.SendValidators(true);
    fake.SetFolder(kPs2, kPs2Names);
    ASSERT_EQ(Search(u"nightglider", SF_CATEGORY_PSX2).size(), 3u);
    ASSERT_EQ(fake.ListRequests().size(), 1u);
    const std::string etag = "\"5d2-63256c1e1\"";

    AgeList(kPs2);
    ASSERT_EQ(Search(u"nightglider", SF_CATEGORY_PSX2).size(), 3u);
    auto lists = fake.ListRequests();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1].ifNoneMatch, etag);
    EXPECT_EQ(lists[1].ifModifiedSince, "Wed, 02 Apr 2025 11:54:00 GMT");
    EXPECT_EQ(lists[1].status, 304);
    EXPECT_FALSE(lists[1].hadBody);
    // Confirmed: fresh for another week.
    ASSERT_EQ(Search(u"daylight", SF_CATEGORY_PSX2).size(), 1u);
    EXPECT_EQ(fake.ListRequests().size(), 2u);

    // Changed on the server: the new list, its new validators kept.
    fake.SetFolder(kPs2, {"Nightglider 3 (USA)"});
    AgeList(kPs2);
    EXPECT_EQ(Search(u"nightglider", SF_CATEGORY_PSX2), std::vector<std::u16string>{u"Nightglider 3 (USA)"});
    lists = fake.ListRequests();
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[2].ifNoneMatch, etag);
    EXPECT_EQ(lists[2].status, 200);
    EXPECT_EQ(sources::SourceCache(CacheFolder())
                  .Lookup(ListAddress(fake.Base() + "/", kPs2), sources::kFileListMaxAge)
                  .entry.etag,
              "\"5d2-63256c1e2\"");
}

TEST_F(LibretroLoopback, AWeekOldListWithoutValidatorsIsFetchedAgain)
{
    fake.SetFolder(kPs2, kPs2Names);
    ASSERT_EQ(Search(u"nightglider", SF_CATEGORY_PSX2).size(), 3u);
    fake.SetFolder(kPs2, {"Nightglider 3 (USA)"});
    // Younger than a week: the kept list, though the server's changed.
    EXPECT_EQ(Search(u"nightglider", SF_CATEGORY_PSX2).size(), 3u);

    AgeList(kPs2);
    EXPECT_EQ(Search(u"nightglider", SF_CATEGORY_PSX2), std::vector<std::u16string>{u"Nightglider 3 (USA)"});
    const auto lists = fake.ListRequests();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1].ifNoneMatch, "");
    EXPECT_EQ(lists[1].ifModifiedSince, "");
    EXPECT_EQ(lists[1].status, 200);
}

// A folder the server will not list, or a server that is down: no hits and
// nothing kept; with a list kept from before, that list, however old.
TEST_F(LibretroLoopback, AnUnavailableListGivesTheKeptOneOrNone)
{
    for (int status : {400, 521, 503}) {
        ScopedEnv fresh("XDG_CACHE_HOME", dir.File("cache-" + std::to_string(status)));
        fake.ClearSeen();
        fake.SetFolder(kPs2, kPs2Names);
        fake.SetListStatus(kPs2, status);
        EXPECT_TRUE(Search(u"nightglider", SF_CATEGORY_PSX2).empty()) << status;
        EXPECT_TRUE(Search(u"nightglider", SF_CATEGORY_PSX2).empty()) << status;
        // A 503 is "busy": asked once more each time.
        EXPECT_EQ(fake.ListRequests().size(), status == 503 ? 4u : 2u) << status;

        fake.SetListStatus(kPs2, 0);
        ASSERT_EQ(Search(u"nightglider", SF_CATEGORY_PSX2).size(), 3u) << status;
    }
    ASSERT_EQ(Search(u"nightglider", SF_CATEGORY_PSX2).size(), 3u);
    fake.SetListStatus(kPs2, 521);
    AgeList(kPs2);
    fake.ClearSeen();
    EXPECT_EQ(Search(u"nightglider", SF_CATEGORY_PSX2).size(), 3u);
    EXPECT_EQ(fake.ListRequests().size(), 1u);
}

TEST_F(LibretroLoopback, TheDownloadAndPreviewAreThePngItself)
{
    fake.SetFolder(kPs2, kPs2Names);
    const std::vector<std::u16string> hits = Search(u"zorb's quest", SF_CATEGORY_PSX2);
    ASSERT_EQ(hits, std::vector<std::u16string>{u"Zorb's Quest (USA) (v1.00)"});
    const std::string png = FakeLibretro::PngBytes("Zorb's Quest (USA) (v1.00)");

    fake.ClearSeen();
    const wxString planned =
        dir.File(CoverFileName(wxString::FromUTF8(sources::Utf16ToUtf8(hits[0].c_str()).c_str()), SF_PART_FRONT));
    const wxString download = planned + ".part";
    const std::u16string dest = sources::Utf8ToUtf16(std::string(download.utf8_str()));
    ASSERT_TRUE(libretro->Download(0, SF_PART_FRONT, hits[0].c_str(), dest.c_str()));
    EXPECT_TRUE(ReadFileBytes(std::string(download.utf8_str())) == png);
    const wxString saved = SavedCoverPath(planned, download);
    EXPECT_TRUE(saved.EndsWith(".png")) << saved;
    const auto seen = fake.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/Sony%20-%20PlayStation%202/Named_Boxarts/Zorb%27s%20Quest%20%28USA%29%20%28v1.00%29.png");

    const char16_t* preview = libretro->Download_Preview(0, SF_PART_FRONT, hits[0].c_str());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(ReadFileBytes(sources::Utf16ToUtf8(preview)) == png);

    // A part the hit does not have, a hit that is not there.
    EXPECT_FALSE(libretro->Download(0, SF_PART_BACK, hits[0].c_str(), dest.c_str()));
    EXPECT_FALSE(libretro->Download(1, SF_PART_FRONT, hits[0].c_str(), dest.c_str()));
}

// The search in this process: each folder reported before it is read, and
// asked to stop, it reads no further and gives no hits.
std::vector<std::pair<double, double>> g_reports;
double g_stopAt = -1;

int32_t Progress(const char16_t*, double done, double total)
{
    // Asking whether to stop repeats the last report.
    if (g_reports.empty() || g_reports.back() != std::make_pair(done, total))
        g_reports.push_back({done, total});
    return g_stopAt >= 0 && total == 3 && done >= g_stopAt ? 1 : 0;
}

TEST_F(LibretroLoopback, ReportsEachFolderAndStopsWhenAsked)
{
    fake.SetFolder("Nintendo - Game Boy", {"Pocket Hero (Japan)"});
    fake.SetFolder("Nintendo - Game Boy Color", {"Pocket Hero Color (USA)"});
    fake.SetFolder("Nintendo - Game Boy Advance", {"Pocket Hero Advance (USA)"});
    sources::SourceHost host;
    host.Start(HostFetch, Progress);

    g_reports.clear();
    g_stopAt = -1;
    EXPECT_EQ(libretro::SearchBoxarts(host, "pocket hero", SF_CATEGORY_GAMEBOY).size(), 3u);
    std::vector<std::pair<double, double>> folders;
    for (const auto& r : g_reports)
        if (r.second == 3)
            folders.push_back(r);
    EXPECT_EQ(folders, (std::vector<std::pair<double, double>>{{0, 3}, {1, 3}, {2, 3}}));
    EXPECT_EQ(fake.ListRequests().size(), 3u);

    // With an empty cache, stopped at the second folder's report.
    ScopedEnv otherCache("XDG_CACHE_HOME", dir.File("cache2"));
    libretro::ForgetHeldLists();
    fake.ClearSeen();
    g_reports.clear();
    g_stopAt = 1;
    EXPECT_TRUE(libretro::SearchBoxarts(host, "pocket hero", SF_CATEGORY_GAMEBOY).empty());
    const auto lists = fake.ListRequests();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].path, "/Nintendo - Game Boy/Named_Boxarts/");
    g_stopAt = -1;
    host.Stop();
}

// The collection's pictures are PNGs whose size is in their header: the
// type without a request, the size with one, once.
TEST_F(LibretroLoopback, ThePngSizeIsReadFromItsHeaderOnce)
{
    fake.SetFolder(kPs2, kPs2Names);
    ASSERT_EQ(Search(u"zorb's quest", SF_CATEGORY_PSX2).size(), 1u);
    fake.ClearSeen();
    EXPECT_EQ(SizeOf(libretro, 0, SF_PART_FRONT, false), (HitSize{true, 0, 0, 0, u"png"}));
    EXPECT_TRUE(fake.Seen().empty());
    EXPECT_EQ(SizeOf(libretro, 0, SF_PART_FRONT, true), (HitSize{true, 512, 456, 0, u"png"}));
    const auto seen = fake.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/Sony%20-%20PlayStation%202/Named_Boxarts/Zorb%27s%20Quest%20%28USA%29%20%28v1.00%29.png");
    EXPECT_EQ(seen[0].range, "bytes=0-65535");
    fake.ClearSeen();
    EXPECT_EQ(SizeOf(libretro, 0, SF_PART_FRONT, true), (HitSize{true, 512, 456, 0, u"png"}));
    EXPECT_TRUE(fake.Seen().empty());
}

} // namespace
