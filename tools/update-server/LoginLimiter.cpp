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

bool LoginLimiter::IsLocked(const Table& table, const std::string& key, Time now)
{
    const auto it = table.find(key);
    return it != table.end() && now < it->second.lockedUntil;
}

void LoginLimiter::Note(Table& table, const std::string& key, Time now)
{
    Entry& e = table[key];
    while (!e.failures.empty() && now - e.failures.front() >= kWindow)
        e.failures.pop_front();
    e.failures.push_back(now);
    if (static_cast<int>(e.failures.size()) >= kMaxFailures) {
        e.lockedUntil = now + kLock;
        e.failures.clear();
    }
}

void LoginLimiter::Prune(Time now)
{
    if (now < m_nextPrune)
        return;
    m_nextPrune = now + kWindow;
    for (Table* table : {&m_accounts, &m_addresses}) {
        for (auto it = table->begin(); it != table->end();) {
            const Entry& e = it->second;
            const bool stale = now >= e.lockedUntil && (e.failures.empty() || now - e.failures.back() >= kWindow);
            it = stale ? table->erase(it) : std::next(it);
        }
    }
}

bool LoginLimiter::Locked(const std::string& account, const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Time now = m_clock();
    Prune(now);
    return IsLocked(m_accounts, AccountKey(account), now) || IsLocked(m_addresses, address, now);
}

void LoginLimiter::Failed(const std::string& account, const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Time now = m_clock();
    Note(m_accounts, AccountKey(account), now);
    Note(m_addresses, address, now);
}

} // namespace updsrv
