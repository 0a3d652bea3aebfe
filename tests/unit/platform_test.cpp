#include "platform/DefaultProxy.h"
#include "platform/Documents.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "platform/SystemProxy.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <chrono>
#include <thread>

namespace {

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable)
{
    wxString folder = GetProgramFolder();
    ASSERT_TRUE(folder.EndsWith("/"));
    EXPECT_TRUE(wxFileExists(folder + "unit_tests"));
    EXPECT_EQ(GetProgramFolder(), folder);
}

TEST(RemoveMatchingFiles, RemovesOnlyFilesDirectlyInTheFolder)
{
    TempDir dir;
    WriteTextFile(dir.File("a.png"), "x");
    WriteTextFile(dir.File("b.png"), "x");
    WriteTextFile(dir.File("keep.jpg"), "x");
    WriteTextFile(dir.File("Updater.tmp"), "x");
    ASSERT_TRUE(wxMkdir(dir.File("images")));
    ASSERT_TRUE(wxMkdir(dir.File("folder.png"))); // a folder that matches
    WriteTextFile(dir.File("images/nl.png"), "x");

    EXPECT_TRUE(RemoveMatchingFiles(dir.File("*.png")));
    EXPECT_FALSE(wxFileExists(dir.File("a.png")));
    EXPECT_FALSE(wxFileExists(dir.File("b.png")));
    EXPECT_TRUE(wxFileExists(dir.File("keep.jpg")));
    EXPECT_TRUE(wxFileExists(dir.File("images/nl.png")));
    EXPECT_TRUE(wxDirExists(dir.File("folder.png")));

    EXPECT_TRUE(RemoveMatchingFiles(dir.File("Updater.tmp")));
    EXPECT_FALSE(wxFileExists(dir.File("Updater.tmp")));
    EXPECT_TRUE(RemoveMatchingFiles(dir.File("*.dll"))); // nothing to do is success
}

bool WaitForFile(const wxString& path)
{
    for (int i = 0; i < 200 && !wxFileExists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return wxFileExists(path);
}

TEST(StartProgram, PassesArgumentsWithoutAShell)
{
    TempDir dir;
    // Spaces, quotes and a semicolon reach the program as one argument each.
    wxString odd = dir.File("a b; touch 'c'");
    wxArrayString argv;
    argv.push_back("touch");
    argv.push_back(odd);
    wxString error;
    ASSERT_TRUE(StartProgram(argv, &error)) << error;
    EXPECT_TRUE(WaitForFile(odd));
    EXPECT_FALSE(wxFileExists(dir.File("c")));
}

TEST(StartProgram, FailureGivesTheSystemText)
{
    TempDir dir;
    WriteTextFile(dir.File("not-executable"), "#!/bin/sh\n");
    struct Case {
        wxString program;
        const char* text;
    } cases[] = {
        {dir.File("missing"), "No such file or directory"},
        {dir.File("not-executable"), "Permission denied"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        wxArrayString argv;
        argv.push_back(c.program);
        wxString error;
        EXPECT_FALSE(StartProgram(argv, &error)) << c.program;
        EXPECT_EQ(error, c.text) << c.program;
    }
}

TEST(SystemProxy, ReducedToHostAndPort)
{
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"http://proxy.local:3128/", "proxy.local:3128"},
        {"http://user:secret@proxy.local:8080", "proxy.local:8080"},
        {"proxy.local:8080", "proxy.local:8080"},
        {"http://proxy.local", "proxy.local:80"},
        {"https://proxy.local", "proxy.local:443"},
        {"http://[::1]:3128/", "[::1]:3128"},
        {"  http://proxy.local:3128  ", "proxy.local:3128"},
        {"", ""},
        {"http://", ""},
        {"http://proxy.local:notaport", ""},
        {"http://proxy.local:99999", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReduceProxyValue(c.value), c.expected) << c.value;
}

TEST(SystemProxy, LowerCaseVariableWins)
{
    ScopedEnv upper("HTTP_PROXY", "http://upper:1");
    {
        ScopedEnv lower("http_proxy", "http://lower:2");
        EXPECT_EQ(GetSystemProxy(), "lower:2");
    }
    ScopedEnv lower("http_proxy");
    EXPECT_EQ(GetSystemProxy(), "upper:1");
    ScopedEnv none("HTTP_PROXY");
    EXPECT_EQ(GetSystemProxy(), "");
}

TEST(DefaultProxy, FollowsTheToolkitRules)
{
    SetDefaultProxy("gate:8080");
    EXPECT_EQ(GetDefaultProxy(), "gate:8080");
    SetDefaultProxy("nocolon"); // ignored
    EXPECT_EQ(GetDefaultProxy(), "gate:8080");
    SetDefaultProxy("");
    EXPECT_EQ(GetDefaultProxy(), "");
}

TEST(DefaultProxy, SplitsHostAndPortAtTheLastColonOutsideBrackets)
{
    struct Case {
        const char* value;
        const char* host;
        const char* port;
    } cases[] = {
        {"", "", ""},
        {"cache.lan", "cache.lan", ""},
        {"cache.lan:3128", "cache.lan", "3128"},
        {"cache.lan:", "cache.lan", ""},
        {"[::1]:3128", "[::1]", "3128"},
        {"[::1]", "[::1]", ""},
        {"[fe80::1%eth0]:8080", "[fe80::1%eth0]", "8080"},
        {"::1", ":", "1"},       // not bracketed: its last colon is taken
        {"a:b:c", "a:b", "c"},
    };
    for (const Case& c : cases) {
        wxString host = "old", port = "old";
        SplitProxy(c.value, &host, &port);
        EXPECT_EQ(host, c.host) << c.value;
        EXPECT_EQ(port, c.port) << c.value;
        // Joined as the dialog joins them: the value comes back unchanged.
        if (*c.port || wxString(c.value).EndsWith(":")) {
            EXPECT_EQ(host + ":" + port, c.value);
        }
    }
}

TEST(Documents, FollowsTheUserDirsFile)
{
    TempDir home;
    ASSERT_TRUE(wxMkdir(home.File(".config")));
    ASSERT_TRUE(wxMkdir(home.File("Dokumente")));
    WriteTextFile(home.File(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    ScopedEnv h("HOME", home.Path().BeforeLast('/'));
    ScopedEnv x("XDG_CONFIG_HOME");
    EXPECT_EQ(GetDocumentsFolder(), home.File("Dokumente"));
}

} // namespace
