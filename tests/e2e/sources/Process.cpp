#include "tests/e2e/sources/Process.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Starts argv with its stdout and stderr on pipes; the pid or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int* out, int* err)
{
    int o[2], e[2];
    if (pipe(o) != 0)
        return -1;
    if (pipe(e) != 0) {
        close(o[0]);
        close(o[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, o[1], 1);
    posix_spawn_file_actions_adddup2(&actions, e[1], 2);
    posix_spawn_file_actions_addclose(&actions, o[0]);
    posix_spawn_file_actions_addclose(&actions, e[0]);
    std::vector<std::string> env;
    for (char** v = environ; *v; ++v)
        env.push_back(*v);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : env)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(o[1]);
    close(e[1]);
    *out = o[0];
    *err = e[0];
    return pid;
}

// Reads what is there on the open pipes for up to ms; closes a pipe at its end.
void Pump(int* fds[2], std::string* to[2], int ms)
{
    pollfd p[2] = {{*fds[0], POLLIN, 0}, {*fds[1], POLLIN, 0}};
    if (poll(p, 2, ms) <= 0)
        return;
    for (int i = 0; i < 2; ++i) {
        if (*fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[4096];
        ssize_t n = read(*fds[i], buf, sizeof(buf));
        if (n > 0) {
            to[i]->append(buf, n);
        } else {
            close(*fds[i]);
            *fds[i] = -1;
        }
    }
}

} // namespace

DemoSiteProcess::DemoSiteProcess(const std::vector<std::string>& extra)
{
    std::vector<std::string> argv = {DEMO_SITE, "--port", "0", "--data", DEMO_SITE_DATA};
    argv.insert(argv.end(), extra.begin(), extra.end());
    m_pid = Spawn(argv, {}, &m_out, &m_errFd);
    if (m_pid <= 0)
        return;
    std::string out;
    int* fds[2] = {&m_out, &m_errFd};
    std::string* to[2] = {&out, &m_err};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out.find('\n') == std::string::npos && (m_out >= 0 || m_errFd >= 0) &&
           std::chrono::steady_clock::now() < end)
        Pump(fds, to, 200);
    size_t at = out.find("http://127.0.0.1:");
    if (at != std::string::npos && out.find('\n', at) != std::string::npos)
        m_base = out.substr(at, out.find('\n', at) - at);
}

DemoSiteProcess::~DemoSiteProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        close(m_out);
    if (m_errFd >= 0)
        close(m_errFd);
}

int DemoSiteProcess::Port() const
{
    return m_base.empty() ? 0 : std::stoi(m_base.substr(m_base.rfind(':') + 1));
}

std::vector<std::string> DemoSiteProcess::Environment() const
{
    return {"PLATTERBOX_BASE_URL=" + m_base, "MUSICBRAINZ_API_URL=" + m_base + "ws/2/",
            "COVERARTARCHIVE_URL=" + m_base + "caa/", "WIKIPEDIA_API_URL=" + m_base + "w/api.php",
            "LIBRETRO_THUMBNAILS_URL=" + m_base + "libretro/", "ITUNES_SEARCH_URL=" + m_base + "itunes/search",
            "DEEZER_API_URL=" + m_base + "deezer/"};
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int timeoutSeconds)
{
    RunResult r;
    int out = -1, err = -1;
    pid_t pid = Spawn(argv, extraEnv, &out, &err);
    if (pid <= 0)
        return r;
    int* fds[2] = {&out, &err};
    std::string* to[2] = {&r.out, &r.err};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while ((out >= 0 || err >= 0) && std::chrono::steady_clock::now() < end)
        Pump(fds, to, 200);
    if (out >= 0 || err >= 0) {
        kill(pid, SIGKILL);
        r.err += "\n[killed after " + std::to_string(timeoutSeconds) + " s]";
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (out >= 0)
        close(out);
    if (err >= 0)
        close(err);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
