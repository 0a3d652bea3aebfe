#pragma once
// A small disk cache of what the sources read (file lists, search answers),
// shared by every plug-in and every running program through one folder.
//
// Each entry is one file named by a hash of its key; the key itself is kept
// inside and compared on read, so a hash collision is a miss. An entry is
// written to a temporary file in the folder and renamed over, so a reader
// sees the old entry or the new one, never half of one; no lock is held
// between calls, so a crashed program leaves nothing held. A damaged entry is
// a miss and is removed. A folder that cannot be made or written turns the
// cache into a no-op: lookups miss, stores do nothing.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sources {

// How long an entry answers without asking the server again.
constexpr std::chrono::hours kFileListMaxAge{24 * 7};
constexpr std::chrono::hours kSearchAnswerMaxAge{24};
constexpr std::uint64_t kDefaultCacheBytes = 100ull * 1024 * 1024;

struct CachedEntry {
    std::string body;
    // The validators the server gave, empty when it gave none.
    std::string etag;
    std::string lastModified;
    std::chrono::system_clock::time_point stored{};
};

enum class CacheState {
    Miss,
    Fresh,   // younger than the maximum age: use it as it is
    Stale,   // older: revalidate with its validators (a 304 means Refresh)
};

struct CacheLookup {
    CacheState state = CacheState::Miss;
    CachedEntry entry;   // empty on a miss
};

class SourceCache
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // folder: where the entries live, made if missing; empty means
    // DefaultFolder(). maxBytes bounds the entries' total size. clock gives
    // "now" (the system clock when empty).
    explicit SourceCache(std::string folder = {}, std::uint64_t maxBytes = kDefaultCacheBytes, Clock clock = {});

    // ${XDG_CACHE_HOME:-~/.cache}/sleevefind (XDG_CACHE_HOME only when
    // absolute, as the XDG rules say); empty when neither it nor HOME is set.
    static std::string DefaultFolder();

    // False when the folder could not be made or written: every call is then
    // a no-op.
    bool Usable() const { return m_usable; }
    const std::string& Folder() const { return m_folder; }

    // The entry of key: Fresh when stored less than maxAge ago, Stale when
    // older (or stored "in the future", after the clock went back), Miss when
    // absent, damaged (then removed) or another key's.
    CacheLookup Lookup(const std::string& key, std::chrono::seconds maxAge) const;

    // Stores body with the server's validators, stamped now, replacing any
    // entry of key. Older entries go first when the total would exceed the
    // bound; a body that alone exceeds it is not stored. False when nothing
    // was stored.
    bool Store(const std::string& key, const std::string& body, const std::string& etag,
               const std::string& lastModified) const;

    // After a 304: the entry stays, stamped now; a validator the 304 carried
    // (not empty) replaces the stored one. False when there is no entry.
    bool Refresh(const std::string& key, const std::string& etag = {}, const std::string& lastModified = {}) const;

    void Remove(const std::string& key) const;

    // Which entry file key has now, from the file's metadata alone (nothing
    // is read): a caller that keeps what it made of an entry tells by this
    // whether the entry is still the one. Every store makes a new file.
    struct Stamp {
        std::chrono::system_clock::time_point stored{};
        std::uint64_t file = 0;   // the file's inode
        std::uint64_t size = 0;
        bool operator==(const Stamp& o) const { return stored == o.stored && file == o.file && size == o.size; }
    };
    // False when there is no entry file.
    bool StampOf(const std::string& key, Stamp* stamp) const;
    // Whether something stored at stored is younger than maxAge now (not
    // when stored "in the future", after the clock went back).
    bool IsFresh(std::chrono::system_clock::time_point stored, std::chrono::seconds maxAge) const;

    // A new file name in the folder for a file on its way in (one left
    // behind by a program that stopped goes after an hour); empty when the
    // cache is not usable.
    std::string TempPath() const;

    // The entry's file name inside the folder: the key's hash in hex, so no
    // key can name a path.
    static std::string FileNameFor(const std::string& key);

private:
    std::chrono::system_clock::time_point Now() const;
    std::string PathFor(const std::string& key) const;
    // The whole, undamaged entry of key; a damaged one is removed.
    bool Read(const std::string& key, CachedEntry* entry) const;
    bool Write(const std::string& key, const CachedEntry& entry) const;
    // Removes the oldest entries, never keep, until the total fits the bound.
    void MakeRoom(const std::string& keep) const;

    std::string m_folder;
    std::uint64_t m_maxBytes;
    Clock m_clock;
    bool m_usable = false;
    mutable std::atomic<unsigned> m_tempCounter{0};
};

// The cache in the default folder with the default bound, shared by the
// whole plug-in; a new one when the folder the environment names changed.
std::shared_ptr<SourceCache> TheSourceCache();

// The bytes of an entry file (exposed for tests and the fuzz target).
std::string EncodeCacheEntry(const std::string& key, const CachedEntry& entry);
// False when bytes are not one whole, undamaged entry.
bool DecodeCacheEntry(const std::string& bytes, std::string* key, CachedEntry* entry);

} // namespace sources
