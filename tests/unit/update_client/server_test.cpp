// The reference update server, in-process, spoken to with a plain HTTP client.
#include "tests/support/TempDir.h"
#include "tools/update-server/UpdateServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::string Str(const wxString& s)
{
    return std::string(s.utf8_str());
}

void WriteBytes(const wxString& path, const std::string& bytes)
{
    wxFFile f(path, "wb");
    f.Write(bytes.data(), bytes.size());
}

const char kManifest[] = "# test release\n"
                         "[SleeveFind]\n"
                         "version = 2.3.5\n"
                         "note 2.3.5 = Faster searches\n"
                         "note 2.3.5 = \xC3\x9C" "ber alles\n"
                         "note 2.3.4 = Older\n"
                         "[Secret.so]\n"
                         "version = 1.0.0\n"
                         "flags = 1\n";

class ServerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        wxFileName::Mkdir(m_dir.File("rel"));
        WriteBytes(m_dir.File("rel/SleeveFind"), "program bytes");
        WriteBytes(m_dir.File("rel/Secret.so"), "secret");
        WriteBytes(m_dir.File("outside.txt"), "not published");
        WriteBytes(m_dir.File("rel/manifest.txt"), kManifest);
        std::string error;
        ASSERT_TRUE(m_update.Open(Str(m_dir.File("rel")), Str(m_dir.File("acc.db")), &error)) << error;
        m_update.Mount(m_server);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    void TearDown() override
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    std::string Get(const std::string& query, int* status = nullptr, const httplib::Headers& headers = {})
    {
        httplib::Client client("127.0.0.1", m_port);
        auto res = client.Get(("/update.php?" + query).c_str(), headers);
        if (status)
            *status = res ? res->status : -1;
        return res ? res->body : std::string("<no answer>");
    }
    std::string Create(const std::string& name, const std::string& pw, const std::string& again)
    {
        return Get("action=createlogin&username=" + name + "&password=" + pw + "&password%20again=" + again +
                   "&friendlyname=Jo&email=jo@example.org&need%20credits=1&site%20layout=0");
    }

    TempDir m_dir;
    updsrv::UpdateServer m_update;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

TEST_F(ServerTest, CheckListsEveryFileWithItsCurrentDigest)
{
    const std::string md5 = updsrv::Accounts::Md5Hex("program bytes");
    EXPECT_EQ(Get("action=check&program=sleevefind"),
              "SleeveFind|2.3.5|0|13|" + md5 + "\r\nSecret.so|1.0.0|1|6|" + updsrv::Accounts::Md5Hex("secret") + "\r\n");
    EXPECT_EQ(Get("program=sleevefind&action=md5&filename=SleeveFind"), md5);

    // A file replaced after start-up is announced with its new digest.
    WriteBytes(m_dir.File("rel/SleeveFind"), "new program bytes");
    EXPECT_EQ(Get("program=sleevefind&action=md5&filename=SleeveFind"), updsrv::Accounts::Md5Hex("new program bytes"));

    int status = 0;
    Get("action=check&program=other", &status);
    EXPECT_EQ(status, 404);
    Get("action=checkupdater&program=sleevefind", &status);
    EXPECT_EQ(status, 404); // this release has no updater
}

TEST_F(ServerTest, AccountsStoreOnlyASlowSaltedHash)
{
    EXPECT_EQ(Create("jo%20smith", "se+cret", "se+cret"), "1");
    EXPECT_EQ(Create("JO%20SMITH", "x", "x"), "0This account name is already taken");
    EXPECT_EQ(Create("other", "a", "b"), "0The passwords do not match");
    EXPECT_EQ(Create("", "a", "a"), "0Please enter an account name of at most 64 characters");

    // "+" arrives as it was sent: the password is "se+cret", not "se cret".
    const std::string digest = updsrv::Accounts::Md5Hex("se+cret");
    EXPECT_EQ(Get("action=trylogin&username=jo%20smith&password=" + digest), "1");
    EXPECT_EQ(Get("action=trylogin&username=jo%20smith&password=" + updsrv::Accounts::Md5Hex("se cret")),
              "0Wrong account name or password");
    EXPECT_EQ(Get("action=trylogin&username=nobody&password=" + digest), "0Wrong account name or password");
    EXPECT_EQ(Get("action=trylogin&username=&password="), "0Wrong account name or password");

    std::string error;
    ASSERT_TRUE(m_update.GetAccounts().SetAdmitted("jo smith", true, &error)) << error;
    EXPECT_EQ(Get("action=trylogin&username=jo%20smith&password=" + digest), "3");
    EXPECT_FALSE(m_update.GetAccounts().SetAdmitted("nobody", true, &error));

    std::ifstream db(Str(m_dir.File("acc.db")), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("se+cret"), std::string::npos);
    EXPECT_EQ(bytes.find(digest), std::string::npos);
}

TEST_F(ServerTest, DownloadsNeedALoginAndAdmissionForRestrictedFiles)
{
    ASSERT_EQ(Create("jo", "pw", "pw"), "1");
    const std::string auth = "username=jo&password=" + updsrv::Accounts::Md5Hex("pw");
    EXPECT_EQ(Get("action=download&program=sleevefind&username=jo&password=bad&filename=SleeveFind"),
              "0Wrong account name or password");
    EXPECT_EQ(Get("action=download&program=sleevefind&" + auth + "&filename=SleeveFind"), "1program bytes");
    EXPECT_EQ(Get("action=download&program=sleevefind&" + auth + "&filename=Secret.so"),
              "0This file is only available to admitted accounts");
    std::string error;
    ASSERT_TRUE(m_update.GetAccounts().SetAdmitted("jo", true, &error));
    EXPECT_EQ(Get("action=download&program=sleevefind&" + auth + "&filename=Secret.so"), "1secret");

    // Only published names are served; nothing builds a path from the request.
    for (const char* name : {"../outside.txt", "manifest.txt", "%2E%2E%2Foutside.txt", "", "/etc/passwd"})
        EXPECT_EQ(Get("action=download&program=sleevefind&" + auth + "&filename=" + name), "0Unknown file") << name;
}

TEST_F(ServerTest, ChangesAreRecordsNewerThanTheLocalVersionInLatin1)
{
    const std::string h1 = "Version 2.3.5", b1 = "Faster searches\n\xDC" "ber alles", h2 = "Version 2.3.4";
    auto rec = [](const std::string& s) { return std::to_string(s.size()) + "\x03" + s; };
    EXPECT_EQ(Get("action=changes&program=sleevefind&filename=SleeveFind&local_version=2.3.3"),
              "1" + rec(h1) + rec(b1) + rec(h2) + rec("Older"));
    EXPECT_EQ(Get("action=changes&program=sleevefind&filename=SleeveFind&local_version=2.3.4"), "1" + rec(h1) + rec(b1));
    EXPECT_EQ(Get("action=changes&program=sleevefind&filename=SleeveFind&local_version=2.3.5"), "1");
    EXPECT_EQ(Get("action=changes&program=sleevefind&filename=Nope&local_version=0.0.0"), "0Unknown file");
}

TEST_F(ServerTest, RequestLogShowsClientTextEscaped)
{
    std::mutex lock;
    std::vector<std::string> lines;
    m_update.SetLog([&](const std::string& line) {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(line);
    });
    // A terminal title and screen wipe, then a forged second log line.
    Get("program=sleevefind&action=md5&filename=%1B%5D0%3Bowned%07%1B%5B2J%0D%0Aupdate-server:%20check%20-%3E%20200");
    Get("action=%9B31m%5C%7F&program=sleevefind&filename=%C3%A4");
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "update-server: md5 \\x1b]0;owned\\x07\\x1b[2J\\x0d\\x0aupdate-server: check -> 200 -> 404");
    EXPECT_EQ(lines[1], "update-server: \\x9b31m\\\\\\x7f \\xc3\\xa4 -> 400");
    for (const std::string& line : lines)
        EXPECT_EQ(std::count_if(line.begin(), line.end(), [](unsigned char c) { return c < 0x20 || c >= 0x7f; }), 0)
            << line;
}

TEST_F(ServerTest, UnknownNamesCostTheSameHashingAsKnownOnes)
{
    ASSERT_EQ(Create("jo", "pw", "pw"), "1");
    updsrv::Accounts& accounts = m_update.GetAccounts();
    const std::string wrong = updsrv::Accounts::Md5Hex("wrong");
    auto roundsOf = [&](const std::string& name, updsrv::Accounts::Login expected) {
        const uint64_t before = accounts.RoundsHashed();
        EXPECT_EQ(accounts.Check(name, wrong), expected) << name;
        return accounts.RoundsHashed() - before;
    };
    const uint64_t known = roundsOf("jo", updsrv::Accounts::Login::Refused);
    EXPECT_GE(known, 100000u);
    EXPECT_EQ(roundsOf("nobody", updsrv::Accounts::Login::Refused), known);
    EXPECT_EQ(roundsOf("JO", updsrv::Accounts::Login::Refused), known);
}

class LoginLimitTest : public ServerTest
{
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        m_update.GetLoginLimiter().SetClock([this] { return m_now; });
        ASSERT_EQ(Create("jo", "pw", "pw"), "1");
        ASSERT_EQ(Create("ann", "pw2", "pw2"), "1");
        m_update.SetTrustProxy(true);
    }
    // A login as sent from a client address, through a proxy on loopback.
    std::string Login(const std::string& name, const std::string& password, const std::string& from)
    {
        return Get("action=trylogin&username=" + name + "&password=" + updsrv::Accounts::Md5Hex(password), nullptr,
                   {{"X-Real-IP", from}});
    }

    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1)};
    const std::string kRefused = "0Wrong account name or password";
    const std::string kLocked = "0Too many failed logins; please try again in a minute";
};

TEST_F(LoginLimitTest, FiveFailuresLockTheAccountForAMinute)
{
    using std::chrono::seconds;
    // Four failures from several addresses leave the account open.
    for (const char* from : {"10.0.0.1", "10.0.0.1", "10.0.0.2", "10.0.0.3"})
        EXPECT_EQ(Login("jo", "guess", from), kRefused);
    EXPECT_EQ(Login("jo", "pw", "10.0.0.9"), "1");
    // The fifth within the minute locks it, from anywhere, for every action.
    m_now += seconds(59);
    EXPECT_EQ(Login("jo", "guess", "10.0.0.4"), kRefused);
    EXPECT_EQ(Login("jo", "pw", "10.0.0.9"), kLocked);
    EXPECT_EQ(Login("JO", "pw", "10.0.0.9"), kLocked);
    EXPECT_EQ(Get("action=download&program=sleevefind&username=jo&password=" + updsrv::Accounts::Md5Hex("pw") +
                  "&filename=SleeveFind", nullptr, {{"X-Real-IP", "10.0.0.9"}}),
              kLocked);
    // Other accounts, also from the addresses that failed, are untouched.
    EXPECT_EQ(Login("ann", "pw2", "10.0.0.1"), "1");

    m_now += seconds(59);
    EXPECT_EQ(Login("jo", "pw", "10.0.0.9"), kLocked);
    m_now += seconds(1);
    EXPECT_EQ(Login("jo", "pw", "10.0.0.9"), "1");
    // The count starts afresh after the lock.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Login("jo", "guess", "10.0.1." + std::to_string(i)), kRefused);
    EXPECT_EQ(Login("jo", "pw", "10.0.0.9"), "1");
    EXPECT_EQ(Login("jo", "guess", "10.0.1.9"), kRefused);
    EXPECT_EQ(Login("jo", "pw", "10.0.0.9"), kLocked);

    // Failures older than a minute no longer count.
    m_now += seconds(60);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Login("ann", "guess", "10.0.2." + std::to_string(i)), kRefused);
    m_now += seconds(60);
    EXPECT_EQ(Login("ann", "guess", "10.0.2.9"), kRefused);
    EXPECT_EQ(Login("ann", "pw2", "10.0.2.9"), "1");
}

TEST_F(LoginLimitTest, FiveFailuresLockTheAddressAndUnknownNamesCountToo)
{
    // One address trying five names, none of which exists.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Login("nobody" + std::to_string(i), "guess", "10.0.0.1"), kRefused);
    EXPECT_EQ(Login("ann", "pw2", "10.0.0.1"), kLocked);
    EXPECT_EQ(Login("ann", "pw2", "10.0.0.2"), "1");

    // An unknown name locks like an existing one.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Login("ghost", "guess", "10.0.3." + std::to_string(i)), kRefused);
    EXPECT_EQ(Login("ghost", "guess", "10.0.3.9"), kLocked);

    // Empty credentials guess nothing and are not counted.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Get("action=trylogin&username=&password=", nullptr, {{"X-Real-IP", "10.0.4.1"}}), kRefused);
    EXPECT_EQ(Login("ann", "pw2", "10.0.4.1"), "1");

    m_now += std::chrono::seconds(60);
    EXPECT_EQ(Login("ann", "pw2", "10.0.0.1"), "1");
}

TEST_F(LoginLimitTest, ProxyAddressIsTrustedOnlyWhenAskedFor)
{
    // Without trust every request counts for the address it came from.
    m_update.SetTrustProxy(false);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Login("nobody" + std::to_string(i), "guess", "10.0.0." + std::to_string(i)), kRefused);
    EXPECT_EQ(Login("ann", "pw2", "10.0.0.9"), kLocked);
    m_now += std::chrono::seconds(60);
    m_update.SetTrustProxy(true);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Login("nobody" + std::to_string(i), "guess", "10.0.0." + std::to_string(i)), kRefused);
    EXPECT_EQ(Login("ann", "pw2", "10.0.0.9"), "1");
}

// Headers and body of an answer are written separately; with Nagle's algorithm
// on, a kept-alive connection waits for the client's delayed ACK on each one.
TEST_F(ServerTest, AnswersOnKeptAliveConnectionsAreNotHeldBack)
{
    httplib::Client client("127.0.0.1", m_port);
    client.set_keep_alive(true);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(client.Get("/update.php?action=check&program=sleevefind"));

    // The server's end of the connection is in this process.
    int served = 0;
    DIR* dir = opendir("/proc/self/fd");
    ASSERT_NE(dir, nullptr);
    while (dirent* e = readdir(dir)) {
        const int fd = atoi(e->d_name);
        sockaddr_in local{}, peer{};
        socklen_t len = sizeof(local);
        if (e->d_name[0] == '.' || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != m_port)
            continue;
        len = sizeof(peer);
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
            continue; // the listening socket
        int noDelay = 0;
        len = sizeof(noDelay);
        ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
        EXPECT_NE(noDelay, 0);
        ++served;
    }
    closedir(dir);
    EXPECT_EQ(served, 1);
}

TEST(ServerQuery, DecodesPercentAndKeepsPlus)
{
    const auto q = updsrv::ParseQuery("/u/update.php?a=1+2&password%20again=x%20y&b=%C3%A4&c&a=ignored&d=%G1");
    EXPECT_EQ(q.at("a"), "1+2");
    EXPECT_EQ(q.at("password again"), "x y");
    EXPECT_EQ(q.at("b"), "\xC3\xA4");
    EXPECT_EQ(q.at("c"), "");
    EXPECT_EQ(q.at("d"), "%G1");
}

TEST(ServerRelease, RefusesManifestsItCannotServeSafely)
{
    struct Case {
        const char* manifest;
        const char* complaint;
    } cases[] = {
        {"[../x]\nversion = 1.0.0\n", "not a plain file name"},
        {"[a/b.png]\nversion = 1.0.0\n", "not a plain file name"},
        {"[a b]\nversion = 1.0.0\n", "not a plain file name"},
        {"[x|y]\nversion = 1.0.0\n", "not a plain file name"},
        {"[f]\nversion = 1.0\n", "x.y.z"},
        {"[f]\nflags = -1\n", "flags"},
        {"[f]\n[f]\n", "twice"},
        {"version = 1.0.0\n", "before the first"},
        {"[f]\ncolour = red\n", "unknown key"},
        {"[missing]\nversion = 1.0.0\n", "no file missing"},
    };
    TempDir dir;
    WriteBytes(dir.File("f"), "x");
    for (const Case& c : cases) {
        WriteBytes(dir.File("manifest.txt"), c.manifest);
        updsrv::Release release;
        std::string error;
        EXPECT_FALSE(release.Load(Str(dir.Path()), &error)) << c.manifest;
        EXPECT_NE(error.find(c.complaint), std::string::npos) << error;
    }
}

} // namespace
