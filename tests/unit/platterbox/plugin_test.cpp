// The plug-in as the host sees it: the built library, its fifteen exports,
// and a recording fetch in place of the network.

#include "platform/ProgramFolder.h"
#include "tests/support/TempDir.h"
#include "tests/unit/platterbox/PageBuilder.h"
#include "tests/unit/platterbox/PluginUnderTest.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const char kBase[] = "http://pb.test";

class PlatterboxPlugin : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin.Loaded());
        plugin.Start();
    }

    const PluginFunctions& fn() { return plugin.Fn(); }

    // Serves a result page for every search and a form answer and file for
    // every download of a part.
    void ServeSite(const std::vector<std::string>& rows)
    {
        PluginUnderTest::reply = [rows, this](const FetchCall& call) -> FetchReply {
            std::string address = Narrow(call.address);
            if (address.find("/search.php?") != std::string::npos)
                return {pagetest::Page(rows)};
            if (address.find("/download.php") != std::string::npos)
                return {answer};
            if (address == "http://files.test/cover.jpg")
                return {coverBytes};
            return {"", true, true};
        };
    }

    int Search(const char16_t* title, uint32_t category = 2048)
    {
        const char16_t* name = nullptr;
        uint32_t parts = 0;
        int n = 0;
        for (bool more = fn().Find_First(title, category, &name, &parts); more; more = fn().Find_Next(&name, &parts))
            ++n;
        return n;
    }

    std::string ReadFile(const std::u16string& path)
    {
        wxFFile f(wxString(Narrow(path)), "rb");
        std::string bytes;
        if (!f.IsOpened())
            return "<missing>";
        char buf[4096];
        size_t n;
        while ((n = f.Read(buf, sizeof(buf))) > 0)
            bytes.append(buf, n);
        return bytes;
    }

    ScopedEnv base{"PLATTERBOX_BASE_URL", kBase};
    PluginUnderTest plugin;
    TempDir dir;
    std::string answer = "<td>Cover [front]</td><td>[4.5 KB]</td><a href=\"http://files.test/cover.jpg\">get</a>";
    std::string coverBytes = std::string("\xFF\xD8\xFF\xE0 cover bytes \x00\x01\x02", 20);
};

std::u16string PathOf(const wxString& s)
{
    return U16(std::string(s.utf8_str()));
}

TEST_F(PlatterboxPlugin, DescribesItself)
{
    EXPECT_EQ(std::u16string(fn().Get_Author()), u"Vesko");
    EXPECT_EQ(std::u16string(fn().Get_Name()), u"Platterbox Leecher");
    EXPECT_EQ(std::u16string(fn().Get_Info()), u"Platterbox plugin for Vesko's Sleeve Finder");
    EXPECT_EQ(std::u16string(fn().Get_PluginVersion()), u"1.0.7");
    EXPECT_EQ(std::u16string(fn().Get_BuildDate()), u"2005-03-16");
    EXPECT_EQ(std::u16string(fn().Get_ShortSite()), u"Platterbox");
    EXPECT_EQ(Narrow(fn().Get_URL()).rfind("http://", 0), 0u);
    EXPECT_EQ(fn().Searches_Allowed(), 4094u);
    EXPECT_EQ(fn().Can_Show_Preview(), 0);
}

TEST_F(PlatterboxPlugin, SearchesWithTheTermAndWalksTheFilteredHits)
{
    ServeSite({pagetest::Row("Halo 2", "[front] [back] [inlay]"), pagetest::Row("Halo Wars", "[front]"),
               pagetest::Row("<b>Halo&nbsp;2</b> Limited", "[cd] [cd2]")});
    const char16_t* name = nullptr;
    uint32_t parts = 0;
    ASSERT_TRUE(fn().Find_First(u"  halo 2  ", 2048, &name, &parts));
    ASSERT_EQ(PluginUnderTest::calls.size(), 1u);
    EXPECT_EQ(Narrow(PluginUnderTest::calls[0].address),
              "http://pb.test/search.php?group=xbox&terms=HALO&boolean=AND&Button=Search");
    EXPECT_TRUE(PluginUnderTest::calls[0].body.empty());
    EXPECT_TRUE(PluginUnderTest::calls[0].savePath.empty());
    EXPECT_EQ(std::u16string(name), u"Halo 2");
    EXPECT_EQ(parts, 131u);
    ASSERT_TRUE(fn().Find_Next(&name, &parts));
    EXPECT_EQ(std::u16string(name), u"Halo 2 Limited");
    EXPECT_EQ(parts, 12u);
    EXPECT_FALSE(fn().Find_Next(&name, &parts));
    EXPECT_FALSE(fn().Find_Next(&name, &parts));
    EXPECT_FALSE(fn().Find_Next(nullptr, &parts));
}

TEST_F(PlatterboxPlugin, RefusedSearchesSendNothing)
{
    ServeSite({pagetest::Row("Halo", "[front]")});
    ASSERT_EQ(Search(u"halo"), 1);
    PluginUnderTest::calls.clear();

    const char16_t* name = u"untouched";
    uint32_t parts = 77;
    struct Case {
        const char16_t* title;
        uint32_t category;
    } cases[] = {{u"halo", 1}, {u"halo", 0}, {u"halo", 4096}, {u"", 2048}, {nullptr, 2048}};
    for (const Case& c : cases) {
        EXPECT_FALSE(fn().Find_First(c.title, c.category, &name, &parts));
        EXPECT_EQ(std::u16string(name), u"untouched");
        EXPECT_EQ(parts, 77u);
        EXPECT_FALSE(fn().Find_Next(&name, &parts)); // the earlier hits are gone
    }
    EXPECT_FALSE(fn().Find_First(u"halo", 2048, nullptr, &parts));
    EXPECT_FALSE(fn().Find_First(u"halo", 2048, &name, nullptr));
    // Blanks only, or two categories at once: the outs are reset, nothing is fetched.
    EXPECT_FALSE(fn().Find_First(u"  \t ", 2048, &name, &parts));
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(parts, 0u);
    parts = 77;
    EXPECT_FALSE(fn().Find_First(u"halo", 2048 | 256, &name, &parts));
    EXPECT_EQ(parts, 0u);
    EXPECT_TRUE(PluginUnderTest::calls.empty());

    // Without a fetch function nothing can be searched.
    fn().On_StartUp(nullptr, nullptr);
    EXPECT_FALSE(fn().Find_First(u"halo", 2048, &name, &parts));
}

TEST_F(PlatterboxPlugin, EmptyOrTablelessAnswersGiveNoHits)
{
    PluginUnderTest::reply = [](const FetchCall&) { return FetchReply{"", true, true}; };
    EXPECT_EQ(Search(u"halo"), 0);
    PluginUnderTest::reply = [](const FetchCall&) { return FetchReply{"<html>Server busy</html>"}; };
    EXPECT_EQ(Search(u"halo"), 0);
    ServeSite({});
    EXPECT_EQ(Search(u"halo"), 0);
    EXPECT_EQ(PluginUnderTest::calls.size(), 3u);
}

TEST_F(PlatterboxPlugin, SearchProgressIsIdleWithoutASizeAndAPercentageWithOne)
{
    ServeSite({pagetest::Row("Halo", "[front]")});
    Search(u"halo");
    ASSERT_EQ(PluginUnderTest::progress.size(), 1u);
    EXPECT_EQ(PluginUnderTest::progress[0].text, u"");
    EXPECT_EQ(PluginUnderTest::progress[0].done, 100);
    EXPECT_EQ(PluginUnderTest::progress[0].total, 100);

    PluginUnderTest::progress.clear();
    PluginUnderTest::reply = [](const FetchCall&) { return FetchReply{"<html></html>", false}; };
    Search(u"halo");
    ASSERT_EQ(PluginUnderTest::progress.size(), 1u);
    EXPECT_EQ(PluginUnderTest::progress[0].done, 0);
    EXPECT_EQ(PluginUnderTest::progress[0].total, 0);
}

TEST_F(PlatterboxPlugin, DownloadPostsTheFormAndSavesTheFile)
{
    ServeSite({pagetest::Row("7 Seas", "[front] [cd]")});
    ASSERT_EQ(Search(u"seas", 256), 1);
    PluginUnderTest::calls.clear();
    PluginUnderTest::progress.clear();

    std::u16string dest = PathOf(dir.File("out.jpg"));
    ASSERT_TRUE(fn().Download(0, 1, u"7 Seas", dest.c_str()));
    ASSERT_EQ(PluginUnderTest::calls.size(), 2u);
    const FetchCall& form = PluginUnderTest::calls[0];
    EXPECT_EQ(Narrow(form.address), "http://pb.test/download.php");
    EXPECT_EQ(Narrow(form.body),
              "titlelist=1&part=front&cname=7+Seas&type=psx2&letter=0&searchfor=&submit=Download+Cover");
    EXPECT_EQ(form.headers, std::vector<std::u16string>{u"Referer: http://pb.test/psx2_0.php"});
    EXPECT_TRUE(form.savePath.empty());
    EXPECT_EQ(Narrow(PluginUnderTest::calls[1].address), "http://files.test/cover.jpg");
    EXPECT_EQ(PluginUnderTest::calls[1].savePath, dest);
    EXPECT_EQ(ReadFile(dest), coverBytes);

    // The form moves the gauge to 20, the file from there against the 4500
    // bytes announced: 20 bytes of them are 0.35 of 80.
    ASSERT_EQ(PluginUnderTest::progress.size(), 2u);
    EXPECT_EQ(PluginUnderTest::progress[0].done, 20);
    EXPECT_EQ(PluginUnderTest::progress[0].total, 100);
    EXPECT_EQ(PluginUnderTest::progress[1].done, 20);
    EXPECT_EQ(PluginUnderTest::progress[1].total, 100);
}

TEST_F(PlatterboxPlugin, DownloadRefusesBadArgumentsWithoutARequest)
{
    ServeSite({pagetest::Row("Halo", "[front] [cd]")});
    ASSERT_EQ(Search(u"halo"), 1);
    PluginUnderTest::calls.clear();
    std::u16string dest = PathOf(dir.File("out.jpg"));
    EXPECT_FALSE(fn().Download(1, 1, u"Halo", dest.c_str()));  // index = number of hits
    EXPECT_FALSE(fn().Download(0, 2, u"Halo", dest.c_str()));  // a part it lacks
    EXPECT_FALSE(fn().Download(0, 5, u"Halo", dest.c_str()));  // two parts
    EXPECT_FALSE(fn().Download(0, 0, u"Halo", dest.c_str()));
    EXPECT_FALSE(fn().Download(0, 1, u"", dest.c_str()));
    EXPECT_FALSE(fn().Download(0, 1, nullptr, dest.c_str()));
    EXPECT_FALSE(fn().Download(0, 1, u"Halo", u""));
    EXPECT_FALSE(fn().Download(0, 1, u"Halo", nullptr));
    EXPECT_EQ(fn().Download_Preview(1, 1, u"Halo"), nullptr);
    EXPECT_EQ(fn().Download_Preview(0, 2, u"Halo"), nullptr);
    EXPECT_EQ(fn().Download_Preview(0, 1, u""), nullptr);
    EXPECT_TRUE(PluginUnderTest::calls.empty());
    EXPECT_FALSE(wxFileExists(dir.File("out.jpg")));
}

TEST_F(PlatterboxPlugin, DownloadFailsOnAnIncompleteAnswer)
{
    ServeSite({pagetest::Row("Halo", "[front]")});
    ASSERT_EQ(Search(u"halo"), 1);
    PluginUnderTest::calls.clear();
    answer = "<td>[96.5 KB]</td> but the address is gone";
    std::u16string dest = PathOf(dir.File("out.jpg"));
    EXPECT_FALSE(fn().Download(0, 1, u"Halo", dest.c_str()));
    EXPECT_EQ(PluginUnderTest::calls.size(), 1u);

    // The file fetch fails: false.
    answer = "[1 KB] http://files.test/missing.jpg\"";
    PluginUnderTest::calls.clear();
    EXPECT_FALSE(fn().Download(0, 1, u"Halo", dest.c_str()));
    EXPECT_EQ(PluginUnderTest::calls.size(), 2u);
}

TEST_F(PlatterboxPlugin, PreviewIsFetchedOnceThenServedAndCopied)
{
    ServeSite({pagetest::Row("Halo", "[front] [back]")});
    ASSERT_EQ(Search(u"halo"), 1);
    PluginUnderTest::calls.clear();

    const char16_t* first = fn().Download_Preview(0, 1, u"Halo");
    ASSERT_NE(first, nullptr);
    std::u16string path = first;
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ReadFile(path), coverBytes);
    wxFileName file(wxString(Narrow(path)));
    EXPECT_EQ(file.GetPath(wxPATH_GET_SEPARATOR), GetProgramFolder() + "work/");
    EXPECT_EQ(PluginUnderTest::calls.size(), 2u);

    EXPECT_EQ(std::u16string(fn().Download_Preview(0, 1, u"Halo")), path);
    EXPECT_EQ(PluginUnderTest::calls.size(), 2u);

    // Saving the previewed part copies the kept file.
    std::u16string dest = PathOf(dir.File("saved.jpg"));
    WriteTextFile(dir.File("saved.jpg"), "old content");
    ASSERT_TRUE(fn().Download(0, 1, u"Halo", dest.c_str()));
    EXPECT_EQ(PluginUnderTest::calls.size(), 2u);
    EXPECT_EQ(ReadFile(dest), coverBytes);

    // Another part is fetched on its own.
    std::u16string back = fn().Download_Preview(0, 2, u"Halo");
    EXPECT_NE(back, path);
    EXPECT_EQ(PluginUnderTest::calls.size(), 4u);

    // The next search discards the previews with their files.
    Search(u"halo");
    EXPECT_FALSE(wxFileExists(wxString(Narrow(path))));
    EXPECT_FALSE(wxFileExists(wxString(Narrow(back))));
}

TEST_F(PlatterboxPlugin, FailedPreviewLeavesNoFileAndIsTriedAgain)
{
    ServeSite({pagetest::Row("Halo", "[front]")});
    ASSERT_EQ(Search(u"halo"), 1);
    wxString work = GetProgramFolder() + "work/";
    wxArrayString before;
    if (wxDirExists(work))
        wxDir::GetAllFiles(work, &before);

    answer = "Sorry, this cover is not in our collection.";
    PluginUnderTest::calls.clear();
    const char16_t* failed = fn().Download_Preview(0, 1, u"Halo");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(std::u16string(failed), u"");
    EXPECT_EQ(PluginUnderTest::calls.size(), 1u);
    wxArrayString after;
    wxDir::GetAllFiles(work, &after);
    EXPECT_EQ(after.size(), before.size());

    answer = "[4.5 KB] http://files.test/cover.jpg\"";
    std::u16string path = fn().Download_Preview(0, 1, u"Halo");
    EXPECT_FALSE(path.empty());
    EXPECT_EQ(PluginUnderTest::calls.size(), 3u);

    // Shutting down discards them too.
    fn().On_ShutDown();
    EXPECT_FALSE(wxFileExists(wxString(Narrow(path))));
}

TEST_F(PlatterboxPlugin, BaseAddressFromTheEnvironmentGetsItsSlash)
{
    ServeSite({});
    {
        ScopedEnv other("PLATTERBOX_BASE_URL", "http://other.test:8080/site/");
        Search(u"x");
    }
    ASSERT_EQ(PluginUnderTest::calls.size(), 1u);
    EXPECT_EQ(Narrow(PluginUnderTest::calls[0].address).rfind("http://other.test:8080/site/search.php?", 0), 0u);
    Search(u"x");
    EXPECT_EQ(Narrow(PluginUnderTest::calls[1].address).rfind("http://pb.test/search.php?", 0), 0u);
}

} // namespace
