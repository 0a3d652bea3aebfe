/*
 * Turns the host's fetch callback into typed requests. Fetch converts the address, the User-Agent
 * with any extra headers, and the wanted header names into UTF-16 slot arrays, calls the host
 * once, and parses the filled slots and the returned text into a FetchAnswer. Follow repeats Get
 * or Save across redirects and remembers each address it visited. SaveAnswer deletes a file that a
 * failed chain left behind. Progress goes through Report, whose last value and byte receiver are
 * thread-local, so each worker only moves its own bar. GetServiceAnswer retries a busy status once
 * after RetryWait, and can route the body through a file that ReadBodyFile reads back and deletes.
 */
#include "plugins/common/SourceHost.h"

#include "plugins/common/Addresses.h"
#include "plugins/common/JsonAnswer.h"
#include "plugins/common/SourceText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

namespace sources {

namespace {

// The calling worker's last reported value, shown again by StopRequested.
thread_local double t_done = 0, t_total = 0;
// Who receives the byte counts of the transfer running on this thread.
thread_local const SourceHost* t_bytesTo = nullptr;

// The host takes a plain function pointer, so this cannot capture the SourceHost. It reaches it
// through t_bytesTo, which BytesScope sets on this thread for one fetch. With no receiver set, the
// counts are dropped.
void OnBytes(uint32_t done, uint32_t total)
{
    if (t_bytesTo)
        t_bytesTo->Report(done, total);
}

// Clears the byte receiver on every way out of a fetch.
struct BytesScope
{
    explicit BytesScope(const SourceHost* host) { t_bytesTo = host; }
    ~BytesScope() { t_bytesTo = nullptr; }
};

// Counts char16_t units up to the terminating zero; s must not be null. Fetch uses it to bound a
// body before converting it.
std::size_t Length(const char16_t* s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

} // namespace

// Both callbacks are atomics, so a Get running on another thread loads either the old pointer or
// the new one, never a torn value.
void SourceHost::Start(FetchCallback fetch, ProgressCallback progress)
{
    m_fetch = fetch;
    m_progress = progress;
}

// Afterwards Ready is false, and every Fetch returns an empty answer without calling the host.
void SourceHost::Stop()
{
    m_fetch = nullptr;
    m_progress = nullptr;
}

FetchAnswer SourceHost::Get(const std::string& address, const std::vector<std::string>& wanted,
                            bool reportBytes, const std::vector<std::string>& headers) const
{
    return Fetch(address, nullptr, wanted, reportBytes, headers);
}

FetchAnswer SourceHost::Save(const std::string& address, const std::u16string& savePath,
                             const std::vector<std::string>& wanted, bool reportBytes,
                             const std::vector<std::string>& headers) const
{
    if (savePath.empty())
        return FetchAnswer();
    return Fetch(address, savePath.c_str(), wanted, reportBytes, headers);
}

FetchAnswer SourceHost::Fetch(const std::string& address, const char16_t* savePath,
                              const std::vector<std::string>& wanted, bool reportBytes,
                              const std::vector<std::string>& headers) const
{
    FetchAnswer answer;
    // Both vectors are sized to wanted before anything can fail, so callers may index them even
    // when the host is never called. Follow and GetServiceAnswer pop the extra name they appended.
    answer.values.assign(wanted.size(), std::string());
    answer.present.assign(wanted.size(), false);
    FetchCallback fetch = m_fetch.load();
    if (!fetch || address.empty())
        return answer;

    const std::u16string address16 = FetchTextFromBytes(address);
    std::vector<std::u16string> sent{FetchTextFromBytes(UserAgentHeader())};
    for (const std::string& header : headers)
        sent.push_back(FetchTextFromBytes(header));
    // The pointers are taken only after sent is complete, because a push_back that reallocates
    // could move the strings and leave earlier c_str pointers dangling. The same holds for slots
    // below.
    std::vector<const char16_t*> sentSlots;
    for (const std::u16string& header : sent)
        sentSlots.push_back(header.c_str());
    std::vector<std::u16string> names;
    std::vector<const char16_t*> slots;
    for (const std::string& name : wanted)
        names.push_back(FetchTextFromBytes(name));
    // Last: the status of the answer, which the host gives under this name.
    names.push_back(u":status");
    for (const std::u16string& name : names)
        slots.push_back(name.c_str());

    // When bytes are not reported, the receiver is still set, to null, so a receiver left from an
    // earlier fetch on this thread is never used.
    BytesScope scope(reportBytes ? this : nullptr);
    const char16_t* text = fetch(address16.c_str(), nullptr, sentSlots.data(),
                                 static_cast<int32_t>(sentSlots.size()), reportBytes ? OnBytes : nullptr, savePath,
                                 slots.data(), static_cast<int32_t>(slots.size()));

    // Each entry the host filled reads "Name: value"; one it left alone still
    // points at our own name, and one it cleared is null.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        std::string entry;
        // The pointer is compared by identity: a slot still equal to names[i].c_str() was never
        // touched by the host.
        if (!slots[i] || slots[i] == names[i].c_str() || !BytesFromFetch(slots[i], &entry))
            continue;
        // The search starts past the name. For example, "Retry-After: 120" finds the colon at 11,
        // and the value trims to "120".
        const std::size_t colon = entry.find(':', names[i].size());
        if (colon == std::string::npos)
            continue;
        const std::string value = Trim(entry.substr(colon + 1));
        if (i == wanted.size()) {
            // Only exactly three digits count: "404" gives 404, while "20x" or "2000" give 0,
            // which callers treat as an unknown status.
            answer.status = value.size() == 3 && std::all_of(value.begin(), value.end(), [](unsigned char c) {
                                return c >= '0' && c <= '9';
                            }) ? std::stoi(value) : 0;
            continue;
        }
        answer.present[i] = true;
        answer.values[i] = value;
    }

    // No text means no body; the status and headers read from the slots are still returned, with
    // ok false.
    if (!text || !*text)
        return answer;
    if (savePath) {
        // For a save, the host's text is exactly "1" when it wrote the file; any other text leaves
        // ok false.
        answer.ok = text[0] == u'1' && text[1] == 0;
        return answer;
    }
    // The length is checked in UTF-16 units before conversion. A body that is too long or does not
    // convert is dropped entirely, so ok stays false.
    if (Length(text) > kMaxAnswerBytes || !BytesFromFetch(text, &answer.body)) {
        answer.body.clear();
        return answer;
    }
    answer.ok = true;
    return answer;
}

FetchAnswer SourceHost::Follow(const std::string& address, const std::u16string* savePath,
                               const std::vector<std::string>& wanted, bool reportBytes, int maxRedirects,
                               bool* wrote, const std::vector<std::string>& headers) const
{
    // Location is asked for last and popped on each hop, so the caller sees only its own names.
    std::vector<std::string> names = wanted;
    names.push_back("Location");
    std::set<std::string> visited;
    std::string current = address;
    for (int hop = 0;; ++hop) {
        // The visited set breaks loops: A redirecting to B and back to A fails when A comes round
        // again.
        if (!IsWebAddress(current) || !visited.insert(current).second)
            return FetchAnswer();
        FetchAnswer answer = savePath ? Save(current, *savePath, names, reportBytes, headers)
                                      : Get(current, names, reportBytes, headers);
        // Any hop that wrote counts, including a redirect's own body, so SaveAnswer knows there is
        // a file to take away.
        if (wrote && answer.ok)
            *wrote = true;
        // Copied before the pop; back() returns a reference into the vector that pop_back
        // destroys.
        const std::string location = answer.values.back();
        answer.values.pop_back();
        answer.present.pop_back();
        // A host that does not give the status (older than this plug-in)
        // still gives the Location of an answer it accepted.
        const bool unknown = answer.status == 0;
        // 304 "not modified" answers a conditional request; it points nowhere.
        const bool redirect = answer.status >= 300 && answer.status < 400 && answer.status != 304;
        // Redirects are followed on hops 0 to maxRedirects−1. With 5, a sixth redirect in a row
        // fails, and with 0 the first one does.
        if (redirect || (unknown && answer.ok && !location.empty())) {
            // A redirect's own body ("See: <address>") is never the answer.
            if (location.empty() || hop >= maxRedirects)
                return FetchAnswer();
            // A relative Location such as "/next" is resolved against the address that gave it.
            current = ResolveReference(current, location);
            continue;
        }
        // Only a success counts (the host itself refuses 4xx and 5xx).
        if (!unknown && (answer.status < 200 || answer.status >= 300)) {
            answer.ok = false;
            answer.body.clear();
        }
        return answer;
    }
}

FetchAnswer SourceHost::GetFollowingRedirects(const std::string& address, const std::vector<std::string>& wanted,
                                              bool reportBytes, int maxRedirects,
                                              const std::vector<std::string>& headers) const
{
    return Follow(address, nullptr, wanted, reportBytes, maxRedirects, nullptr, headers);
}

bool SourceHost::SaveFollowingRedirects(const std::string& address, const std::u16string& savePath,
                                        bool reportBytes, int maxRedirects) const
{
    return SaveAnswer(address, savePath, {}, reportBytes, {}, maxRedirects).ok;
}

FetchAnswer SourceHost::SaveAnswer(const std::string& address, const std::u16string& savePath,
                                   const std::vector<std::string>& wanted, bool reportBytes,
                                   const std::vector<std::string>& headers, int maxRedirects) const
{
    if (savePath.empty())
        return FetchAnswer();
    // The host writes each redirect's body to the path before the next hop
    // replaces it, so a chain that ends without the file takes that away.
    bool wrote = false;
    FetchAnswer answer = Follow(address, &savePath, wanted, reportBytes, maxRedirects, &wrote, headers);
    // The file is removed only when some hop wrote it; a path no hop touched is left as it was.
    if (!answer.ok && wrote)
        std::remove(Utf16ToUtf8(savePath.c_str()).c_str());
    return answer;
}

bool SourceHost::Report(double done, double total) const
{
    // Kept per thread, so StopRequested on this worker repeats this worker's bar and not another
    // thread's.
    t_done = done;
    t_total = total;
    ProgressCallback progress = m_progress.load();
    // With no progress callback, a worker is never asked to stop; a nonzero return from the host
    // means stop.
    return progress && progress(u"", done, total) != 0;
}

bool SourceHost::StopRequested() const
{
    return Report(t_done, t_total);
}

bool SourceHost::Sleep(std::chrono::milliseconds duration) const
{
    return WaitFor(duration, [this] { return !StopRequested(); });
}

bool WaitFor(std::chrono::milliseconds duration, const std::function<bool()>& keepWaiting)
{
    // steady_clock keeps a wall-clock change from shortening or stretching the wait.
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        // Asked before the first sleep, so a "no" ends the wait at once, even for a zero duration.
        // An empty keepWaiting just sleeps.
        if (keepWaiting && !keepWaiting())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return true;
        // Sleeps in slices of at most 100 ms; for example, 250 ms becomes 100, 100 and 50.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now,
                                                                                 std::chrono::milliseconds(100)));
    }
}

std::chrono::milliseconds RetryWait(const std::string& value, bool present)
{
    constexpr std::chrono::milliseconds kLongest{5000};
    if (!present)
        return std::chrono::milliseconds(1000);
    // More than six digits is refused before stol, which keeps the multiplication in range. "2"
    // gives 2000 ms, "120" is capped to 5000 ms, "0" gives 0, and an HTTP date gives 5000 ms.
    if (value.empty() || value.size() > 6 ||
        !std::all_of(value.begin(), value.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return kLongest;
    return std::min(kLongest, std::chrono::milliseconds(std::stol(value) * 1000));
}

namespace {

// The body a saved answer left in path, which goes: its first headBytes, or
// (0) all of it when that is no more than an answer may be.
FetchAnswer ReadBodyFile(FetchAnswer answer, const std::string& path, std::size_t headBytes)
{
    if (answer.ok) {
        answer.ok = false;
        // Reading up to one byte past the limit shows whether the file was oversized without
        // reading all of it.
        const std::size_t most = headBytes > 0 ? headBytes : kMaxAnswerBytes + 1;
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            char block[65536];
            std::size_t n;
            while (answer.body.size() < most &&
                   (n = std::fread(block, 1, std::min(sizeof block, most - answer.body.size()), f)) > 0)
                answer.body.append(block, n);
            // With headBytes, a longer file still counts as ok: only its head is wanted. Without
            // it, an empty or oversized body fails.
            answer.ok = !std::ferror(f) && !answer.body.empty() && (headBytes > 0 || answer.body.size() <= kMaxAnswerBytes);
            std::fclose(f);
        }
        if (!answer.ok)
            answer.body.clear();
    }
    // The file is removed on every path, including a failed save or a failed open.
    std::remove(path.c_str());
    return answer;
}

} // namespace

FetchAnswer GetServiceAnswer(const SourceHost& host, const std::string& address, const ServiceCall& call,
                             const std::vector<std::string>& wanted)
{
    std::vector<std::string> names = wanted;
    // Retry-After is asked for last, after the caller's names, and popped before returning.
    names.push_back("Retry-After");
    for (int attempt = 0;; ++attempt) {
        if (call.before && !call.before())
            return FetchAnswer();
        FetchAnswer answer = call.bodyFile.empty()
                                 ? host.GetFollowingRedirects(address, names, call.reportBytes, 5, call.headers)
                                 : ReadBodyFile(host.SaveAnswer(address, Utf8ToUtf16(call.bodyFile), names,
                                                                call.reportBytes, call.headers),
                                                call.bodyFile, call.headBytes);
        const std::string retryAfter = answer.values.back();
        const bool named = answer.present.back();
        answer.values.pop_back();
        answer.present.pop_back();
        const bool busy = std::find(call.busy.begin(), call.busy.end(), answer.status) != call.busy.end();
        // At most two requests are made: a second busy answer is returned as it is.
        if (!busy || attempt > 0)
            return answer;
        // A wait cut short by keepWaiting gives an empty answer rather than the busy one.
        if (!WaitFor(RetryWait(retryAfter, named), call.keepWaiting))
            return FetchAnswer();
    }
}

// Uses ServiceCall's defaults: busy statuses 429 and 503, no extra headers and no body file.
FetchAnswer GetServiceAnswer(const SourceHost& host, const std::string& address, const std::function<bool()>& before,
                             const std::function<bool()>& keepWaiting, bool reportBytes)
{
    ServiceCall call;
    call.before = before;
    call.keepWaiting = keepWaiting;
    call.reportBytes = reportBytes;
    return GetServiceAnswer(host, address, call);
}

} // namespace sources
