#pragma once
// Accounts of the update server in SQLite. A credential is kept only as a
// salted PBKDF2-HMAC-SHA256 of the MD5 digest the clients send, never as
// the digest or the password itself. The database and its journal files are
// readable by their owner only. Thread-safe.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace updsrv {

class Accounts
{
public:
    // OWASP's floor for PBKDF2-HMAC-SHA256; older, weaker hashes are
    // replaced at the next good login.
    static constexpr int kIterations = 600000;
    static constexpr size_t kMaxNameBytes = 64;

    Accounts() = default;
    ~Accounts();
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    bool Open(const std::string& path, std::string* error);
    // The work factor of new hashes. Tests lower it to stay quick.
    void SetIterations(int iterations) { m_iterations = iterations; }
    // How long a statement waits for another connection's lock.
    void SetBusyTimeout(int milliseconds);

    struct NewAccount {
        std::string name, password, confirmation, friendlyName, email, needCredits, siteLayout;
    };
    enum class Creation {
        Created,
        Taken,   // the name has an account already; nothing changed
        Refused, // *message says why
        Failed,  // the database failed
    };
    Creation Create(const NewAccount& a, std::string* message);

    // An account as stored, found by a name under the database's collation.
    struct Stored {
        std::string name; // as the database holds it
        std::vector<unsigned char> salt, credential;
        int iterations = 0;
        bool admitted = false;
    };
    enum class Lookup { Found, Unknown, Failed };
    Lookup Find(const std::string& name, Stored* account);

    enum class Login { Refused, Accepted, Admitted, Failed };
    // Hashes the digest for a found account (or, for an unknown name, a dummy
    // one at the same cost) and compares. A good login with a weaker hash
    // than the current work factor stores a new one.
    Login Verify(const Stored* account, const std::string& digest);
    // Find and Verify together.
    Login Check(const std::string& name, const std::string& digest);

    // Grants or withdraws admission; false when there is no such account.
    bool SetAdmitted(const std::string& name, bool admitted, std::string* error);

    // Text a client may send as a name or account field: valid UTF-8 with no
    // control characters (a NUL would cut the name short in SQL).
    static bool IsCleanText(const std::string& text);
    // The password form the protocol carries: 32 hexadecimal digits.
    static bool IsDigest(const std::string& text);
    static std::string Md5Hex(const std::string& text);

    // Key-derivation rounds spent by Verify so far.
    uint64_t RoundsHashed() const { return m_rounds; }

private:
    bool Derive(const std::string& digest, const unsigned char* salt, size_t saltLen, int iterations,
                unsigned char* out);
    void Rehash(const Stored& account, const std::string& digest);

    sqlite3* m_db = nullptr;
    std::mutex m_lock;
    std::atomic<int> m_iterations{kIterations};
    std::atomic<uint64_t> m_rounds{0};
};

} // namespace updsrv
