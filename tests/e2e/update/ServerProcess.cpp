#include "tests/e2e/update/ServerProcess.h"

#include <wx/ffile.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::string Str(const wxString& s)
{
    return std::string(s.utf8_str());
}

// Reads fd until it closes or the deadline passes.
void Drain(int fd, std::string* into, std::chrono::steady_clock::time_point deadline)
{
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return;
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0)
            return;
        into->append(buf, static_cast<size_t>(n));
    }
}

bool WaitFor(pid_t pid, int* status, int seconds)
{
    for (int i = 0; i < seconds * 100; ++i) {
        const pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

ServerProcess::ServerProcess(const wxString& releaseFolder, const wxString& database, const wxString& logFile,
                             const std::vector<std::string>& extraArgs)
    : m_log(logFile)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, Str(logFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {UPDATE_SERVER_EXE, "--port", "0", "--release", Str(releaseFolder),
                                     "--database", Str(database)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        m_pid = -1;
        close(out[0]);
        return;
    }
    // The first line names the address: "Listening on http://127.0.0.1:PORT/update.php".
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof(buf));
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    const size_t colon = line.rfind(':');
    if (colon != std::string::npos)
        m_port = atoi(line.c_str() + colon + 1);
}

ServerProcess::~ServerProcess()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status;
    if (!WaitFor(m_pid, &status, 10)) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
}

wxString ServerProcess::Base() const
{
    return wxString::Format("http://127.0.0.1:%d/", m_port);
}

int ServerProcess::CountRequests(const wxString& action) const
{
    wxFFile f(m_log, "rb");
    wxString text;
    if (!f.IsOpened() || !f.ReadAll(&text, wxConvUTF8))
        return -1;
    int count = 0;
    const wxString needle = "update-server: " + action + " ";
    for (size_t at = text.find(needle); at != wxString::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

bool RunServerAdmin(const wxString& command, const wxString& database, const wxString& account)
{
    return RunProgram({UPDATE_SERVER_EXE, Str(command), "--database", Str(database), Str(account)}).exitCode == 0;
}

RunResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int timeoutSeconds)
{
    RunResult result;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argStore = args;
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.push_back(*e);
    for (const std::string& e : extraEnv)
        envStore.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (rc == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        std::thread errReader([&] { Drain(err[0], &result.err, deadline); });
        Drain(out[0], &result.out, deadline);
        errReader.join();
        int status = 0;
        if (!WaitFor(pid, &status, 5)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        } else if (WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
        }
    }
    close(out[0]);
    close(err[0]);
    return result;
}
