/*
 * Serves each accepted connection through a stream that caps a request's head in bytes and lines
 * and bounds the time it may take to arrive. process_and_close_socket runs the keep-alive loop.
 * For each request it waits for input, builds a fresh HeadGuardStream with its own head deadline,
 * and lets the library parse and answer through it; a callback ends the head accounting. Every
 * wait goes through WaitFor, which polls in short slices and gives up once the shared listening
 * socket reads INVALID_SOCKET, so a stop frees workers promptly.
 */
#include "tools/update-server/GuardedServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace updsrv {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Waits are cut in slices so that a stopped server is noticed soon.
constexpr milliseconds kSlice{100};

// Joins a seconds and microseconds pair into whole milliseconds and drops any remainder below one
// millisecond: 5 s and 250000 us give 5250 ms.
milliseconds Timeout(time_t sec, time_t usec)
{
    return milliseconds(sec * 1000 + usec / 1000);
}

// Polls fd for events until the deadline; false on time-out, on an error or
// when the server stops.
bool WaitFor(socket_t fd, short events, Clock::time_point deadline, const std::atomic<socket_t>& listener)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || listener == INVALID_SOCKET)
            return false;
        pollfd p{fd, events, 0};
        // Each poll waits at most one slice, and further passes cover a longer remainder: with 250
        // ms left it polls 100, 100, then 50 ms. The remainder is recomputed each pass, so EINTR
        // wake-ups never stretch the deadline.
        const int n = poll(&p, 1, static_cast<int>(std::min(left, kSlice).count()));
        if (n > 0)
            return (p.revents & POLLNVAL) == 0;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Numeric forms only, so no name lookup runs; on failure ip and port keep whatever the caller
// passed in.
void AddressOf(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port)
{
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof(host), serv, sizeof(serv),
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = atoi(serv);
    }
}

// One request on a connection: reads are buffered, and until the headers
// are complete they count against the head limits and its deadline.
class HeadGuardStream : public httplib::Stream
{
public:
    HeadGuardStream(socket_t sock, milliseconds readTimeout, milliseconds writeTimeout, Clock::time_point headDeadline,
                    const std::atomic<socket_t>& listener)
        : m_sock(sock), m_readTimeout(readTimeout), m_writeTimeout(writeTimeout), m_headDeadline(headDeadline),
          m_listener(listener)
    {
    }

    void HeadComplete() { m_inHead = false; }

    bool is_readable() const override
    {
        if (m_pos < m_len)
            return true;
        auto deadline = Clock::now() + m_readTimeout;
        // While in the head, a wait never runs past the head deadline, so sending one byte at a
        // time cannot keep restarting the read time-out.
        if (m_inHead)
            deadline = std::min(deadline, m_headDeadline);
        return WaitFor(m_sock, POLLIN, deadline, m_listener);
    }

    bool is_writable() const override
    {
        return WaitFor(m_sock, POLLOUT, Clock::now() + m_writeTimeout, m_listener);
    }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_inHead) {
            // Once the head has reached its byte cap or passed its line cap, every further read
            // fails and the request is abandoned.
            if (m_headBytes >= GuardedServer::kMaxHeadBytes || m_headLines > GuardedServer::kMaxHeadLines)
                return -1;
            // Never hands out more than the bytes left under the cap: with 16000 head bytes read
            // and 4096 asked for, only 384 are returned.
            size = std::min(size, GuardedServer::kMaxHeadBytes - m_headBytes);
        }
        if (m_pos >= m_len) {
            if (!is_readable())
                return -1;
            ssize_t n;
            do
                n = recv(m_sock, m_buf, sizeof(m_buf), 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            m_pos = 0;
            m_len = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, m_len - m_pos);
        memcpy(ptr, m_buf + m_pos, n);
        m_pos += n;
        if (m_inHead) {
            m_headBytes += n;
            // Newlines are counted in what was handed out, so going over the line cap is caught at
            // the start of the next read.
            m_headLines += static_cast<int>(std::count(ptr, ptr + n, '\n'));
        }
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n;
        do
            n = send(m_sock, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof(addr);
        if (getpeername(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            AddressOf(addr, len, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof(addr);
        if (getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            AddressOf(addr, len, ip, port);
    }

    socket_t socket() const override { return m_sock; }

private:
    socket_t m_sock;
    milliseconds m_readTimeout, m_writeTimeout;
    Clock::time_point m_headDeadline;
    const std::atomic<socket_t>& m_listener;
    bool m_inHead = true;
    size_t m_headBytes = 0;
    int m_headLines = 0;
    char m_buf[4096];
    size_t m_pos = 0, m_len = 0;
};

} // namespace

GuardedServer::GuardedServer()
{
    new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // Requests carry no body; the protocol sends everything in the query.
    set_payload_max_length(1024);
    set_keep_alive_max_count(100);
}

bool GuardedServer::process_and_close_socket(socket_t sock)
{
    const milliseconds readTimeout = Timeout(read_timeout_sec_, read_timeout_usec_);
    const milliseconds writeTimeout = Timeout(write_timeout_sec_, write_timeout_usec_);
    bool ok = false;
    // left counts down the requests this connection may still carry; when it reaches 1 the request
    // goes to process_request as the connection's last.
    for (size_t left = keep_alive_max_count_; left > 0; --left) {
        // An idle kept-alive connection waits for its next request this long.
        if (!WaitFor(sock, POLLIN, Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_), svr_sock_))
            break;
        // A fresh stream per request restarts the head counters, and its deadline starts after the
        // wait above saw the request's first bytes.
        HeadGuardStream stream(sock, readTimeout, writeTimeout, Clock::now() + m_headDeadline.load(), svr_sock_);
        bool closed = false;
        // The callback moves the stream out of head accounting, so the rest of the request and the
        // response fall only under the normal time-outs.
        ok = process_request(stream, left == 1, closed, [&stream](httplib::Request&) { stream.HeadComplete(); });
        if (!ok || closed)
            break;
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
}

} // namespace updsrv
