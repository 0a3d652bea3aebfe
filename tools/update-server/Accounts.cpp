/*
 * Stores update-server accounts in a private SQLite file and checks logins against them. Open must
 * come first: it creates the file with owner-only rights and then the table. Create checks the
 * fields, derives a PBKDF2-HMAC-SHA256 hash from the password's MD5 hex and inserts it. Check
 * calls Find and then Verify, which spends the same number of rounds whether the name is known,
 * unknown or holds an older hash. After a good login with an older hash, Verify calls Rehash to
 * store a stronger one. One mutex guards each use of the statements, while hashing runs outside it
 * so slow logins do not queue behind each other.
 */
#include "tools/update-server/Accounts.h"

#include "platform/Hex.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace updsrv {

namespace {

// Each new account gets 16 random salt bytes and a 32-byte SHA-256 output.
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// The salt of the work spent where there is no stored hash to check.
const unsigned char kDummySalt[kSaltBytes] = {0x5f, 0x1c, 0x9a, 0x33, 0xe0, 0x47, 0xb2, 0x6d,
                                              0x81, 0x0e, 0xc4, 0x72, 0x29, 0xfd, 0x56, 0xa8};

// Field caps of a new account, in bytes of UTF-8.
constexpr size_t kMaxPasswordBytes = 256;
// Limits are counted in bytes, so a name of two-byte characters reaches its cap at half as many
// characters.
constexpr size_t kMaxFriendlyNameBytes = 100;
constexpr size_t kMaxEmailBytes = 254;
constexpr size_t kMaxChoiceBytes = 32;

using Stmt = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// Returns an empty Stmt when preparing fails, so callers test it with !s; the deleter finalizes
// the statement on every return path.
Stmt Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        s = nullptr;
    return Stmt(s, sqlite3_finalize);
}

// With its real length: a NUL inside must not end the value early.
void BindText(sqlite3_stmt* s, int column, const std::string& text)
{
    sqlite3_bind_text(s, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Folds ASCII letters only; it is used so that hex digits in either case give the same hash.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Made before SQLite opens it, so the file never exists with wider rights;
// SQLite gives its journal and WAL files the database's mode. An older
// database readable by others is narrowed.
bool PrivateFile(const std::string& path, std::string* error)
{
    // O_NOFOLLOW makes a symlink at the path fail instead of being followed, and the 0600 mode
    // applies only when the file is new.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        *error = path + ": " + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    // A mode of 0644 gives 0644 & 077 = 044, which is not zero, so fchmod narrows it to 0600; a
    // mode of 0600 gives 0 and is left alone.
    const bool ok = S_ISREG(st.st_mode) && ((st.st_mode & 077) == 0 || fchmod(fd, 0600) == 0);
    close(fd);
    if (!ok)
        *error = path + ": not a regular file that can be made private";
    return ok;
}

} // namespace

// The statements are unique_ptrs finalized inside each method, so none are still open here.
Accounts::~Accounts()
{
    if (m_db != nullptr)
        sqlite3_close(m_db);
}

// Both the busy timeout and the schema need m_db, so every other method assumes Open has
// succeeded.
bool Accounts::Open(const std::string& path, std::string* error)
{
    if (!PrivateFile(path, error))
        return false;
    // Without SQLITE_OPEN_CREATE the file must already exist, which PrivateFile has just ensured;
    // FULLMUTEX lets the connection be used from several threads.
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        *error = m_db ? sqlite3_errmsg(m_db) : "cannot open the database";
        return false;
    }
    // The admin command may write while the server runs; a login waits a
    // little for it, not for long.
    sqlite3_busy_timeout(m_db, 2000);
    // One sqlite3_exec runs both statements. COLLATE NOCASE on the primary key makes "Alice" and
    // "alice" the same account, both when creating and when finding.
    const char* schema = "PRAGMA journal_mode = WAL;"
                         "CREATE TABLE IF NOT EXISTS accounts ("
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

// Replaces the 2000 ms set in Open and only acts on a database that Open has already set.
void Accounts::SetBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_db, milliseconds);
}

bool Accounts::IsCleanText(const std::string& text)
{
    // Walks the text one UTF-8 sequence at a time. For example, "é" is C3 A9: len 2, cp = 0x03,
    // then (0x03 << 6) | 0x29 = 0xE9, which passes every check.
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned cp;
        if ((c & 0xe0) == 0xc0)
            len = 2, cp = c & 0x1fu;
        else if ((c & 0xf0) == 0xe0)
            len = 3, cp = c & 0x0fu;
        else if ((c & 0xf8) == 0xf0)
            len = 4, cp = c & 0x07u;
        else
            return false;
        if (i + len > text.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3fu);
        }
        // Indexed by sequence length; entries 0 and 1 are unused because len is always 2 to 4. The
        // overlong C0 80 decodes to 0 < 0x80 and is refused, and C2 85 decodes to 0x85 and is
        // refused as a C1 control.
        static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // Overlong forms, surrogates, beyond Unicode, and the C1 controls.
        if (cp < kMin[len] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff || (cp >= 0x80 && cp <= 0x9f))
            return false;
        i += len;
    }
    return true;
}

// Accepts upper- and lower-case hex digits; Verify lowercases the digest before hashing.
bool Accounts::IsDigest(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

std::string Accounts::Md5Hex(const std::string& text)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), d, &len, EVP_md5(), nullptr);
    return HexOf(d, len);
}

// Refuses a count of zero or less before counting anything; otherwise it adds the rounds to
// m_rounds even if the derivation then fails.
bool Accounts::Derive(const std::string& digest, const unsigned char* salt, size_t saltLen, int iterations,
                      unsigned char* out)
{
    if (iterations <= 0)
        return false;
    m_rounds += static_cast<uint64_t>(iterations);
    return PKCS5_PBKDF2_HMAC(digest.data(), static_cast<int>(digest.size()), salt, static_cast<int>(saltLen),
                             iterations, EVP_sha256(), kHashBytes, out) == 1;
}

// Checks run in order and the first failure's message is returned, with the database untouched;
// needCredits and siteLayout may be empty.
Accounts::Creation Accounts::Create(const NewAccount& a, std::string* message)
{
    auto refuse = [message](const char* why) {
        *message = why;
        return Creation::Refused;
    };
    if (a.name.empty() || a.name.size() > kMaxNameBytes || !IsCleanText(a.name))
        return refuse("Please enter an account name of at most 64 characters");
    if (a.password.empty())
        return refuse("Please enter a password");
    if (a.password.size() > kMaxPasswordBytes || !IsCleanText(a.password))
        return refuse("Please enter a password of at most 256 characters");
    if (a.password != a.confirmation)
        return refuse("The passwords do not match");
    if (a.friendlyName.size() > kMaxFriendlyNameBytes || !IsCleanText(a.friendlyName))
        return refuse("Please enter a friendly name of at most 100 characters");
    if (a.email.size() > kMaxEmailBytes || !IsCleanText(a.email) || a.email.find('@') == std::string::npos)
        return refuse("Please enter a valid e-mail address");
    for (const std::string* choice : {&a.needCredits, &a.siteLayout})
        if (choice->size() > kMaxChoiceBytes || !IsCleanText(*choice))
            return refuse("The account could not be created");

    // Hashed before the name is tried, so a taken name costs the same time.
    const int iterations = m_iterations;
    unsigned char salt[kSaltBytes], hash[kHashBytes];
    // Create hashes Md5Hex of the password while Verify hashes the lowercased client digest, so a
    // login matches only when the two hex forms agree.
    if (RAND_bytes(salt, sizeof(salt)) != 1 || !Derive(Md5Hex(a.password), salt, sizeof(salt), iterations, hash))
        return Creation::Failed;

    // The lock is taken only after the slow derivation, so concurrent sign-ups hash in parallel.
    std::lock_guard<std::mutex> lock(m_lock);
    Stmt s = Prepare(m_db, "INSERT INTO accounts (name, friendly_name, email, need_credits, site_layout,"
                           " salt, iterations, credential) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    if (!s)
        return Creation::Failed;
    BindText(s.get(), 1, a.name);
    BindText(s.get(), 2, a.friendlyName);
    BindText(s.get(), 3, a.email);
    BindText(s.get(), 4, a.needCredits);
    BindText(s.get(), 5, a.siteLayout);
    sqlite3_bind_blob(s.get(), 6, salt, sizeof(salt), SQLITE_TRANSIENT);
    sqlite3_bind_int(s.get(), 7, iterations);
    sqlite3_bind_blob(s.get(), 8, hash, sizeof(hash), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE)
        return Creation::Created;
    // A clash on the NOCASE primary key, including a name that differs only in ASCII case, reports
    // Taken rather than Failed.
    if (sqlite3_extended_errcode(m_db) == SQLITE_CONSTRAINT_PRIMARYKEY)
        return Creation::Taken;
    return Creation::Failed;
}

Accounts::Lookup Accounts::Find(const std::string& name, Stored* account)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Stmt s = Prepare(m_db, "SELECT name, salt, iterations, credential, admitted FROM accounts WHERE name = ?");
    if (!s)
        return Lookup::Failed;
    BindText(s.get(), 1, name);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE)
        return Lookup::Unknown;
    if (rc != SQLITE_ROW)
        return Lookup::Failed;
    // An empty blob gives a null pointer with length 0, which makes an empty vector.
    auto blob = [&s](int column) {
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s.get(), column));
        return std::vector<unsigned char>(p, p + sqlite3_column_bytes(s.get(), column));
    };
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    // The text is copied with its stored length, so it keeps the database's spelling of the name
    // rather than the caller's.
    account->name.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)));
    account->salt = blob(1);
    account->iterations = sqlite3_column_int(s.get(), 2);
    account->credential = blob(3);
    account->admitted = sqlite3_column_int(s.get(), 4) != 0;
    return Lookup::Found;
}

// With a stored count of 100000 and a current count of 600000, this spends 500000 dummy rounds and
// then 100000 real ones, 600000 in all, the same as an unknown name.
Accounts::Login Accounts::Verify(const Stored* account, const std::string& digest)
{
    const int current = m_iterations;
    unsigned char hash[kHashBytes];
    if (account == nullptr) {
        // An unknown name is hashed like a known one, so the answer time does
        // not tell which accounts exist.
        Derive(Lower(digest), kDummySalt, sizeof(kDummySalt), current, hash);
        return Login::Refused;
    }
    // An older hash costs less: the difference is spent too, so neither the
    // time nor the work tells old accounts from others.
    if (account->iterations < current)
        Derive(Lower(digest), kDummySalt, sizeof(kDummySalt), current - account->iterations, hash);
    // The length check comes first, so a short or corrupt credential is refused before any
    // comparison; CRYPTO_memcmp takes the same time wherever the bytes differ.
    if (account->credential.size() != sizeof(hash) ||
        !Derive(Lower(digest), account->salt.data(), account->salt.size(), account->iterations, hash) ||
        CRYPTO_memcmp(hash, account->credential.data(), sizeof(hash)) != 0)
        return Login::Refused;
    // Reached only after the hash has matched, so a wrong password never replaces a stored hash.
    if (account->iterations < current)
        Rehash(*account, digest);
    return account->admitted ? Login::Admitted : Login::Accepted;
}

// Uses a fresh salt and the current count; if the salt or the hash fails, the stored hash stays as
// it is.
void Accounts::Rehash(const Stored& account, const std::string& digest)
{
    const int iterations = m_iterations;
    unsigned char salt[kSaltBytes], hash[kHashBytes];
    if (RAND_bytes(salt, sizeof(salt)) != 1 || !Derive(Lower(digest), salt, sizeof(salt), iterations, hash))
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // Only over the hash just checked: a password changed meanwhile stays.
    Stmt s = Prepare(m_db, "UPDATE accounts SET salt = ?, iterations = ?, credential = ? WHERE name = ? AND credential = ?");
    if (!s)
        return;
    sqlite3_bind_blob(s.get(), 1, salt, sizeof(salt), SQLITE_TRANSIENT);
    sqlite3_bind_int(s.get(), 2, iterations);
    sqlite3_bind_blob(s.get(), 3, hash, sizeof(hash), SQLITE_TRANSIENT);
    BindText(s.get(), 4, account.name);
    sqlite3_bind_blob(s.get(), 5, account.credential.data(), static_cast<int>(account.credential.size()),
                      SQLITE_TRANSIENT);
    sqlite3_step(s.get()); // a busy database keeps the old hash until the next login
}

// A database failure returns Failed without any hashing, while Unknown still goes through Verify's
// dummy work.
Accounts::Login Accounts::Check(const std::string& name, const std::string& digest)
{
    Stored account;
    switch (Find(name, &account)) {
    case Lookup::Failed: return Login::Failed;
    case Lookup::Unknown: return Verify(nullptr, digest);
    case Lookup::Found: break;
    }
    return Verify(&account, digest);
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
    BindText(s.get(), 2, name);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
        *error = sqlite3_errmsg(m_db);
        return false;
    }
    // An UPDATE that matches no row still ends with SQLITE_DONE, so only the change count shows
    // that there is no such name.
    if (sqlite3_changes(m_db) == 0) {
        *error = "no account named " + name;
        return false;
    }
    return true;
}

} // namespace updsrv
