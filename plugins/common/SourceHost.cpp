#include "plugins/common/SourceHost.h"

#include "plugins/common/Addresses.h"
#include "plugins/common/JsonAnswer.h"
#include "plugins/common/SourceText.h"

#include <algorithm>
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

std::size_t Length(const char16_t* s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

} // namespace

void SourceHost::Start(FetchCallback fetch, ProgressCallback progress)
{
    m_fetch = fetch;
    m_progress = progress;
}

void SourceHost::Stop()
{
    m_fetch = nullptr;
    m_progress = nullptr;
}

FetchAnswer SourceHost::Get(const std::string& address, const std::vector<std::string>& wanted,
                            bool reportBytes) const
{
    return Fetch(address, nullptr, wanted, reportBytes);
}

FetchAnswer SourceHost::Save(const std::string& address, const std::u16string& savePath,
                             const std::vector<std::string>& wanted, bool reportBytes) const
{
    if (savePath.empty())
        return FetchAnswer();
    return Fetch(address, savePath.c_str(), wanted, reportBytes);
}

FetchAnswer SourceHost::Fetch(const std::string& address, const char16_t* savePath,
                              const std::vector<std::string>& wanted, bool reportBytes) const
{
    FetchAnswer answer;
    answer.values.assign(wanted.size(), std::string());
    answer.present.assign(wanted.size(), false);
    FetchCallback fetch = m_fetch.load();
    if (!fetch || address.empty())
        return answer;

    const std::u16string address16 = FetchTextFromBytes(address);
    const std::u16string agent = FetchTextFromBytes(UserAgentHeader());
    const char16_t* headers[] = {agent.c_str()};
    std::vector<std::u16string> names;
    std::vector<const char16_t*> slots;
    for (const std::string& name : wanted)
        names.push_back(FetchTextFromBytes(name));
    for (const std::u16string& name : names)
        slots.push_back(name.c_str());

    BytesScope scope(reportBytes ? this : nullptr);
    const char16_t* text = fetch(address16.c_str(), nullptr, headers, 1, reportBytes ? OnBytes : nullptr, savePath,
                                 slots.empty() ? nullptr : slots.data(), static_cast<int32_t>(slots.size()));

    // Each entry the host filled reads "Name: value"; one it left alone still
    // points at our own name, and one it cleared is null.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        std::string entry;
        if (!slots[i] || slots[i] == names[i].c_str() || !BytesFromFetch(slots[i], &entry))
            continue;
        std::size_t colon = entry.find(':');
        if (colon == std::string::npos)
            continue;
        answer.present[i] = true;
        answer.values[i] = Trim(entry.substr(colon + 1));
    }

    if (!text || !*text)
        return answer;
    if (savePath) {
        answer.ok = text[0] == u'1' && text[1] == 0;
        return answer;
    }
    if (Length(text) > kMaxAnswerBytes || !BytesFromFetch(text, &answer.body)) {
        answer.body.clear();
        return answer;
    }
    answer.ok = true;
    return answer;
}

bool SourceHost::SaveFollowingRedirects(const std::string& address, const std::u16string& savePath,
                                        bool reportBytes, int maxRedirects) const
{
    if (savePath.empty())
        return false;
    std::set<std::string> visited;
    std::string current = address;
    bool saved = false, touched = false;
    for (int hop = 0;; ++hop) {
        if (!IsWebAddress(current) || !visited.insert(current).second)
            break;
        touched = true;   // the host replaces the file before it sends anything
        FetchAnswer answer = Save(current, savePath, {"Location"}, reportBytes);
        // Only an answer the host accepted (1xx-3xx) redirects; an error
        // answer's headers come back too, but it fails.
        if (answer.ok && answer.present[0] && !answer.values[0].empty()) {
            if (hop >= maxRedirects)
                break;
            current = ResolveReference(current, answer.values[0]);
            continue;
        }
        saved = answer.ok;
        break;
    }
    if (!saved && touched)
        std::remove(Utf16ToUtf8(savePath.c_str()).c_str());
    return saved;
}

bool SourceHost::Report(double done, double total) const
{
    t_done = done;
    t_total = total;
    ProgressCallback progress = m_progress.load();
    return progress && progress(u"", done, total) != 0;
}

bool SourceHost::StopRequested() const
{
    return Report(t_done, t_total);
}

bool SourceHost::Sleep(std::chrono::milliseconds duration) const
{
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        if (StopRequested())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now,
                                                                                 std::chrono::milliseconds(100)));
    }
}

} // namespace sources
