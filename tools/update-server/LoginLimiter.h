#pragma once
// Failed logins per account name and per client address. After kMaxFailures
// failures within kWindow, every login for that name or from that address is
// refused for kLock, the right password included; the count starts afresh
// after the lock. Unknown names count like known ones, so a lock tells
// nothing about which accounts exist.
//
// An attempt is counted when it begins, before its password is hashed, and
// taken back when it succeeds: attempts in flight count toward the limit, so
// parallel guesses cannot get past it. Thread-safe.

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

    enum class Admission {
        Go,
        Locked, // a lock is in force
        Full,   // failures and attempts in flight already reach the limit
    };
    // account: the name as the database matched it, or as given when none did.
    Admission Begin(const std::string& account, const std::string& address);
    // The end of an attempt that Begin let go: a failure stays counted;
    // success, or a server error that tried nothing, takes it back.
    struct Locks {
        bool account = false, address = false; // a lock began with this failure
        bool creations = false;                // the address may create no more accounts for now
    };
    Locks Failed(const std::string& account, const std::string& address);
    void Withdraw(const std::string& account, const std::string& address);

    // Account creations have the same limit per address, counted apart from
    // failed logins (a new account is no failure); an address locked out of
    // logins creates nothing either.
    Admission Create(const std::string& address, Locks* locks);

private:
    using Time = std::chrono::steady_clock::time_point;
    struct Entry {
        std::deque<Time> failures; // within the window, oldest first
        int inFlight = 0;
        Time lockedUntil{};
    };
    using Table = std::unordered_map<std::string, Entry>;

    static Admission Admit(Table& table, const std::string& key, Time now);
    static bool Note(Table& table, const std::string& key, Time now);
    static void Leave(Table& table, const std::string& key);
    void Prune(Time now);

    std::mutex m_lock;
    Clock m_clock;
    Table m_accounts, m_addresses, m_creations;
    Time m_nextPrune{};
};

} // namespace updsrv
