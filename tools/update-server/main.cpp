// sleevefind-update-server: the reference update server and its release tool.
#include "tools/update-server/GuardedServer.h"
#include "tools/update-server/ReleaseList.h"
#include "tools/update-server/ReleaseTool.h"
#include "tools/update-server/UpdateServer.h"

#include <httplib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

void Usage(FILE* to)
{
    fprintf(to,
            "usage: sleevefind-update-server [--port N] [--bind ADDRESS] [--release FOLDER]\n"
            "                                [--database FILE] [--trusted-proxy ADDRESS]... [--quiet]\n"
            "       sleevefind-update-server admit|revoke [--database FILE] ACCOUNT\n"
            "       sleevefind-update-server keygen --key FILE\n"
            "       sleevefind-update-server sign --key FILE --release FOLDER [--serial N]\n"
            "\n"
            "Serves the release FOLDER (files plus manifest.txt) to SleeveFind and the\n"
            "Updater at http://ADDRESS:N/update.php. Defaults: --port 8780, --bind 127.0.0.1,\n"
            "--release ./release, --database ./accounts.db. --port 0 picks a free port.\n"
            "The first line on standard output names the address served.\n"
            "--trusted-proxy: requests from this address come through a reverse proxy,\n"
            "which passes the client's address in X-Real-IP (on a network, run only behind\n"
            "a TLS proxy: logins carry the password digest in the query).\n"
            "admit / revoke grant or withdraw an account's access to restricted files.\n"
            "keygen makes a release key pair: the private key in FILE (mode 0600, never\n"
            "overwritten), the public key printed in base64 for the programs' build.\n"
            "sign writes FOLDER/release-list.txt, signed with the private key in FILE.\n");
}

int Fail(const std::string& what, const std::string& error)
{
    fprintf(stderr, "sleevefind-update-server %s: %s\n", what.c_str(), error.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string command, account, key, serialText;
    std::string bind = "127.0.0.1", release = "release", database = "accounts.db";
    std::vector<std::string> trustedProxies;
    int port = 8780;
    bool quiet = false;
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
        } else if (a == "--trusted-proxy") {
            std::string v;
            value(&v);
            trustedProxies.push_back(v);
        } else if (a == "--behind-proxy") {
            // It trusted any process on the machine; the proxy is named now.
            fprintf(stderr, "--behind-proxy is gone: name the proxy's address with --trusted-proxy ADDRESS\n");
            return 2;
        } else if (a == "--key") {
            value(&key);
        } else if (a == "--serial") {
            value(&serialText);
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "-h" || a == "--help") {
            Usage(stdout);
            return 0;
        } else if (command.empty() && (a == "admit" || a == "revoke" || a == "keygen" || a == "sign")) {
            command = a;
        } else if ((command == "admit" || command == "revoke") && account.empty() && a[0] != '-') {
            account = a;
        } else {
            fprintf(stderr, "unknown argument: %s\n\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }

    if (command == "keygen") {
        if (key.empty()) {
            Usage(stderr);
            return 2;
        }
        std::string publicKey, error;
        if (!updsrv::GenerateReleaseKey(key, &publicKey, &error))
            return Fail(command, error);
        printf("%s\n", publicKey.c_str());
        fprintf(stderr, "The private key is in %s; keep it out of every repository. Build the programs\n"
                        "with -DSLEEVEFIND_UPDATE_PUBLIC_KEY=%s\n", key.c_str(), publicKey.c_str());
        return 0;
    }
    if (command == "sign") {
        if (key.empty()) {
            Usage(stderr);
            return 2;
        }
        uint64_t serial = 0, written = 0;
        if (!serialText.empty()) {
            char* end = nullptr;
            errno = 0;
            serial = strtoull(serialText.c_str(), &end, 10);
            if (serialText.find_first_not_of("0123456789") != std::string::npos || *end != '\0' || errno != 0 ||
                serial > updsrv::kReleaseListMaxSerial) {
                fprintf(stderr, "--serial must be a number of at most 18 digits\n");
                return 2;
            }
        }
        std::string error;
        if (!updsrv::SignRelease(key, release, serialText.empty() ? nullptr : &serial, &written, &error))
            return Fail(command, error);
        printf("%s/%s: serial %llu\n", release.c_str(), updsrv::kReleaseListName,
               static_cast<unsigned long long>(written));
        return 0;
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
    std::string list, why;
    if (update.GetRelease().SignedList(&list, &why) == updsrv::Release::ListState::Stale)
        fprintf(stderr, "sleevefind-update-server: %s is not served until the release is signed again: %s\n",
                updsrv::kReleaseListName, why.c_str());
    if (!update.SetTrustedProxies(trustedProxies, &error))
        return Fail("--trusted-proxy", error);
    if (!quiet)
        update.SetLog([](const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); });
    updsrv::GuardedServer server;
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
