// Floods of header lines, and the peer they are measured against: a plain
// cpp-httplib server as Debian's 0.11.4 runs it, without the update server's
// limits on request heads. run.sh reads each server's memory around a flood.
//   header_flood peer                        serves on a free port (first line: its address)
//   header_flood flood PORT [connections] [rounds] [MiB per request]
#include <httplib.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int Peer()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    httplib::Server server;
    server.Get("/update.php", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return 1;
    printf("Listening on http://127.0.0.1:%d/update.php\n", port);
    fflush(stdout);
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stop, &sig);
        server.stop();
    });
    server.listen_after_bind();
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}

// Sends one request head of about `bytes` header lines; the server may cut it off.
void FloodOnce(int port, const std::string& flood)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        if (fd >= 0)
            close(fd);
        return;
    }
    for (size_t sent = 0; sent < flood.size();) {
        const ssize_t n = send(fd, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    char buf[4096];
    while (recv(fd, buf, sizeof(buf), 0) > 0) {
    }
    close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "peer") == 0)
        return Peer();
    if (argc < 3 || strcmp(argv[1], "flood") != 0) {
        fprintf(stderr, "usage: header_flood peer | flood PORT [connections] [rounds] [MiB]\n");
        return 2;
    }
    const int port = atoi(argv[2]);
    const int connections = argc > 3 ? atoi(argv[3]) : 8;
    const int rounds = argc > 4 ? atoi(argv[4]) : 4;
    const size_t mib = argc > 5 ? static_cast<size_t>(atoi(argv[5])) : 4;
    std::string flood = "GET /update.php?action=check&program=sleevefind HTTP/1.1\r\nHost: x\r\n";
    while (flood.size() < (mib << 20))
        flood += "X-Flood: aaaaaaaaaaaaaaaaaaaa\r\n";
    for (int r = 0; r < rounds; ++r) {
        std::vector<std::thread> floods;
        for (int i = 0; i < connections; ++i)
            floods.emplace_back(FloodOnce, port, std::cref(flood));
        for (std::thread& t : floods)
            t.join();
    }
    return 0;
}
