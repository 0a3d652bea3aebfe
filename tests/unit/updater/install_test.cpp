// Installing a downloaded file: only a complete, accepted and (for programs
// and plug-ins) digest-checked answer replaces the installed file.
#include "tests/support/TempDir.h"
#include "tests/unit/net/Servers.h"
#include "platform/Md5.h"
#include "updater/Install.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <sys/stat.h>

namespace {

void WriteBytes(const wxString& path, const std::string& bytes)
{
    wxFFile f(path, "wb");
    ASSERT_TRUE(f.IsOpened()) << path;
    f.Write(bytes.data(), bytes.size());
}

std::string ReadBytes(const wxString& path)
{
    wxFFile f(path, "rb");
    std::string bytes;
    if (!f.IsOpened())
        return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = f.Read(buf, sizeof buf)) > 0)
        bytes.append(buf, n);
    return bytes;
}

mode_t ModeOf(const wxString& path)
{
    struct stat st;
    return stat(path.fn_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// What the server's answer wrote into the staging file, and whether it all arrived.
DownloadToFn Answer(const std::string& bytes, bool complete = true)
{
    return [bytes, complete](const wxString& staging) {
        WriteBytes(staging, bytes);
        return complete;
    };
}

// The names in a folder, to see that nothing was left beside the target.
wxArrayString Listing(const wxString& folder)
{
    wxArrayString names;
    wxDir dir(folder);
    wxString f;
    for (bool more = dir.GetFirst(&f, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&f))
        names.push_back(f);
    names.Sort();
    return names;
}

class Install : public testing::Test
{
protected:
    void SetUp() override
    {
        WriteBytes(m_dir.File("SleeveFind"), "old program");
        ASSERT_EQ(chmod(m_dir.File("SleeveFind").fn_str(), 0755), 0);
    }
    TempDir m_dir;
    const std::string m_new = "new program bytes";
};

TEST_F(Install, AcceptedProgramReplacesTheFileAndStaysRunnable)
{
    // A leftover staging file of an interrupted run is simply overwritten.
    WriteBytes(m_dir.File("SleeveFind.updating"), "1half");
    const InstallOutcome out =
        InstallServerFile(m_dir.Path(), "SleeveFind", Md5OfText(wxString::FromUTF8(m_new)), ReleaseVouch(), Answer("1" + m_new));
    EXPECT_EQ(out.result, InstallResult::Installed);
    EXPECT_EQ(ReadBytes(m_dir.File("SleeveFind")), m_new);
    EXPECT_EQ(ModeOf(m_dir.File("SleeveFind")), 0755u);
    EXPECT_EQ(Listing(m_dir.Path()), wxArrayString(1, "SleeveFind"));
}

TEST_F(Install, ProgramFileMatchedWithoutRegardToCase)
{
    WriteBytes(m_dir.File("Updater"), "old updater");
    ASSERT_EQ(chmod(m_dir.File("Updater").fn_str(), 0700), 0);
    const InstallOutcome out =
        InstallServerFile(m_dir.Path(), "updater", Md5OfText(wxString::FromUTF8(m_new)), ReleaseVouch(), Answer("1" + m_new));
    EXPECT_EQ(out.result, InstallResult::Installed);
    EXPECT_EQ(ReadBytes(m_dir.File("Updater")), m_new);
    EXPECT_EQ(ModeOf(m_dir.File("Updater")), 0700u);
    EXPECT_FALSE(wxFileName::Exists(m_dir.File("updater")));
}

TEST_F(Install, NewFilesGetTheirFoldersAndModes)
{
    const std::string plugin = "\x7f" "ELF plug-in";
    InstallOutcome out = InstallServerFile(m_dir.Path(), "Platterbox.so", Md5OfText(wxString::FromUTF8(plugin)), ReleaseVouch(), Answer("1" + plugin));
    EXPECT_EQ(out.result, InstallResult::Installed);
    EXPECT_EQ(ReadBytes(m_dir.File("Plugins/Platterbox.so")), plugin);
    EXPECT_TRUE(ModeOf(m_dir.File("Plugins/Platterbox.so")) & 0100);

    // Catalogs and pictures are not checked against the digest and are not executable.
    out = InstallServerFile(m_dir.Path(), "nl_NL.mo", "", ReleaseVouch(), Answer("1catalog"));
    EXPECT_EQ(out.result, InstallResult::Installed);
    EXPECT_EQ(ReadBytes(m_dir.File("languages/nl_NL/SleeveFind.mo")), "catalog");
    out = InstallServerFile(m_dir.Path(), "logo.png", "", ReleaseVouch(), Answer("1picture"));
    EXPECT_EQ(out.result, InstallResult::Installed);
    EXPECT_EQ(ReadBytes(m_dir.File("images/logo.png")), "picture");
    EXPECT_FALSE(ModeOf(m_dir.File("images/logo.png")) & 0111);
}

TEST_F(Install, FailuresLeaveTheInstalledFileAlone)
{
    const wxString digest = Md5OfText(wxString::FromUTF8(m_new));
    struct Case {
        const char* what;
        DownloadToFn download;
        InstallResult result;
        InstallOutcome::Failure failure;
        const char* message;
    } cases[] = {
        {"refused", Answer("0Only for admitted accounts \xe9"), InstallResult::Refused, InstallOutcome::Failure::None,
         "Only for admitted accounts \xc3\xa9"},
        {"refused without a message", Answer("0"), InstallResult::Refused, InstallOutcome::Failure::None, ""},
        {"transfer cut short", Answer("1" + m_new.substr(0, 4), false), InstallResult::Failed,
         InstallOutcome::Failure::Download, ""},
        {"empty answer", Answer(""), InstallResult::Failed, InstallOutcome::Failure::Download, ""},
        {"no staging file", [](const wxString&) { return true; }, InstallResult::Failed,
         InstallOutcome::Failure::Download, ""},
        {"digest differs", Answer("1" + m_new + "!"), InstallResult::Failed, InstallOutcome::Failure::Digest, ""},
    };
    for (const Case& c : cases) {
        const InstallOutcome out = InstallServerFile(m_dir.Path(), "SleeveFind", digest, ReleaseVouch(), c.download);
        EXPECT_EQ(out.result, c.result) << c.what;
        EXPECT_EQ(out.failure, c.failure) << c.what;
        EXPECT_EQ(out.message, wxString::FromUTF8(c.message)) << c.what;
        EXPECT_EQ(ReadBytes(m_dir.File("SleeveFind")), "old program") << c.what;
        EXPECT_EQ(Listing(m_dir.Path()), wxArrayString(1, "SleeveFind")) << c.what;
    }
}

TEST_F(Install, FoldersAndTargetsThatCannotBeWritten)
{
    // "languages" is a file, so the catalog's folder cannot be made.
    WriteBytes(m_dir.File("languages"), "in the way");
    InstallOutcome out = InstallServerFile(m_dir.Path(), "nl_NL.mo", "", ReleaseVouch(), Answer("1catalog"));
    EXPECT_EQ(out.result, InstallResult::Failed);
    EXPECT_EQ(out.failure, InstallOutcome::Failure::NoFolder);
    EXPECT_EQ(out.folder, m_dir.File("languages/nl_NL/"));

    // A folder in the target's place cannot be replaced by a file.
    ASSERT_TRUE(wxFileName::Mkdir(m_dir.File("Tool/inside"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    out = InstallServerFile(m_dir.Path(), "Tool", Md5OfText("x"), ReleaseVouch(), Answer("1x"));
    EXPECT_EQ(out.result, InstallResult::Failed);
    EXPECT_EQ(out.failure, InstallOutcome::Failure::Write);
    EXPECT_TRUE(wxFileName::DirExists(m_dir.File("Tool/inside")));
    wxArrayString expected;
    expected.push_back("SleeveFind");
    expected.push_back("languages");
    EXPECT_EQ(Listing(m_dir.Path()), expected);

    // A name that is not a plain file name is never written.
    out = InstallServerFile(m_dir.Path(), "../escape", "", ReleaseVouch(), Answer("1x"));
    EXPECT_EQ(out.result, InstallResult::Failed);
    EXPECT_FALSE(wxFileName::Exists(m_dir.Path() + "../escape"));
}

// The real download over the wire: a server that closes in the middle of the
// body leaves the installed file as it was.
TEST_F(Install, InterruptedTransferOverTheNetwork)
{
    RawServer server([](int fd, const std::string&) {
        SendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n1new program, but only the st");
    });
    const wxString digest = Md5OfText(wxString::FromUTF8(m_new));
    const wxString url = wxString::FromUTF8(server.Url("/update.php"));
    const InstallOutcome out = InstallServerFile(m_dir.Path(), "SleeveFind", digest, ReleaseVouch(), [&](const wxString& staging) {
        return UpdateFetch(url, staging) == "1";
    });
    EXPECT_EQ(out.result, InstallResult::Failed);
    EXPECT_EQ(out.failure, InstallOutcome::Failure::Download);
    EXPECT_EQ(ReadBytes(m_dir.File("SleeveFind")), "old program");
    EXPECT_EQ(Listing(m_dir.Path()), wxArrayString(1, "SleeveFind"));
}

} // namespace
