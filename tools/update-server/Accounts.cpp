#include "tools/update-server/Accounts.h"

#include "platform/Hex.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <memory>
#include <vector>

namespace updsrv {

namespace {

constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

using Stmt = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

Stmt Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        s = nullptr;
    return Stmt(s, sqlite3_finalize);
}

bool Derive(const std::string& digest, const unsigned char* salt, int saltLen, int iterations, unsigned char* out)
{
    return PKCS5_PBKDF2_HMAC(digest.data(), static_cast<int>(digest.size()), salt, saltLen, iterations,
                             EVP_sha256(), kHashBytes, out) == 1;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

Accounts::~Accounts()
{
    if (m_db != nullptr)
        sqlite3_close(m_db);
}

bool Accounts::Open(const std::string& path, std::string* error)
{
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = m_db ? sqlite3_errmsg(m_db) : "cannot open the database";
        return false;
    }
    // The admin command may write while the server runs.
    sqlite3_busy_timeout(m_db, 5000);
    const char* schema = "CREATE TABLE IF NOT EXISTS accounts ("
                         " name TEXT PRIMARY KEY COLLATE NOCASE,"
                         " friendly_name TEXT NOT NULL,"
                         " email TEXT NOT NULL,"
                         " need_credits TEXT NOT NULL,"
                         " site_layout TEXT NOT NULL,"
                         " salt BLOB NOT NULL,"
                         " iterations INTEGER NOT NULL,"
                         " credential BLOB NOT NULL,"
                         " admitted INTEGER NOT NULL DEFAULT 0,"
                         " created TEXT NOT NULL DEFAULT (datetime('now')))";
    char* msg = nullptr;
    if (sqlite3_exec(m_db, schema, nullptr, nullptr, &msg) != SQLITE_OK) {
        *error = msg ? msg : "cannot create the accounts table";
        sqlite3_free(msg);
        return false;
    }
    return true;
}

std::string Accounts::Md5Hex(const std::string& text)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), d, &len, EVP_md5(), nullptr);
    return HexOf(d, len);
}

std::string Accounts::Create(const NewAccount& a)
{
    if (a.name.empty() || a.name.size() > 64)
        return "Please enter an account name of at most 64 characters";
    if (a.password.empty())
        return "Please enter a password";
    if (a.password != a.confirmation)
        return "The passwords do not match";
    if (a.email.find('@') == std::string::npos)
        return "Please enter a valid e-mail address";

    unsigned char salt[kSaltBytes], hash[kHashBytes];
    if (RAND_bytes(salt, sizeof(salt)) != 1 || !Derive(Md5Hex(a.password), salt, sizeof(salt), kIterations, hash))
        return "The account could not be created";

    std::lock_guard<std::mutex> lock(m_lock);
    Stmt s = Prepare(m_db, "INSERT INTO accounts (name, friendly_name, email, need_credits, site_layout,"
                           " salt, iterations, credential) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    if (!s)
        return "The account could not be created";
    sqlite3_bind_text(s.get(), 1, a.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 2, a.friendlyName.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 3, a.email.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 4, a.needCredits.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 5, a.siteLayout.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(s.get(), 6, salt, sizeof(salt), SQLITE_TRANSIENT);
    sqlite3_bind_int(s.get(), 7, kIterations);
    sqlite3_bind_blob(s.get(), 8, hash, sizeof(hash), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_CONSTRAINT)
        return "This account name is already taken";
    if (rc != SQLITE_DONE)
        return "The account could not be created";
    return std::string();
}

Accounts::Login Accounts::Check(const std::string& name, const std::string& digest)
{
    if (name.empty() || digest.empty())
        return Login::Refused;
    std::vector<unsigned char> salt, stored;
    int iterations = 0;
    bool found = false, admitted = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Stmt s = Prepare(m_db, "SELECT salt, iterations, credential, admitted FROM accounts WHERE name = ?");
        if (!s)
            return Login::Refused;
        sqlite3_bind_text(s.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s.get()) == SQLITE_ROW) {
            found = true;
            const auto* sp = static_cast<const unsigned char*>(sqlite3_column_blob(s.get(), 0));
            salt.assign(sp, sp + sqlite3_column_bytes(s.get(), 0));
            iterations = sqlite3_column_int(s.get(), 1);
            const auto* cp = static_cast<const unsigned char*>(sqlite3_column_blob(s.get(), 2));
            stored.assign(cp, cp + sqlite3_column_bytes(s.get(), 2));
            admitted = sqlite3_column_int(s.get(), 3) != 0;
        }
    }
    if (!found) {
        // An unknown name is hashed like a known one, so the answer time does
        // not tell which accounts exist.
        static const unsigned char dummySalt[kSaltBytes] = {0x5f, 0x1c, 0x9a, 0x33, 0xe0, 0x47, 0xb2, 0x6d,
                                                            0x81, 0x0e, 0xc4, 0x72, 0x29, 0xfd, 0x56, 0xa8};
        salt.assign(dummySalt, dummySalt + kSaltBytes);
        iterations = kIterations;
        stored.assign(kHashBytes, 0);
    }
    unsigned char hash[kHashBytes];
    m_rounds += static_cast<uint64_t>(iterations > 0 ? iterations : 0);
    if (iterations <= 0 || stored.size() != sizeof(hash) ||
        !Derive(Lower(digest), salt.data(), static_cast<int>(salt.size()), iterations, hash) ||
        CRYPTO_memcmp(hash, stored.data(), sizeof(hash)) != 0 || !found)
        return Login::Refused;
    return admitted ? Login::Admitted : Login::Accepted;
}

bool Accounts::SetAdmitted(const std::string& name, bool admitted, std::string* error)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Stmt s = Prepare(m_db, "UPDATE accounts SET admitted = ? WHERE name = ?");
    if (!s) {
        *error = sqlite3_errmsg(m_db);
        return false;
    }
    sqlite3_bind_int(s.get(), 1, admitted ? 1 : 0);
    sqlite3_bind_text(s.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
        *error = sqlite3_errmsg(m_db);
        return false;
    }
    if (sqlite3_changes(m_db) == 0) {
        *error = "no account named " + name;
        return false;
    }
    return true;
}

} // namespace updsrv
