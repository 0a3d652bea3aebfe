#include "tests/support/TempDir.h"
#include "update_client/UpdateProtocol.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>

namespace {

const char* const kBase = "http://127.0.0.1:9/u/";

TEST(EscapeQueryValue, EscapesWhatAQueryCannotCarry)
{
    struct Case {
        const char* utf8;
        const char* escaped;
    } cases[] = {
        {"john smith", "john%20smith"},
        {"j\xC3\xA4ger", "j%C3%A4ger"},
        {"a&b=c/d@e+f,g;h?i:j$k", "a&b=c/d@e+f,g;h?i:j$k"},
        {"-_.!~*()'", "-_.!~*()'"},
        {"100%#\"<>\t", "100%25%23%22%3C%3E%09"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeQueryValue(wxString::FromUTF8(c.utf8), QueryKeep), c.escaped) << c.utf8;
    // Without the kept set the reserved characters are escaped too.
    EXPECT_EQ(EscapeQueryValue("a&b", ""), "a%26b");
}

TEST(SplitTokens, DropsEmptyTokensAndHonoursTheMaximum)
{
    struct Case {
        const char* text;
        const char* delims;
        size_t max;
        std::vector<wxString> tokens;
    } cases[] = {
        {"a||b|", "|", 0, {"a", "b"}},
        {"||", "|", 0, {}},
        {"", "|", 0, {}},
        {"1.2.3.4", ".", 3, {"1", "2", "3"}},
        {"2, 3, 4, 0", ", ", 3, {"2", "3", "4"}},
        {"a\r\n\r\nb\nc", "\r\n", 0, {"a", "b", "c"}},
        {"x y", " ", 1, {"x"}},
    };
    for (const Case& c : cases) {
        const wxArrayString got = SplitTokens(c.text, c.delims, c.max);
        EXPECT_EQ(std::vector<wxString>(got.begin(), got.end()), c.tokens) << c.text;
    }
}

TEST(CheckAnswer, OnlyLinesOfExactlyFiveFieldsAreEntries)
{
    const wxString answer = "SleeveFind|2.3.4|0|100|aaaa\n"
                            "four|1.0.0|0|bbbb\n"
                            "six|1.0.0|0|1|cccc|extra\n"
                            "empty|1.0.0||1|dddd\n"
                            "\n"
                            "nl_NL.mo|1.0.1|1|5|eeee\n";
    const std::vector<UpdateEntry> entries = ParseCheckAnswer(answer);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "SleeveFind");
    EXPECT_EQ(entries[0].version, "2.3.4");
    EXPECT_EQ(entries[0].digest, "aaaa");
    EXPECT_FALSE(entries[0].IsRestricted());
    EXPECT_EQ(entries[1].name, "nl_NL.mo");
    EXPECT_TRUE(entries[1].IsRestricted());
}

TEST(CheckAnswer, LineEndingsAndBlankLinesParseTheSame)
{
    const wxString lines[] = {"a|1.0.0|0|1|x", "b.png|2.0.0|1|2|y"};
    const wxString forms[] = {lines[0] + "\n" + lines[1],
                              lines[0] + "\r\n" + lines[1] + "\r\n",
                              "\n\n" + lines[0] + "\r\n\r\n\n" + lines[1] + "\n\n"};
    for (const wxString& form : forms) {
        const std::vector<UpdateEntry> e = ParseCheckAnswer(form);
        ASSERT_EQ(e.size(), 2u) << form;
        EXPECT_EQ(e[0].name, "a");
        EXPECT_EQ(e[1].name, "b.png");
        EXPECT_EQ(e[1].digest, "y");
    }
    EXPECT_TRUE(ParseCheckAnswer("").empty());
}

TEST(RequestAddresses, BaseComesFromTheEnvironmentAndGetsItsSlash)
{
    {
        ScopedEnv env("SLEEVEFIND_UPDATE_SERVER", "http://127.0.0.1:9/u");
        EXPECT_EQ(UpdateServerBase(), "http://127.0.0.1:9/u/");
    }
    ScopedEnv unset("SLEEVEFIND_UPDATE_SERVER");
    // Updates travel encrypted unless a build asks otherwise.
    EXPECT_TRUE(UpdateServerBase().StartsWith("https://"));
    EXPECT_TRUE(UpdateServerBase().EndsWith("/"));
}

TEST(RequestAddresses, CredentialsPresentOrAbsentPerAction)
{
    ScopedEnv env("SLEEVEFIND_UPDATE_SERVER", kBase);
    const wxString b = wxString(kBase) + "update.php?";
    const wxString digest = "0123456789abcdef0123456789abcdef";

    // check carries credentials only when both are stored.
    EXPECT_EQ(CheckAddress("jo smith", digest),
              b + "action=check&program=sleevefind&username=jo%20smith&password=" + digest);
    EXPECT_EQ(CheckAddress("", digest), b + "action=check&program=sleevefind");
    EXPECT_EQ(CheckAddress("jo", ""), b + "action=check&program=sleevefind");

    // trylogin and download always name both, empty or not.
    EXPECT_EQ(TryLoginAddress("", ""), b + "action=trylogin&username=&password=");
    EXPECT_EQ(TryLoginAddress(wxString::FromUTF8("j\xC3\xA4" "&x"), digest),
              b + "action=trylogin&username=j%C3%A4&x&password=" + digest);
    EXPECT_EQ(DownloadAddress("", "", "Platterbox.so"),
              b + "action=download&program=sleevefind&username=&password=&filename=Platterbox.so");
    EXPECT_EQ(DownloadAddress("a b", digest, "nl_NL.mo"),
              b + "action=download&program=sleevefind&username=a%20b&password=" + digest + "&filename=nl_NL.mo");

    EXPECT_EQ(CheckUpdaterAddress(), b + "action=checkupdater&program=sleevefind");
    EXPECT_EQ(UpdateUpdaterAddress(), b + "action=updateupdater&program=sleevefind");
    EXPECT_EQ(Md5Address("nl.png"), b + "program=sleevefind&action=md5&filename=nl.png");
    EXPECT_EQ(ChangesAddress("SleeveFind", UpdateVersion(2, 3, 0)),
              b + "action=changes&program=sleevefind&filename=SleeveFind&local_version=2.3.0");

    NewAccount a;
    a.password = "p&ss w";
    a.confirmation = "p&ss w";
    a.friendlyName = wxString::FromUTF8("J\xC3\xA4n");
    a.email = "jan+sf@example.org";
    a.needCredits = "1";
    a.siteLayout = "0";
    a.name = "new user&co";
    // The name keeps the reserved characters; the values sent only here are escaped whole.
    EXPECT_EQ(CreateLoginAddress(a), b + "action=createlogin&username=new%20user&co&password=p%26ss%20w"
                                         "&password%20again=p%26ss%20w&friendlyname=J%C3%A4n"
                                         "&email=jan%2Bsf%40example.org&need%20credits=1&site%20layout=0");
}

TEST(Answers, TryLoginAsNumberAndAsStatus)
{
    struct Case {
        const char* answer;
        bool admits;
        LoginAnswer::Status status;
    } cases[] = {
        {"3", true, LoginAnswer::Status::Accepted},
        {"2", true, LoginAnswer::Status::Accepted},
        {" 3\n", true, LoginAnswer::Status::Accepted},
        {"1", false, LoginAnswer::Status::Accepted},
        {"0Wrong password", false, LoginAnswer::Status::Refused},
        {"", false, LoginAnswer::Status::Failed},
        {"yes", false, LoginAnswer::Status::Accepted},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdmitsFromTryLoginAnswer(c.answer), c.admits) << c.answer;
        EXPECT_EQ(ReadTryLoginAnswer(c.answer).status, c.status) << c.answer;
    }
    EXPECT_EQ(ReadTryLoginAnswer("0Wrong password").message, "Wrong password");
}

TEST(Answers, ChangesAndCreateLogin)
{
    wxString text;
    EXPECT_TRUE(ReadChangesAnswer("1", &text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(ReadChangesAnswer("1abc", &text));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(ReadChangesAnswer("0Unknown file", &text));
    EXPECT_EQ(text, "Unknown file");
    EXPECT_FALSE(ReadChangesAnswer("", &text));

    wxString message;
    EXPECT_TRUE(ReadCreateLoginAnswer("1", &message));
    EXPECT_FALSE(ReadCreateLoginAnswer("1\n", &message));
    EXPECT_FALSE(ReadCreateLoginAnswer("0The account name is taken", &message));
    EXPECT_EQ(message, "The account name is taken");
    EXPECT_FALSE(ReadCreateLoginAnswer("", &message));
}

TEST(Answers, ChangeRecordsAlternateHeadingAndBody)
{
    const wxString text = wxString("5") + wxUniChar(3) + "Title" + "9" + wxUniChar(3) + "Body text";
    EXPECT_EQ(ReadChangeRecords(text), (std::vector<wxString>{"Title", "Body text"}));
    // A length past the end takes what is left; an empty record is kept.
    EXPECT_EQ(ReadChangeRecords(wxString("0") + wxUniChar(3) + "99" + wxUniChar(3) + "short"),
              (std::vector<wxString>{"", "short"}));
    EXPECT_TRUE(ReadChangeRecords("").empty());
}

TEST(Answers, DownloadStagingFile)
{
    TempDir dir;
    const wxString path = dir.File("x.updating");
    wxString message;
    EXPECT_EQ(ReadDownloadStaging(path, &message), StagingStatus::Failed); // missing

    WriteTextFile(path, "");
    EXPECT_EQ(ReadDownloadStaging(path, &message), StagingStatus::Failed);

    WriteTextFile(path, "1content");
    EXPECT_EQ(ReadDownloadStaging(path, &message), StagingStatus::Accepted);

    {
        wxFFile f(path, "wb");
        static const char kRefusal[] = "0Nur f\xFCr Mitglieder"; // the server's 8-bit text
        f.Write(kRefusal, sizeof(kRefusal) - 1);
    }
    EXPECT_EQ(ReadDownloadStaging(path, &message), StagingStatus::Refused);
    EXPECT_EQ(message, wxString::FromUTF8("Nur f\xC3\xBCr Mitglieder"));
}

} // namespace
