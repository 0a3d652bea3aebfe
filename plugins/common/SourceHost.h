#pragma once
// The host functions a source plug-in keeps (its fetch and progress report)
// and the requests it makes through them. Every request carries the
// program's User-Agent.
//
// Get and Save may run on any thread, also on the plug-in's own helper
// threads; Report, StopRequested and Sleep speak for the calling worker and
// belong on the thread the host called the plug-in on.

#include "plugin_host/plugin_api.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace sources {

struct FetchAnswer
{
    bool ok = false;                  // a body arrived (Get) or the file was written (Save)
    int status = 0;                   // the HTTP status; 0 when no answer came
    std::string body;                 // the body's bytes (Get)
    std::vector<std::string> values;  // per wanted header: its value, "" when absent
    std::vector<bool> present;        // per wanted header: whether the answer had it
};

class SourceHost
{
public:
    void Start(FetchCallback fetch, ProgressCallback progress);
    void Stop();
    bool Ready() const { return m_fetch.load() != nullptr; }

    // GET address; the body as bytes. An empty or oversized body is no answer.
    // wanted names response headers to read back (also from an error answer,
    // which the host reports without a body). reportBytes moves the calling
    // worker's bar with the transfer.
    // headers: more request headers ("Name: value") after the User-Agent.
    FetchAnswer Get(const std::string& address, const std::vector<std::string>& wanted = {},
                    bool reportBytes = false, const std::vector<std::string>& headers = {}) const;
    // GET address into savePath; ok when the host wrote the file.
    FetchAnswer Save(const std::string& address, const std::u16string& savePath,
                     const std::vector<std::string>& wanted = {}, bool reportBytes = false,
                     const std::vector<std::string>& headers = {}) const;

    // GET address, following the service's redirects (a 3xx answer's
    // "Location", resolved against the address that gave it) for at most
    // maxRedirects hops over http and https. The last answer; ok only for a
    // 2xx answer with a body. A loop, one hop too many or another scheme is
    // no answer.
    FetchAnswer GetFollowingRedirects(const std::string& address, const std::vector<std::string>& wanted = {},
                                      bool reportBytes = false, int maxRedirects = 5,
                                      const std::vector<std::string>& headers = {}) const;
    // Saves the file at address into savePath, following redirects the same
    // way. A loop, one hop too many, another scheme or a failed request fails
    // and leaves no file at savePath.
    bool SaveFollowingRedirects(const std::string& address, const std::u16string& savePath, bool reportBytes,
                                int maxRedirects = 5) const;
    // The same, with the last answer's status and wanted headers, sending
    // headers; ok when the file was written.
    FetchAnswer SaveAnswer(const std::string& address, const std::u16string& savePath,
                           const std::vector<std::string>& wanted, bool reportBytes,
                           const std::vector<std::string>& headers = {}, int maxRedirects = 5) const;

    // Shows done of total on the calling worker's row (total 0: an idle bar);
    // true when that worker is asked to stop.
    bool Report(double done, double total) const;
    // Asks without changing the row (the last value is shown again).
    bool StopRequested() const;
    // Waits for the duration, asking every 100 ms; false when asked to stop.
    bool Sleep(std::chrono::milliseconds duration) const;


private:
    // wrote: set when some hop put a file at savePath.
    FetchAnswer Follow(const std::string& address, const std::u16string* savePath,
                       const std::vector<std::string>& wanted, bool reportBytes, int maxRedirects,
                       bool* wrote, const std::vector<std::string>& headers = {}) const;
    FetchAnswer Fetch(const std::string& address, const char16_t* savePath, const std::vector<std::string>& wanted,
                      bool reportBytes, const std::vector<std::string>& headers = {}) const;

    std::atomic<FetchCallback> m_fetch{nullptr};
    std::atomic<ProgressCallback> m_progress{nullptr};
};

// Waits for the duration, asking keepWaiting about every 100 ms; false as
// soon as it says no. Any thread.
bool WaitFor(std::chrono::milliseconds duration, const std::function<bool()>& keepWaiting);

// How long to wait before asking a busy service again: its Retry-After
// seconds, at most 5 s (a date or anything else counts as 5 s); 1 s when
// the answer named none.
std::chrono::milliseconds RetryWait(const std::string& retryAfter, bool present);

// How one service is asked.
struct ServiceCall
{
    std::function<bool()> before;       // runs ahead of each request (a spacing gate)
    std::function<bool()> keepWaiting;  // asked while waiting to retry
    bool reportBytes = false;
    // The statuses that mean "busy, ask again later".
    std::vector<int> busy = {429, 503};
    // More request headers ("Name: value").
    std::vector<std::string> headers;
    // Not empty: the body travels through this file, read back and removed,
    // so that a large answer is never held as text by the host (and a
    // picture's bytes come whole: the host's text stops at a zero byte).
    std::string bodyFile;
    // With bodyFile: only the body's first headBytes are read back (0: all).
    std::size_t headBytes = 0;
};

// A service's answer to GET address, redirects followed. A busy answer (by
// default 503, or 429 "too many requests") is asked once more, after
// RetryWait. before or keepWaiting saying no ends the call without an
// answer. wanted: response headers to read back. Any thread.
FetchAnswer GetServiceAnswer(const SourceHost& host, const std::string& address, const ServiceCall& call,
                             const std::vector<std::string>& wanted = {});
FetchAnswer GetServiceAnswer(const SourceHost& host, const std::string& address,
                             const std::function<bool()>& before, const std::function<bool()>& keepWaiting,
                             bool reportBytes = false);

} // namespace sources
