// sleevefind-cli against the demo cover site, both as real processes: the
// built program folder is copied into a temporary folder and run from there.

#include "settings/Settings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A child process with its stdout and stderr on pipes.
class Child
{
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
    {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.push_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }

    ~Child()
    {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
        if (m_err >= 0)
            close(m_err);
    }

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Reads what arrives until the predicate holds for stdout, the pipes
    // close or the time is up.
    void Pump(int timeoutMs, const std::function<bool(const std::string&)>& until = nullptr)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_out >= 0 || m_err >= 0) {
            if (until && until(out))
                return;
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0)
                return;
            pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
            if (poll(fds, 2, left) <= 0)
                continue;
            ReadSome(&m_out, fds[0].revents, &out);
            ReadSome(&m_err, fds[1].revents, &err);
        }
    }

    // Waits for the end (killing it after the time-out); the exit code, or -1.
    int Finish(int timeoutMs = 60000)
    {
        Pump(timeoutMs);
        if (m_out >= 0 || m_err >= 0)
            kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string out, err;

private:
    static void ReadSome(int* fd, short revents, std::string* to)
    {
        if (*fd < 0 || !(revents & (POLLIN | POLLHUP | POLLERR)))
            return;
        char buf[4096];
        ssize_t n = read(*fd, buf, sizeof(buf));
        if (n > 0) {
            to->append(buf, n);
        } else {
            close(*fd);
            *fd = -1;
        }
    }

    pid_t m_pid = -1;
    int m_out = -1, m_err = -1;
    bool m_reaped = false;
};

struct Result {
    int code;
    std::string out, err;
};

class CliEndToEnd : public testing::Test
{
protected:
    void SetUp() override { StartSite({}); }

    void StartSite(const std::vector<std::string>& extra)
    {
        std::vector<std::string> argv = {DEMO_SITE, "--port", "0", "--data", DEMO_SITE_DATA};
        argv.insert(argv.end(), extra.begin(), extra.end());
        site = std::make_unique<Child>(argv, std::vector<std::string>{});
        ASSERT_TRUE(site->Started());
        site->Pump(10000, [](const std::string& out) { return out.find('\n') != std::string::npos; });
        size_t at = site->out.find("http://127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << site->err;
        base = site->out.substr(at, site->out.find('\n') - at);
    }

    // The program folder, copied once per test so that its settings file,
    // plug-ins and "work" folder are its own.
    void CopyProgram()
    {
        fs::copy(SF_DIST_DIR, program, fs::copy_options::recursive);
        ASSERT_TRUE(fs::exists(program + "/sleevefind-cli"));
        // Platterbox alone: the open-source plug-ins would reach for their
        // real services (tests/e2e/sources runs them against the demo site).
        for (const auto& e : fs::directory_iterator(program + "/Plugins"))
            if (e.path().filename() != "Platterbox.so")
                fs::remove(e.path());
        fs::create_directories(saveTo);
    }

    Result Cli(const std::vector<std::string>& args)
    {
        if (!fs::exists(program))
            CopyProgram();
        std::vector<std::string> argv = {program + "/sleevefind-cli"};
        argv.insert(argv.end(), args.begin(), args.end());
        Child cli(argv, {"PLATTERBOX_BASE_URL=" + base, "HOME=" + home,
                         "SLEEVEFIND_UPDATE_SERVER=http://127.0.0.1:1/"});
        int code = cli.Finish();
        return {code, cli.out, cli.err};
    }

    std::vector<std::string> Files(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir temp;
    std::string program = std::string(temp.Path().utf8_str()) + "SleeveFind";
    std::string saveTo = std::string(temp.Path().utf8_str()) + "covers";
    std::string home = std::string(temp.Path().utf8_str());
    std::unique_ptr<Child> site;
    std::string base;
};

TEST_F(CliEndToEnd, ListsTheDeliveredPlugin)
{
    const std::string listed =
        "Platterbox.so\tPlatterbox\t1.0.7\tCDi,DreamCast,DVD,GameCube,GameBoy,PC,PSX,PSX2,VCD,VHS,XBox\n";
    // Before the searcher's first start: the first run stays the searcher's.
    // (No update server listens: "updates" says so.)
    for (const char* command : {"plugins", "updates"}) {
        Result r = Cli({command});
        EXPECT_EQ(r.code, std::string(command) == "plugins" ? 0 : 3) << command << ": " << r.err;
        if (std::string(command) == "plugins") {
            EXPECT_EQ(r.out, listed);
        }
        EXPECT_TRUE(Settings(Settings::Program::Searcher, wxString::FromUTF8(program + "/")).IsFirstRun()) << command;
    }

    // Once the searcher has written its settings file, it records the plug-in there.
    std::ofstream(program + "/SleeveFind.ini") << "[Options]\nShowSplash=0\n";
    Result r = Cli({"plugins"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, listed);
    EXPECT_NE(ReadAll(program + "/SleeveFind.ini").find("Platterbox.so=1"), std::string::npos);
}

TEST_F(CliEndToEnd, SearchThenDownloadSavesTheSiteFileByteForByte)
{
    Result search = Cli({"search", "--category", "xbox", "starfall", "2"});
    ASSERT_EQ(search.code, 0) << search.err;
    EXPECT_EQ(search.out, "Platterbox\t0\t7\tStarfall Tactics 2\n");

    Result download = Cli({"download", "--category", "XBox", "--site", "PLATTERBOX", "--index", "0", "--part", "cd1",
                           "--to", saveTo, "starfall", "2"});
    ASSERT_EQ(download.code, 0) << download.err;
    std::string saved = saveTo + "/Starfall_Tactics_2-cd.jpg";
    EXPECT_EQ(download.out, saved + "\n");
    std::string original = ReadAll(std::string(DEMO_SITE_DATA) + "/covers/xbox/starfall_tactics_2-cd.jpg");
    ASSERT_GT(original.size(), 1000u);
    EXPECT_TRUE(ReadAll(saved) == original);
    EXPECT_EQ(Files(saveTo), std::vector<std::string>{"Starfall_Tactics_2-cd.jpg"});
}

TEST_F(CliEndToEnd, NamesTheSiteMustGetBackExactly)
{
    // An ampersand in the name, a colon and slash that cannot stand in a file
    // name, a title starting with a digit (letter 0), a file in bytes.
    struct Case {
        std::vector<std::string> args;
        std::string file, original;
    } cases[] = {
        {{"--category", "xbox", "--part", "back", "dust"}, "Dust_&_Echoes-back.jpg", "xbox/dust___echoes-back.jpg"},
        {{"--category", "psx2", "--part", "Front", "night/day"}, "Neon_Harbor__Night_Day-front.jpg",
         "psx2/neon_harbor__night_day-front.jpg"},
        {{"--category", "PSX2", "--part", "CD2", "7", "seas"}, "7_Seas_Saga-cd2.jpg", "psx2/7_seas_saga-cd2.jpg"},
        {{"--category", "GameBoy", "--part", "front", "pilots"}, "Pocket_Pilots-front.jpg",
         "gba/pocket_pilots-front.jpg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"download", "--site", "Platterbox", "--index", "0", "--to", saveTo};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Cli(args);
        EXPECT_EQ(r.code, 0) << c.file << ": " << r.err;
        EXPECT_TRUE(ReadAll(saveTo + "/" + c.file) == ReadAll(std::string(DEMO_SITE_DATA) + "/covers/" + c.original))
            << c.file;
    }
}

TEST_F(CliEndToEnd, ResultsAndUsageErrorsHaveTheirExitCodes)
{
    Result none = Cli({"search", "--category", "xbox", "nothing-like-this"});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "sleevefind-cli: no hits for 'nothing-like-this' in XBox\n");

    Result unknown = Cli({"search", "--category", "Cassette", "starfall"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("CDi, DreamCast, DVD"), std::string::npos) << unknown.err;

    EXPECT_EQ(Cli({"search", "starfall"}).code, 2);
    EXPECT_EQ(Cli({"search", "--category", "xbox", "--max", "x", "starfall"}).code, 2);
    EXPECT_EQ(Cli({"frobnicate"}).code, 2);
    EXPECT_EQ(Cli({"download", "--category", "xbox", "--site", "Platterbox", "--index", "0", "--part", "Poster",
                   "starfall"})
                  .code,
              2);

    Result limited = Cli({"search", "--category", "xbox", "--max", "1", "starfall"});
    EXPECT_EQ(limited.code, 0);
    EXPECT_EQ(limited.out, "Platterbox\t0\t135\tStarfall Tactics\n");
}

// A site that gives no answer is told apart from one that found nothing.
TEST_F(CliEndToEnd, UnreachableSiteIsNotNoHits)
{
    CopyProgram();
    const std::string said = "sleevefind-cli: could not reach Platterbox (no answer: check the network and the proxy)\n";
    base = "http://127.0.0.1:1/";
    Result search = Cli({"search", "--category", "xbox", "starfall"});
    EXPECT_EQ(search.code, 3);
    EXPECT_EQ(search.out, "");
    EXPECT_EQ(search.err, said);

    Result download = Cli({"download", "--category", "xbox", "--site", "Platterbox", "--index", "0", "--part",
                           "front", "--to", saveTo, "starfall"});
    EXPECT_EQ(download.code, 3);
    EXPECT_EQ(download.out, "");
    EXPECT_EQ(download.err, said);
    EXPECT_TRUE(Files(saveTo).empty());

    // Through a proxy that is not there.
    base = "http://www.platterbox.example/";
    std::ofstream(program + "/SleeveFind.ini") << "[Options]\nShowSplash=0\nProxy=127.0.0.1:1\n";
    search = Cli({"search", "--category", "xbox", "starfall"});
    EXPECT_EQ(search.code, 3);
    EXPECT_EQ(search.err, said);
}

// Saving again never replaces: the new cover gets a numbered name, which is
// what the command prints.
TEST_F(CliEndToEnd, SavingAgainKeepsBothUnderNumberedNames)
{
    const std::vector<std::string> args = {"download", "--category", "xbox", "--site", "Platterbox", "--index", "0",
                                           "--part", "front", "--to", saveTo, "starfall"};
    const std::string original = ReadAll(std::string(DEMO_SITE_DATA) + "/covers/xbox/starfall_tactics-front.jpg");
    ASSERT_GT(original.size(), 1000u);
    CopyProgram();
    std::ofstream(saveTo + "/Starfall_Tactics-front-2.jpg") << "saved by hand";
    const std::string names[] = {"Starfall_Tactics-front.jpg", "Starfall_Tactics-front-3.jpg",
                                 "Starfall_Tactics-front-4.jpg"};
    for (const std::string& name : names) {
        Result r = Cli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, saveTo + "/" + name + "\n");
        EXPECT_TRUE(ReadAll(saveTo + "/" + name) == original) << name;
    }
    EXPECT_TRUE(ReadAll(saveTo + "/Starfall_Tactics-front-2.jpg") == "saved by hand");
    EXPECT_EQ(Files(saveTo).size(), 4u);
}

TEST_F(CliEndToEnd, EveryCommandAnswersHelp)
{
    for (const char* command : {"plugins", "search", "download", "updates"}) {
        SCOPED_TRACE(command);
        Result r = Cli({command, "--help"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out.rfind(std::string("usage: sleevefind-cli ") + command, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit: 0 "), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // Among other options too, and as -h; nothing is searched.
    Result r = Cli({"search", "--category", "xbox", "-h", "starfall"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("usage: sleevefind-cli search --category NAME", 0), 0u) << r.out;
    // After "--" it is a title.
    r = Cli({"search", "--category", "xbox", "--", "--help"});
    EXPECT_EQ(r.code, 1) << r.out;
}

TEST_F(CliEndToEnd, FailedDownloadsLeaveNoFile)
{
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"--site", "Platterbox", "--index", "0", "--part", "inside", "starfall"}, "has no Inside"},
        {{"--site", "Platterbox", "--index", "5", "--part", "front", "starfall"}, "has no hit 5"},
        {{"--site", "Elsewhere", "--index", "0", "--part", "front", "starfall"}, "no loaded plug-in"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"download", "--category", "xbox", "--to", saveTo};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Cli(args);
        EXPECT_EQ(r.code, 1) << c.reason;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(Cli({"download", "--category", "xbox", "--site", "Platterbox", "--index", "0", "--part", "front",
                   "--to", saveTo + "/missing", "starfall"})
                  .code,
              1);
    EXPECT_TRUE(Files(saveTo).empty());
}

TEST_F(CliEndToEnd, InterruptedDownloadLeavesNoPartialFile)
{
    site.reset();
    StartSite({"--delay", "1500"});
    CopyProgram();
    Child cli({program + "/sleevefind-cli", "download", "--category", "xbox", "--site", "Platterbox", "--index", "0",
               "--part", "front", "--to", saveTo, "starfall"},
              {"PLATTERBOX_BASE_URL=" + base, "HOME=" + home});
    ASSERT_TRUE(cli.Started());
    // The search takes 1.5 s and the form as long again: interrupt once the
    // download has its temporary file and is waiting for the site.
    bool tempSeen = false;
    for (int i = 0; i < 100 && !tempSeen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        tempSeen = !Files(saveTo).empty();
    }
    ASSERT_TRUE(tempSeen);
    kill(cli.Pid(), SIGINT);
    EXPECT_EQ(cli.Finish(), 1);
    EXPECT_NE(cli.err.find("interrupted"), std::string::npos) << cli.err;
    EXPECT_TRUE(Files(saveTo).empty());
}

} // namespace
