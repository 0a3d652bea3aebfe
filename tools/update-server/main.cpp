// sleevefind-update-server: the reference update server.
#include "tools/update-server/UpdateServer.h"

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

void Usage(FILE* to)
{
    fprintf(to,
            "usage: sleevefind-update-server [--port N] [--bind ADDRESS] [--release FOLDER]\n"
            "                                [--database FILE] [--behind-proxy] [--quiet]\n"
            "       sleevefind-update-server admit|revoke [--database FILE] ACCOUNT\n"
            "\n"
            "Serves the release FOLDER (files plus manifest.txt) to SleeveFind and the\n"
            "Updater at http://ADDRESS:N/update.php. Defaults: --port 8780, --bind 127.0.0.1,\n"
            "--release ./release, --database ./accounts.db. --port 0 picks a free port.\n"
            "The first line on standard output names the address served.\n"
            "--behind-proxy: a reverse proxy on this machine passes the client's address\n"
            "in X-Real-IP (on a network, run only behind a TLS proxy: logins carry the\n"
            "password digest in the query).\n"
            "admit / revoke grant or withdraw an account's access to restricted files.\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::string command, account;
    std::string bind = "127.0.0.1", release = "release", database = "accounts.db";
    int port = 8780;
    bool quiet = false, behindProxy = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                fprintf(stderr, "%s needs a value\n", a.c_str());
                exit(2);
            }
            *out = argv[++i];
        };
        if (a == "--port") {
            std::string v;
            value(&v);
            char* end = nullptr;
            const long p = strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || p < 0 || p > 65535) {
                fprintf(stderr, "--port must be a number from 0 to 65535\n");
                return 2;
            }
            port = static_cast<int>(p);
        } else if (a == "--bind") {
            value(&bind);
        } else if (a == "--release") {
            value(&release);
        } else if (a == "--database") {
            value(&database);
        } else if (a == "--behind-proxy") {
            behindProxy = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "-h" || a == "--help") {
            Usage(stdout);
            return 0;
        } else if (command.empty() && (a == "admit" || a == "revoke")) {
            command = a;
        } else if (!command.empty() && account.empty() && a[0] != '-') {
            account = a;
        } else {
            fprintf(stderr, "unknown argument: %s\n\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }

    if (!command.empty()) {
        if (account.empty()) {
            Usage(stderr);
            return 2;
        }
        updsrv::Accounts accounts;
        std::string error;
        if (!accounts.Open(database, &error) || !accounts.SetAdmitted(account, command == "admit", &error)) {
            fprintf(stderr, "%s: %s\n", command.c_str(), error.c_str());
            return 1;
        }
        printf("%s %s\n", account.c_str(), command == "admit" ? "admitted" : "no longer admitted");
        return 0;
    }

    // Signals are taken by one thread that stops the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    updsrv::UpdateServer update;
    std::string error;
    if (!update.Open(release, database, &error)) {
        fprintf(stderr, "sleevefind-update-server: %s\n", error.c_str());
        return 1;
    }
    update.SetTrustProxy(behindProxy);
    if (!quiet)
        update.SetLog([](const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); });
    httplib::Server server;
    update.Mount(server);
    if (port == 0)
        port = server.bind_to_any_port(bind);
    else if (!server.bind_to_port(bind, port))
        port = -1;
    if (port <= 0) {
        fprintf(stderr, "sleevefind-update-server: cannot listen on %s\n", bind.c_str());
        return 1;
    }
    printf("Listening on http://%s:%d/update.php\n", bind.c_str(), port);
    fflush(stdout);

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    });
    server.listen_after_bind();
    // Stopped by a signal, or the server failed: wake the waiting thread either way.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}
