/*
 * Keeps service answers as one file per key in a cache folder, together with their ETag and
 * Last-Modified validators and the time they were stored. EncodeCacheEntry and DecodeCacheEntry
 * define the file format. Read opens and checks a file, and Lookup adds a fresh or stale verdict.
 * Store and Refresh build an entry and hand it to Write, which fills a temporary file, renames it
 * over the entry, and then calls MakeRoom to trim the folder toward m_maxBytes, oldest first.
 * Several processes may share the folder, so each step tolerates files vanishing or being replaced
 * under it.
 */
#include "plugins/common/SourceCache.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace sources {

namespace {

// Entry file: magic, stored time (ms since the epoch), the lengths of key,
// ETag, Last-Modified and body, those four texts, and a checksum of all that
// comes before it. Integers are little-endian.
constexpr char kMagic[8] = {'S', 'F', 'C', 'A', 'C', 'H', 'E', '1'};
// Magic 8, time 8, three text lengths of 4 each, body length 8: 36 bytes before the texts.
constexpr std::size_t kHeaderBytes = 8 + 8 + 4 + 4 + 4 + 8;
constexpr std::size_t kChecksumBytes = 8;
// These bounds are checked both by Store before writing and by Decode on reading: 65536 bytes of
// key and 8192 for each validator.
constexpr std::uint64_t kMaxKeyBytes = 1u << 16;
constexpr std::uint64_t kMaxValidatorBytes = 1u << 13;
// Stored times run from the epoch to the end of year 9999.
constexpr std::uint64_t kLatestMillis = 253402300799999ull;
constexpr const char* kEntrySuffix = ".entry";
// Temporary names start with a dot and never match IsEntryName, so a half-written file is never
// read as an entry.
constexpr const char* kTempPrefix = ".tmp-";
// A temporary file this old was left by a program that stopped mid-write.
constexpr time_t kAbandonedTempSeconds = 3600;

// The 64-bit FNV-1a hash. It names entry files and checks their contents; since different keys can
// share a hash, Read also compares the stored key.
std::uint64_t Fnv1a(const char* data, std::size_t size, std::uint64_t hash = 0xcbf29ce484222325ull)
{
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Little-endian, lowest byte first: 0x0102 in 4 bytes gives 02 01 00 00.
void PutInt(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The caller must ensure that at + bytes lies within in; Decode checks the size before each read.
std::uint64_t GetInt(const std::string& in, std::size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

bool EndsWith(const std::string& s, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Exactly 16 lowercase hex digits followed by .entry, the form FileNameFor makes. MakeRoom leaves
// any other file alone.
bool IsEntryName(const std::string& name)
{
    const std::size_t hexDigits = 16;
    if (name.size() != hexDigits + std::strlen(kEntrySuffix) || !EndsWith(name, kEntrySuffix))
        return false;
    return std::all_of(name.begin(), name.begin() + hexDigits,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Missing parents are created first, by recursing on the part before the last slash; a slash at 0
// stops at the root. An existing path that is not a folder fails.
bool MakeFolders(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    // EEXIST counts as success because another process may create the folder between the stat and
    // the mkdir.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// write may store fewer bytes than asked, so the loop repeats until all are written. It retries on
// EINTR and fails on any other error or a zero-byte write.
bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t ToMillis(std::chrono::system_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace

std::string EncodeCacheEntry(const std::string& key, const CachedEntry& entry)
{
    std::string out;
    out.reserve(kHeaderBytes + key.size() + entry.etag.size() + entry.lastModified.size() + entry.body.size() +
                kChecksumBytes);
    out.append(kMagic, sizeof kMagic);
    // A time before the epoch is negative and casts to a huge unsigned value, which Decode refuses
    // as past kLatestMillis.
    PutInt(out, static_cast<std::uint64_t>(ToMillis(entry.stored)), 8);
    PutInt(out, key.size(), 4);
    PutInt(out, entry.etag.size(), 4);
    PutInt(out, entry.lastModified.size(), 4);
    PutInt(out, entry.body.size(), 8);
    out += key;
    out += entry.etag;
    out += entry.lastModified;
    out += entry.body;
    // The checksum covers everything appended so far, the magic included.
    PutInt(out, Fnv1a(out.data(), out.size()), 8);
    return out;
}

bool DecodeCacheEntry(const std::string& bytes, std::string* key, CachedEntry* entry)
{
    // The size and magic are checked before any length is read, so the fixed-offset GetInt calls
    // stay within bytes.
    if (bytes.size() < kHeaderBytes + kChecksumBytes || bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0)
        return false;
    const std::uint64_t stored = GetInt(bytes, 8, 8);
    const std::uint64_t keyBytes = GetInt(bytes, 16, 4);
    const std::uint64_t etagBytes = GetInt(bytes, 20, 4);
    const std::uint64_t modifiedBytes = GetInt(bytes, 24, 4);
    const std::uint64_t bodyBytes = GetInt(bytes, 28, 8);
    // A damaged file claiming, say, a 4 GiB key is refused here before anything is copied.
    if (stored > kLatestMillis || keyBytes > kMaxKeyBytes || etagBytes > kMaxValidatorBytes ||
        modifiedBytes > kMaxValidatorBytes)
        return false;
    // The fixed parts first, so that a huge body length cannot overflow the sum.
    const std::uint64_t fixed = kHeaderBytes + keyBytes + etagBytes + modifiedBytes + kChecksumBytes;
    // The body length must equal exactly what remains. For example, a 100-byte file with 36 header
    // bytes, 10 bytes of texts and 8 checksum bytes needs a 46-byte body.
    if (bytes.size() < fixed || bodyBytes != bytes.size() - fixed)
        return false;
    const std::size_t payloadEnd = bytes.size() - kChecksumBytes;
    if (GetInt(bytes, payloadEnd, 8) != Fnv1a(bytes.data(), payloadEnd))
        return false;
    std::size_t at = kHeaderBytes;
    key->assign(bytes, at, keyBytes);
    at += keyBytes;
    entry->etag.assign(bytes, at, etagBytes);
    at += etagBytes;
    entry->lastModified.assign(bytes, at, modifiedBytes);
    at += modifiedBytes;
    entry->body.assign(bytes, at, bodyBytes);
    const std::chrono::milliseconds sinceEpoch(static_cast<std::int64_t>(stored));
    entry->stored = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
    return true;
}

SourceCache::SourceCache(std::string folder, std::uint64_t maxBytes, Clock clock)
    : m_folder(folder.empty() ? DefaultFolder() : std::move(folder)), m_maxBytes(maxBytes), m_clock(std::move(clock))
{
    // Trailing slashes are dropped so that PathFor adds exactly one; a lone "/" is kept.
    while (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
    // An unusable cache (no folder, or one that is not writable and searchable) makes every later
    // call a miss or a failed store rather than an error.
    m_usable = !m_folder.empty() && MakeFolders(m_folder) && access(m_folder.c_str(), W_OK | X_OK) == 0;
}

std::string SourceCache::DefaultFolder()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // XDG_CACHE_HOME counts only when it is an absolute path, as the XDG base directory rules
    // require. Otherwise ~/.cache is used, and with neither variable the result is empty, so the
    // cache is unusable.
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/sleevefind";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::string(home) + "/.cache/sleevefind";
    return {};
}

std::string SourceCache::FileNameFor(const std::string& key)
{
    char hex[17];
    // The name depends only on the key's hash, so two colliding keys share one file and overwrite
    // each other.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(key.data(), key.size())));
    return std::string(hex) + kEntrySuffix;
}

std::chrono::system_clock::time_point SourceCache::Now() const
{
    // An injected clock decides the time; without one, the system clock does.
    return m_clock ? m_clock() : std::chrono::system_clock::now();
}

std::string SourceCache::PathFor(const std::string& key) const
{
    return m_folder + "/" + FileNameFor(key);
}

bool SourceCache::Read(const std::string& key, CachedEntry* entry) const
{
    if (!m_usable)
        return false;
    const std::string path = PathFor(key);
    // O_NOFOLLOW refuses a symlink in place of the entry, and O_CLOEXEC keeps the descriptor out
    // of child processes.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    std::string bytes;
    bool whole = false;
    // The largest size a valid entry could have. A larger file is never read into memory and is
    // handled as damaged.
    const std::uint64_t largest =
        kHeaderBytes + kMaxKeyBytes + 2 * kMaxValidatorBytes + m_maxBytes + kChecksumBytes;
    // fstat works on the open descriptor, so the size and inode belong to the file actually read.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && std::uint64_t(opened.st_size) <= largest) {
        bytes.resize(static_cast<std::size_t>(opened.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = read(fd, &bytes[done], bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A file that shrank after fstat ends the loop early and leaves whole false.
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        whole = done == bytes.size();
    }
    close(fd);
    std::string storedKey;
    if (!whole || !DecodeCacheEntry(bytes, &storedKey, entry)) {
        // Remove it only if it is still the file read: another program may
        // have renamed a good entry over it meanwhile.
        struct stat now;
        // lstat compares the path itself, not a link's target, with the inode that was read.
        if (lstat(path.c_str(), &now) == 0 && now.st_ino == opened.st_ino && now.st_dev == opened.st_dev)
            unlink(path.c_str());
        return false;
    }
    return storedKey == key;   // else another key with the same hash
}

CacheLookup SourceCache::Lookup(const std::string& key, std::chrono::seconds maxAge) const
{
    CacheLookup result;
    CachedEntry entry;
    // A miss returns the default result untouched. A hit carries its entry whether it is Fresh or
    // Stale, so a caller can revalidate a stale one with its validators.
    if (!Read(key, &entry))
        return result;
    result.state = IsFresh(entry.stored, maxAge) ? CacheState::Fresh : CacheState::Stale;
    result.entry = std::move(entry);
    return result;
}

bool SourceCache::IsFresh(std::chrono::system_clock::time_point stored, std::chrono::seconds maxAge) const
{
    // An entry stored in the future (the clock set back) is never fresh. The age is truncated to
    // whole seconds, so with maxAge 60 an entry 59.9 s old is fresh and one 60 s old is not.
    const auto age = Now() - stored;
    return age >= std::chrono::system_clock::duration::zero() &&
           std::chrono::duration_cast<std::chrono::seconds>(age) < maxAge;
}

bool SourceCache::StampOf(const std::string& key, Stamp* stamp) const
{
    struct stat st;
    // This looks only at the entry file's metadata, without reading or checking its contents.
    if (!m_usable || stat(PathFor(key).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The file's time is the entry's (Write sets it); two stores in one
    // millisecond still differ in their file.
    stamp->stored = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    stamp->file = static_cast<std::uint64_t>(st.st_ino);
    stamp->size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool SourceCache::Store(const std::string& key, const std::string& body, const std::string& etag,
                        const std::string& lastModified) const
{
    if (!m_usable)
        return false;
    // An oversized key or validator cannot be stored. The old entry is removed so that it is not
    // served in place of the newer answer.
    if (key.size() > kMaxKeyBytes || etag.size() > kMaxValidatorBytes || lastModified.size() > kMaxValidatorBytes) {
        Remove(key);
        return false;
    }
    CachedEntry entry;
    entry.body = body;
    entry.etag = etag;
    entry.lastModified = lastModified;
    entry.stored = Now();
    return Write(key, entry);
}

bool SourceCache::Refresh(const std::string& key, const std::string& etag, const std::string& lastModified) const
{
    CachedEntry entry;
    // The stored body is kept. Only non-empty validators within bounds replace the old ones, and
    // the time restarts at now; a miss stores nothing.
    if (!Read(key, &entry))
        return false;
    if (!etag.empty() && etag.size() <= kMaxValidatorBytes)
        entry.etag = etag;
    if (!lastModified.empty() && lastModified.size() <= kMaxValidatorBytes)
        entry.lastModified = lastModified;
    entry.stored = Now();
    return Write(key, entry);
}

void SourceCache::Remove(const std::string& key) const
{
    if (m_usable)
        unlink(PathFor(key).c_str());
}

std::string SourceCache::TempPath() const
{
    if (!m_usable)
        return {};
    char unique[64];
    // The process id, a per-instance atomic counter and the steady clock keep names apart across
    // processes and across threads of one process.
    std::snprintf(unique, sizeof unique, "%ld-%u-%llx", static_cast<long>(getpid()), m_tempCounter.fetch_add(1),
                  static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return m_folder + "/" + kTempPrefix + unique;
}

bool SourceCache::Write(const std::string& key, const CachedEntry& entry) const
{
    const std::string bytes = EncodeCacheEntry(key, entry);
    if (bytes.size() > m_maxBytes) {
        // What is stored would be older than what the server now says.
        Remove(key);
        return false;
    }
    const std::string temp = TempPath();
    // O_EXCL makes a name clash fail rather than write into another writer's file.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The file's time is the entry's, so that the oldest entries go first
    // by a stat alone. No fsync: an entry lost or cut short by a crash of the
    // machine reads as damaged, which is a miss.
    const std::int64_t ms = ToMillis(entry.stored);
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(ms / 1000);
    times[0].tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    // C++ % keeps the sign of ms. For example, ms = -1 gives 0 s and -1000000 ns, which is
    // normalised to -1 s and 999000000 ns.
    if (times[0].tv_nsec < 0) {
        times[0].tv_sec -= 1;
        times[0].tv_nsec += 1000000000;
    }
    // Access and modification times are set alike.
    times[1] = times[0];
    // Each step runs even after an earlier one fails, so the descriptor is always closed; ok
    // collects all the results.
    bool ok = WriteAll(fd, bytes);
    ok = futimens(fd, times) == 0 && ok;
    ok = close(fd) == 0 && ok;
    const std::string name = FileNameFor(key);
    // rename replaces the entry atomically, so a reader sees either the old file or the whole new
    // one.
    ok = ok && rename(temp.c_str(), (m_folder + "/" + name).c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Room is made after the rename: of programs storing at once, the last
    // one to count then sees every entry, so the bound holds once they are
    // done (while they store, it may be passed by their entries).
    MakeRoom(name);
    return true;
}

void SourceCache::MakeRoom(const std::string& keep) const
{
    struct Found {
        std::string name;
        std::uint64_t size;
        struct timespec time;
    };
    // If the folder cannot be opened, trimming is skipped and the entry just written stays.
    DIR* dir = opendir(m_folder.c_str());
    if (!dir)
        return;
    const int dirFd = dirfd(dir);
    std::vector<Found> entries;
    std::uint64_t total = 0;
    const time_t now = time(nullptr);
    while (const dirent* found = readdir(dir)) {
        const std::string name = found->d_name;
        const bool entry = IsEntryName(name);
        // Any name with the temporary prefix is a candidate for the abandoned-file check below.
        const bool temp = name.compare(0, std::strlen(kTempPrefix), kTempPrefix) == 0;
        if (!entry && !temp)
            continue;
        struct stat st;
        // Another program may remove or replace files at any moment: one
        // gone is simply not counted.
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (temp) {
            // The status-change time is the real one even after futimens.
            if (now - st.st_ctim.tv_sec > kAbandonedTempSeconds)
                unlinkat(dirFd, name.c_str(), 0);
            continue;
        }
        // The kept entry counts toward the total but is never removed, so the newest write
        // survives even when it alone passes the bound.
        total += static_cast<std::uint64_t>(st.st_size);
        if (name != keep)
            entries.push_back({name, static_cast<std::uint64_t>(st.st_size), st.st_mtim});
    }
    if (total > m_maxBytes) {
        // Oldest modification time first, with the name breaking ties so that every process orders
        // the same files the same way.
        std::sort(entries.begin(), entries.end(), [](const Found& a, const Found& b) {
            if (a.time.tv_sec != b.time.tv_sec)
                return a.time.tv_sec < b.time.tv_sec;
            if (a.time.tv_nsec != b.time.tv_nsec)
                return a.time.tv_nsec < b.time.tv_nsec;
            return a.name < b.name;
        });
        for (const Found& oldest : entries) {
            if (total <= m_maxBytes)
                break;
            unlinkat(dirFd, oldest.name.c_str(), 0);   // gone already is as good
            // For example, with a bound of 100, a total of 130, and oldest entries of 20 and 15
            // bytes, both go and the total ends at 95.
            total -= oldest.size;
        }
    }
    closedir(dir);
}

std::shared_ptr<SourceCache> TheSourceCache()
{
    static std::mutex lock;
    static std::shared_ptr<SourceCache> cache;
    // The folder follows the environment, which a program sets before its
    // searches (and a test for each case).
    const std::string folder = SourceCache::DefaultFolder();
    std::lock_guard<std::mutex> hold(lock);
    // A new instance is made whenever the default folder changes. Callers holding the old one keep
    // it alive through their shared_ptr.
    if (!cache || cache->Folder() != folder)
        cache = std::make_shared<SourceCache>(folder);
    return cache;
}

} // namespace sources
