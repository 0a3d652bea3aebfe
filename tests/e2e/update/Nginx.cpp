#include "tests/e2e/update/Nginx.h"

#include "tests/e2e/update/ServerProcess.h"
#include "tests/support/Sanitizers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the one occurrence of what; false when it is not there.
bool ReplaceIn(std::string* text, const std::string& what, const std::string& with)
{
    const size_t at = text->find(what);
    if (at == std::string::npos)
        return false;
    text->replace(at, what.size(), with);
    return true;
}

bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

} // namespace

int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

long ResidentKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            in >> kib;
            return kib;
        }
        in.ignore(1 << 12, '\n');
    }
    return -1;
}

std::string Nginx::ProxyAddress()
{
    return "127.0.0.2";
}

Nginx::Nginx(const TempDir& dir, int backendPort) : m_dir(dir.Path().utf8_str())
{
    m_cert = m_dir + "cert.pem";
    const std::string key = m_dir + "key.pem";
    const RunResult made = RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                       "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                                       "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", m_cert});
    if (made.exitCode != 0) {
        m_problem = "openssl could not make a certificate: " + made.err;
        return;
    }

    // The documented configuration, with the test's ports and files.
    const std::string readme = ReadAll(UPDATE_SERVER_README);
    const size_t begin = readme.find("```nginx\n");
    const size_t end = begin == std::string::npos ? begin : readme.find("```", begin + 9);
    if (end == std::string::npos) {
        m_problem = "the README has no nginx example";
        return;
    }
    const std::string documented = readme.substr(begin + 9, end - begin - 9);
    for (int attempt = 0; attempt < 3 && m_port == 0; ++attempt) {
        const int port = FreeLoopbackPort();
        std::string site = documented;
        if (!ReplaceIn(&site, "listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(port) + " ssl;") ||
            !ReplaceIn(&site, "server 127.0.0.1:8780;", "server 127.0.0.1:" + std::to_string(backendPort) + ";") ||
            !ReplaceIn(&site, "/etc/ssl/certs/updates.example.org.pem", m_cert) ||
            !ReplaceIn(&site, "/etc/ssl/private/updates.example.org.key", key) ||
            !ReplaceIn(&site, "/var/log/nginx/updates.log", m_dir + "access.log")) {
            m_problem = "the README's nginx example no longer has the parts this test adapts";
            return;
        }
        // What a system's nginx.conf around it holds, in the test's own folder.
        std::string config = "daemon off;\n"
                             "pid " + m_dir + "nginx.pid;\n"
                             "error_log " + m_dir + "error.log info;\n"
                             "worker_processes 1;\n"
                             "events { worker_connections 512; }\n"
                             "http {\n"
                             "client_body_temp_path " + m_dir + "body;\n"
                             "proxy_temp_path " + m_dir + "proxy;\n"
                             "fastcgi_temp_path " + m_dir + "fastcgi;\n"
                             "uwsgi_temp_path " + m_dir + "uwsgi;\n"
                             "scgi_temp_path " + m_dir + "scgi;\n" +
                             site + "}\n";
        // Run as root, nginx would hand its workers to "nobody", who cannot
        // enter the test's private folder.
        if (geteuid() == 0)
            config = "user root;\n" + config;
        if (Start(config, port))
            m_port = port;
    }
}

bool Nginx::Start(const std::string& config, int port)
{
    const std::string path = m_dir + "nginx.conf";
    std::ofstream(path) << config;
    std::vector<std::string> args = {"/usr/sbin/nginx", "-p", m_dir, "-c", path, "-e", m_dir + "error.log"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (access(argv[0], X_OK) != 0) {
        m_problem = "nginx is missing (scripts/install-deps.sh installs it)";
        return false;
    }
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        m_problem = "nginx could not be started";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10 * kSanitizerSlowdown);
    while (std::chrono::steady_clock::now() < deadline) {
        int status;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // Most likely the port was taken meanwhile.
            m_pid = -1;
            m_problem = "nginx ended: " + ReadAll(m_dir + "error.log");
            return false;
        }
        if (Accepts(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_problem = "nginx did not listen in time";
    return false;
}

Nginx::~Nginx()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string Nginx::Script() const
{
    return "https://127.0.0.1:" + std::to_string(m_port) + "/update.php?";
}
