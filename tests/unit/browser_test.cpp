#include "platform/Browser.h"

#include "tests/support/WxPrint.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Recorder {
    BrowserServices::Lookup lookup = BrowserServices::Lookup::Found;
    wxString command;
    bool defaultWorks = true;
    bool runWorks = true;
    std::vector<wxString> calls;

    BrowserServices Services()
    {
        BrowserServices s;
        s.lookup = [this](const wxString& address, wxString* cmd) {
            calls.push_back("lookup " + address);
            *cmd = command;
            return lookup;
        };
        s.launchDefault = [this](const wxString& address) {
            calls.push_back("default " + address);
            return defaultWorks;
        };
        s.run = [this](const wxString& cmd) {
            calls.push_back("run " + cmd);
            return runWorks;
        };
        s.reportNoFileType = [this] { calls.push_back("no file type"); };
        s.reportNoCommand = [this] { calls.push_back("no command"); };
        return s;
    }
};

using Calls = std::vector<wxString>;
const wxString kSite = "http://sleevefind.example/index.php?program=sleevefind";

TEST(OpenInBrowser, FileTypeCommandIsRunWithoutFileScheme)
{
    Recorder r;
    r.command = "firefox file://" + kSite;
    OpenInBrowser(kSite, r.Services());
    EXPECT_EQ(r.calls, (Calls{"lookup " + kSite, "run firefox " + kSite}));
}

TEST(OpenInBrowser, FallsBackToTheDefaultLauncherKeepingBothMessages)
{
    struct Case {
        BrowserServices::Lookup lookup;
        bool runWorks, defaultWorks;
        Calls tail;
    } cases[] = {
        {BrowserServices::Lookup::NoFileType, true, true, {"default " + kSite}},
        {BrowserServices::Lookup::NoFileType, true, false, {"default " + kSite, "no file type"}},
        {BrowserServices::Lookup::NoCommand, true, true, {"default " + kSite}},
        {BrowserServices::Lookup::NoCommand, true, false, {"default " + kSite, "no command"}},
        {BrowserServices::Lookup::Found, false, false, {"run x " + kSite, "default " + kSite, "no command"}},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.lookup = c.lookup;
        r.command = "x " + kSite;
        r.runWorks = c.runWorks;
        r.defaultWorks = c.defaultWorks;
        OpenInBrowser(kSite, r.Services());
        Calls expected{"lookup " + kSite};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(r.calls, expected) << static_cast<int>(c.lookup) << c.runWorks << c.defaultWorks;
    }
}

TEST(OpenInBrowser, FileSchemeKeptForLocalPages)
{
    EXPECT_EQ(CleanBrowserCommand("viewer file:///tmp/a.html"), "viewer file:///tmp/a.html");
    EXPECT_EQ(CleanBrowserCommand("b file://http://x file://y"), "b http://x y");
}

} // namespace
