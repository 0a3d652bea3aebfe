// The demo cover site: a Platterbox-compatible site on 127.0.0.1 for the
// demo and the tests.
//
//   demo-site [--port N] [--data FOLDER] [--delay MS]
//
// --port 0 (the default) takes a free port. Once it listens it prints
// "listening on http://127.0.0.1:<port>/" on stdout; point the plug-in at it
// with PLATTERBOX_BASE_URL set to that address. Stops on SIGINT or SIGTERM.

#include "tools/demo-site/Catalogue.h"
#include "tools/demo-site/DemoSite.h"

#include <httplib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    fprintf(stderr, "usage: demo-site [--port N] [--data FOLDER] [--delay MS]\n");
    return 2;
}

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

    httplib::Server server;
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
