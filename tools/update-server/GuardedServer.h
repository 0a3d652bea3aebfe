#pragma once
// cpp-httplib's server with the limits Debian's 0.11.4 lacks: a request's
// line and headers must arrive whole within a deadline and stay under a
// size and line cap. Its read time-out restarts with every byte, and it
// keeps any number of header lines, so one client dribbling headers held a
// worker for good and a flood of header lines grew the process by hundreds
// of megabytes. More workers than a handful of slow clients can hold.

#include <httplib.h>

#include <atomic>
#include <chrono>

namespace updsrv {

class GuardedServer : public httplib::Server
{
public:
    static constexpr size_t kMaxHeadBytes = 16 * 1024;
    static constexpr int kMaxHeadLines = 100;
    static constexpr size_t kWorkers = 32;

    GuardedServer();
    // From the first byte of a request to the end of its headers.
    void SetHeadDeadline(std::chrono::milliseconds deadline) { m_headDeadline = deadline; }

private:
    // Replaces the library's connection loop, which reads through its own
    // stream; this one reads through a stream that keeps the limits.
    bool process_and_close_socket(socket_t sock) override;

    std::atomic<std::chrono::milliseconds> m_headDeadline{std::chrono::seconds(10)};
};

} // namespace updsrv
