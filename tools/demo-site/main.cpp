// The demo cover site: a Platterbox-compatible site on 127.0.0.1 for the
// demo and the tests, which also stands in for the music database, its cover
// archive, the encyclopedia, libretro's thumbnail server, the iTunes Search
// API and Deezer's API.
//
//   demo-site [--port N] [--data FOLDER] [--delay MS] [--log FILE]
//
// --port 0 (the default) takes a free port. Once it listens it prints
// "listening on http://127.0.0.1:<port>/" on stdout; point the plug-ins at it
// with PLATTERBOX_BASE_URL set to that address, MUSICBRAINZ_API_URL to
// <address>ws/2/, COVERARTARCHIVE_URL to <address>caa/, WIKIPEDIA_API_URL
// to <address>w/api.php, LIBRETRO_THUMBNAILS_URL to <address>libretro/,
// ITUNES_SEARCH_URL to <address>itunes/search and DEEZER_API_URL to
// <address>deezer/. --log appends one line per request to FILE, marking
// requests to those services without the plug-ins' User-Agent and database
// requests sent sooner than a second after the previous one (its rate rule).
// Stops on SIGINT or SIGTERM.

#include "tools/demo-site/Catalogue.h"
#include "tools/demo-site/DemoSite.h"
#include "tools/demo-site/Services.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#ifndef DEMO_SITE_DATA_DIR
#define DEMO_SITE_DATA_DIR "data"
#endif

namespace {

int g_stopPipe[2] = {-1, -1};

void OnSignal(int)
{
    char c = 1;
    ssize_t ignored = write(g_stopPipe[1], &c, 1);
    (void)ignored;
}

int Usage(const char* why)
{
    if (why)
        fprintf(stderr, "demo-site: %s\n", why);
    fprintf(stderr, "usage: demo-site [--port N] [--data FOLDER] [--delay MS] [--log FILE]\n");
    return 2;
}

// One line per request: method, target, status and what the open services'
// terms would object to.
class RequestLog
{
public:
    bool Open(const std::string& path)
    {
        m_out.open(path, std::ios::app);
        return m_out.good();
    }

    void Write(const httplib::Request& req, const httplib::Response& res)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_out << req.method << ' ' << req.target << ' ' << res.status;
        // The open services ask every client to name itself; the
        // Platterbox pages are fetched like a browser does.
        bool service = false;
        for (const char* path : {"/ws/", "/caa/", "/archive/", "/w/", "/upload/", "/libretro/", "/itunes/", "/deezer/"})
            service = service || req.path.rfind(path, 0) == 0;
        if (service && req.get_header_value("User-Agent").rfind("SleeveFind/", 0) != 0)
            m_out << " [no SleeveFind User-Agent: \"" << req.get_header_value("User-Agent") << "\"]";
        if (req.path.rfind("/ws/2/", 0) == 0) {
            auto now = std::chrono::steady_clock::now();
            if (m_searched && now - m_lastSearch < std::chrono::seconds(1))
                m_out << " [sooner than 1 s after the previous database request]";
            m_lastSearch = now;
            m_searched = true;
        }
        m_out << std::endl;
    }

private:
    std::mutex m_mutex;
    std::ofstream m_out;
    std::chrono::steady_clock::time_point m_lastSearch;
    bool m_searched = false;
};

bool ReadInt(const char* text, int low, int high, int* out)
{
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high)
        return false;
    *out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    demosite::SiteOptions options;
    options.dataFolder = DEMO_SITE_DATA_DIR;
    int port = 0;
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
            return Usage(nullptr), 0;
        if (i + 1 >= argc)
            return Usage(("missing value after " + arg).c_str());
        const char* value = argv[++i];
        if (arg == "--port") {
            if (!ReadInt(value, 0, 65535, &port))
                return Usage("the port is a number from 0 to 65535");
        } else if (arg == "--data") {
            options.dataFolder = value;
        } else if (arg == "--log") {
            logPath = value;
        } else if (arg == "--delay") {
            if (!ReadInt(value, 0, 600000, &options.delayMs))
                return Usage("the delay is a number of milliseconds");
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }

    demosite::Catalogue catalogue;
    std::string error;
    if (!catalogue.Load(options.dataFolder + "/catalogue.txt", &error)) {
        fprintf(stderr, "demo-site: %s\n", error.c_str());
        return 1;
    }
    demosite::Services services;
    if (!services.Load(options.dataFolder + "/services.txt", &error)) {
        fprintf(stderr, "demo-site: %s\n", error.c_str());
        return 1;
    }
    RequestLog log;
    if (!logPath.empty() && !log.Open(logPath)) {
        fprintf(stderr, "demo-site: cannot write %s\n", logPath.c_str());
        return 1;
    }

    httplib::Server server;
    // Logged as the answer is about to go out, not after: a client that has
    // its answer finds its request in the log, in the order it asked.
    if (!logPath.empty())
        server.set_post_routing_handler([&log](const httplib::Request& req, httplib::Response& res) { log.Write(req, res); });
    // Loopback only: the demo site is never reachable from another machine.
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            fprintf(stderr, "demo-site: cannot bind 127.0.0.1\n");
            return 1;
        }
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        fprintf(stderr, "demo-site: cannot bind 127.0.0.1:%d\n", port);
        return 1;
    }
    options.port = port;
    demosite::AddRoutes(server, catalogue, options);
    demosite::AddServiceRoutes(server, services, options);
    demosite::AddMediaRoutes(server, services, options);

    if (pipe(g_stopPipe) != 0)
        return 1;
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    std::thread stopper([&server] {
        char c;
        while (read(g_stopPipe[0], &c, 1) < 0 && errno == EINTR) {
        }
        server.stop();
    });

    printf("listening on http://127.0.0.1:%d/\n", port);
    fflush(stdout);
    bool ok = server.listen_after_bind();
    OnSignal(0); // let the stopper end when the server stopped on its own
    stopper.join();
    return ok ? 0 : 1;
}
