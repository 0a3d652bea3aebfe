#pragma once
// Failed logins per account name and per client address. After kMaxFailures
// failures within kWindow, every login for that name or from that address is
// refused for kLock, the right password included; the count starts afresh
// after the lock. Unknown names count like known ones, so a lock tells
// nothing about which accounts exist. Thread-safe.

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace updsrv {

class LoginLimiter
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr int kMaxFailures = 5;
    static constexpr std::chrono::seconds kWindow{60};
    static constexpr std::chrono::seconds kLock{60};

    LoginLimiter();
    // Tests drive time through their own clock.
    void SetClock(Clock clock);

    bool Locked(const std::string& account, const std::string& address);
    void Failed(const std::string& account, const std::string& address);

private:
    using Time = std::chrono::steady_clock::time_point;
    struct Entry {
        std::deque<Time> failures; // within the window, oldest first
        Time lockedUntil{};
    };
    using Table = std::unordered_map<std::string, Entry>;

    static bool IsLocked(const Table& table, const std::string& key, Time now);
    static void Note(Table& table, const std::string& key, Time now);
    void Prune(Time now);

    std::mutex m_lock;
    Clock m_clock;
    Table m_accounts, m_addresses;
    Time m_nextPrune{};
};

} // namespace updsrv
