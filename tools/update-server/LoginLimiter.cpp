/*
 * Keeps three tables, keyed by lowercased account name, by client address and by creating address.
 * Each entry holds recent failure times, attempts in flight and the end of a lock. Begin admits an
 * attempt and counts it in flight, and each admitted attempt must then be closed by Failed or
 * Withdraw. Failed records a failure that may start a lock. Every public call takes one mutex and
 * reads the replaceable clock; Begin and Create first prune stale entries.
 */
#include "tools/update-server/LoginLimiter.h"

#include <cctype>

namespace updsrv {

namespace {

// Account names compare like the database's NOCASE collation.
std::string AccountKey(const std::string& name)
{
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return key;
}

} // namespace

LoginLimiter::LoginLimiter() : m_clock(&std::chrono::steady_clock::now) {}

void LoginLimiter::SetClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_clock = std::move(clock);
}

LoginLimiter::Admission LoginLimiter::Admit(Table& table, const std::string& key, Time now)
{
    const auto it = table.find(key);
    if (it == table.end())
        return Admission::Go;
    Entry& e = it->second;
    if (now < e.lockedUntil)
        return Admission::Locked;
    while (!e.failures.empty() && now - e.failures.front() >= kWindow)
        e.failures.pop_front();
    // Recent failures and attempts in flight share one limit: 3 failures with 2 attempts in flight
    // reach 5 and give Full.
    return static_cast<int>(e.failures.size()) + e.inFlight >= kMaxFailures ? Admission::Full : Admission::Go;
}

bool LoginLimiter::Note(Table& table, const std::string& key, Time now)
{
    Entry& e = table[key];
    while (!e.failures.empty() && now - e.failures.front() >= kWindow)
        e.failures.pop_front();
    e.failures.push_back(now);
    if (static_cast<int>(e.failures.size()) < kMaxFailures)
        return false;
    // The fifth failure within the window starts a kLock lock and clears the count, so counting
    // starts at zero once the lock ends.
    e.lockedUntil = now + kLock;
    e.failures.clear();
    return true;
}

void LoginLimiter::Leave(Table& table, const std::string& key)
{
    const auto it = table.find(key);
    if (it != table.end() && it->second.inFlight > 0)
        --it->second.inFlight;
}

void LoginLimiter::Prune(Time now)
{
    if (now < m_nextPrune)
        return;
    // Prunes at most once per kWindow. An entry goes only when nothing is in flight, no lock is in
    // force and its newest failure has left the window.
    m_nextPrune = now + kWindow;
    for (Table* table : {&m_accounts, &m_addresses, &m_creations}) {
        for (auto it = table->begin(); it != table->end();) {
            const Entry& e = it->second;
            const bool stale = e.inFlight == 0 && now >= e.lockedUntil &&
                               (e.failures.empty() || now - e.failures.back() >= kWindow);
            it = stale ? table->erase(it) : std::next(it);
        }
    }
}

LoginLimiter::Admission LoginLimiter::Begin(const std::string& account, const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Time now = m_clock();
    Prune(now);
    const std::string key = AccountKey(account);
    const Admission byAccount = Admit(m_accounts, key, now);
    const Admission byAddress = Admit(m_addresses, address, now);
    // Both keys are checked before either count grows, so a refused attempt leaves nothing in
    // flight; Locked outranks Full.
    if (byAccount == Admission::Locked || byAddress == Admission::Locked)
        return Admission::Locked;
    if (byAccount == Admission::Full || byAddress == Admission::Full)
        return Admission::Full;
    ++m_accounts[key].inFlight;
    ++m_addresses[address].inFlight;
    return Admission::Go;
}

LoginLimiter::Locks LoginLimiter::Failed(const std::string& account, const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Time now = m_clock();
    const std::string key = AccountKey(account);
    // The attempt leaves the in-flight count before it is noted as a failure, so it never counts
    // twice.
    Leave(m_accounts, key);
    Leave(m_addresses, address);
    Locks locks;
    locks.account = Note(m_accounts, key, now);
    locks.address = Note(m_addresses, address, now);
    return locks;
}

void LoginLimiter::Withdraw(const std::string& account, const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Leave(m_accounts, AccountKey(account));
    Leave(m_addresses, address);
}

LoginLimiter::Admission LoginLimiter::Create(const std::string& address, Locks* locks)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Time now = m_clock();
    Prune(now);
    if (Admit(m_addresses, address, now) == Admission::Locked)
        return Admission::Locked;
    const Admission admission = Admit(m_creations, address, now);
    // Every admitted creation is itself noted, so the fifth within kWindow locks the address out
    // of further creations; locks must be non-null on this path.
    if (admission == Admission::Go)
        locks->creations = Note(m_creations, address, now);
    return admission;
}

} // namespace updsrv
