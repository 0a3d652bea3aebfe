#pragma once
// Accounts of the update server in SQLite. A credential is kept only as a
// salted PBKDF2-HMAC-SHA256 of the MD5 digest the clients send, never as
// the digest or the password itself. Thread-safe.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct sqlite3;

namespace updsrv {

class Accounts
{
public:
    Accounts() = default;
    ~Accounts();
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    bool Open(const std::string& path, std::string* error);

    struct NewAccount {
        std::string name, password, confirmation, friendlyName, email, needCredits, siteLayout;
    };
    // Empty on success, else the message for the client.
    std::string Create(const NewAccount& a);

    enum class Login { Refused, Accepted, Admitted };
    // digest: the lowercase MD5 hexadecimal of the password.
    Login Check(const std::string& name, const std::string& digest);

    // Grants or withdraws admission; false when there is no such account.
    bool SetAdmitted(const std::string& name, bool admitted, std::string* error);

    static std::string Md5Hex(const std::string& text);

    // Key-derivation rounds spent by Check so far.
    uint64_t RoundsHashed() const { return m_rounds; }

private:
    sqlite3* m_db = nullptr;
    std::mutex m_lock;
    std::atomic<uint64_t> m_rounds{0};
};

} // namespace updsrv
