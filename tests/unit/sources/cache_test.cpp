// The disk cache of what the sources read: lookups by age, revalidation data,
// the size bound, damaged entries, key texts that look like paths, an
// unusable folder, and two programs (or threads) using one folder at once.

#include "plugins/common/SourceCache.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono;
using sources::CacheState;
using sources::SourceCache;
namespace fs = std::filesystem;

namespace {

// Tests the disk cache of source answers through a CacheFolder fixture whose clock is a plain
// field the tests move, so entry ages are exact without any waiting. Tests store entries, look
// them up against a maximum age to get Fresh, Stale or Miss, refresh them as a 304 would, and
// check that the size bound evicts by stored time. Damaged entries are made by editing the bytes
// the cache itself wrote, following the header layout given in that test. The concurrency tests
// run Hammer from forked processes or threads over one folder, then check the folder stays under
// the bound with no temporary files. kStart is the fixed time every fixture clock begins at.
const system_clock::time_point kStart = system_clock::time_point(seconds(1767225600));   // 2026-01-01

// A cache in a fresh folder whose clock the test moves.
struct CacheFolder {
    // The clock lambda captures this and reads now on each call, so moving f.now ages every stored
    // entry at once; the default bound is the cache's own default.
    explicit CacheFolder(std::uint64_t maxBytes = sources::kDefaultCacheBytes)
        : folder(temp.Path().ToStdString() + "cache"), cache(folder, maxBytes, [this] { return now; })
    {
    }
    // Builds the same path the cache uses for a key, so tests can read, overwrite or delete the
    // entry file directly.
    std::string FileOf(const std::string& key) const { return folder + "/" + SourceCache::FileNameFor(key); }
    // Every file in the folder counts, temporary or entry, so the count also shows what eviction
    // or a failed store left behind.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& f : fs::directory_iterator(folder))
            names.insert(f.path().filename().string());
        return names;
    }
    // Sums sizes on disk, which the tests compare with the bound given to the constructor.
    std::uint64_t TotalBytes() const
    {
        std::uint64_t total = 0;
        for (const auto& f : fs::directory_iterator(folder))
            total += fs::file_size(f.path());
        return total;
    }

    TempDir temp;
    std::string folder;
    system_clock::time_point now = kStart;
    // Declared last, so temp, folder and now are already set when its constructor runs and first
    // calls the clock.
    SourceCache cache;
};

// A missing file gives an empty string, because the failed stream yields an empty iterator range.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates, so a damaged or foreign entry fully replaces what the cache wrote.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(SourceCache, StoresAndLooksUpBodiesWithTheirValidators)
{
    CacheFolder f;
    ASSERT_TRUE(f.cache.Usable());
    // The explicit length keeps the embedded NUL bytes, checking that bodies are stored byte for
    // byte and not as C strings.
    const std::string binary("PNG\0\x89 bytes\r\n", 14);
    ASSERT_TRUE(
        f.cache.Store("http://a.example/list/", "<html>list</html>", "\"v1\"", "Tue, 01 Apr 2025 10:00:00 GMT"));
    ASSERT_TRUE(f.cache.Store("http://a.example/x.png", binary, "", ""));

    auto list = f.cache.Lookup("http://a.example/list/", hours(1));
    EXPECT_EQ(list.state, CacheState::Fresh);
    EXPECT_EQ(list.entry.body, "<html>list</html>");
    EXPECT_EQ(list.entry.etag, "\"v1\"");
    EXPECT_EQ(list.entry.lastModified, "Tue, 01 Apr 2025 10:00:00 GMT");
    // stored is the fixture clock at Store time, not the real time.
    EXPECT_EQ(list.entry.stored, kStart);
    auto png = f.cache.Lookup("http://a.example/x.png", hours(1));
    EXPECT_EQ(png.state, CacheState::Fresh);
    EXPECT_EQ(png.entry.body, binary);
    EXPECT_EQ(png.entry.etag, "");
    EXPECT_EQ(f.cache.Lookup("http://a.example/other", hours(1)).state, CacheState::Miss);

    // A store replaces the entry of its key, validators included.
    ASSERT_TRUE(f.cache.Store("http://a.example/list/", "<html>new</html>", "", ""));
    list = f.cache.Lookup("http://a.example/list/", hours(1));
    EXPECT_EQ(list.entry.body, "<html>new</html>");
    EXPECT_EQ(list.entry.etag, "");
    EXPECT_EQ(list.entry.lastModified, "");

    // Remove drops only its own key; the PNG entry stays Fresh.
    f.cache.Remove("http://a.example/list/");
    EXPECT_EQ(f.cache.Lookup("http://a.example/list/", hours(1)).state, CacheState::Miss);
    EXPECT_EQ(f.cache.Lookup("http://a.example/x.png", hours(1)).state, CacheState::Fresh);
}

TEST(SourceCache, FreshUntilTheMaximumAgeThenStale)
{
    struct Case {
        const char* what;
        system_clock::duration age;
        seconds maxAge;
        CacheState expected;
    };
    // One second short of a day is Fresh and exactly a day is Stale, so an age equal to the
    // maximum already counts as stale; lists stay fresh past six days but not eight; a negative
    // age, from a clock set back, is Stale and not Fresh.
    const Case cases[] = {
        {"just stored", seconds(0), sources::kSearchAnswerMaxAge, CacheState::Fresh},
        {"a second short of a day", hours(24) - seconds(1), sources::kSearchAnswerMaxAge, CacheState::Fresh},
        {"a day old answer", hours(24), sources::kSearchAnswerMaxAge, CacheState::Stale},
        {"six days old list", hours(24 * 6), sources::kFileListMaxAge, CacheState::Fresh},
        {"eight days old list", hours(24 * 8), sources::kFileListMaxAge, CacheState::Stale},
        {"stored after the clock went back", -hours(1), sources::kSearchAnswerMaxAge, CacheState::Stale},
    };
    for (const Case& c : cases) {
        CacheFolder f;
        ASSERT_TRUE(f.cache.Store("key", "body", "\"e\"", "lm"));
        // The clock moves only after the store, so the entry's stored time stays kStart and its
        // age is exactly c.age.
        f.now += c.age;
        const auto found = f.cache.Lookup("key", c.maxAge);
        EXPECT_EQ(found.state, c.expected) << c.what;
        // A stale entry still brings its body and validators for revalidation.
        EXPECT_EQ(found.entry.body, "body") << c.what;
        EXPECT_EQ(found.entry.etag, "\"e\"") << c.what;
        EXPECT_EQ(found.entry.lastModified, "lm") << c.what;
    }
}

TEST(SourceCache, NotModifiedKeepsTheEntryAndRenewsItsTime)
{
    CacheFolder f;
    ASSERT_TRUE(f.cache.Store("list", "names", "\"e1\"", "Mon, 01 Jan 2024 00:00:00 GMT"));
    f.now += hours(24 * 8);
    ASSERT_EQ(f.cache.Lookup("list", sources::kFileListMaxAge).state, CacheState::Stale);

    // Refresh without validators keeps both stored ones and sets stored to the current clock, so
    // the stale list turns Fresh.
    ASSERT_TRUE(f.cache.Refresh("list"));
    auto found = f.cache.Lookup("list", sources::kFileListMaxAge);
    EXPECT_EQ(found.state, CacheState::Fresh);
    EXPECT_EQ(found.entry.body, "names");
    EXPECT_EQ(found.entry.etag, "\"e1\"");
    EXPECT_EQ(found.entry.lastModified, "Mon, 01 Jan 2024 00:00:00 GMT");
    EXPECT_EQ(found.entry.stored, f.now);

    // A validator the 304 carries replaces the stored one; an absent one does not.
    f.now += hours(24 * 8);
    // An empty Last-Modified counts as absent and leaves the stored one in place.
    ASSERT_TRUE(f.cache.Refresh("list", "\"e2\"", ""));
    found = f.cache.Lookup("list", sources::kFileListMaxAge);
    EXPECT_EQ(found.state, CacheState::Fresh);
    EXPECT_EQ(found.entry.etag, "\"e2\"");
    EXPECT_EQ(found.entry.lastModified, "Mon, 01 Jan 2024 00:00:00 GMT");

    // Refresh on an unknown key fails and creates no entry.
    EXPECT_FALSE(f.cache.Refresh("never stored"));
    EXPECT_EQ(f.cache.Lookup("never stored", hours(1)).state, CacheState::Miss);
}

TEST(SourceCache, SizeBoundRemovesTheOldestEntriesFirst)
{
    const std::string body(1000, 'x');
    sources::CachedEntry probe;
    probe.body = body;
    // k1 to k4 have equal key lengths and no validators, so every entry in the first part has this
    // size, and a bound of 3 * entryBytes + 10 holds exactly three.
    const std::uint64_t entryBytes = sources::EncodeCacheEntry("k1", probe).size();
    CacheFolder f(3 * entryBytes + 10);

    // Stores one minute apart make k1 the oldest, then k2, then k3.
    for (const char* key : {"k1", "k2", "k3"}) {
        ASSERT_TRUE(f.cache.Store(key, body, "", ""));
        f.now += minutes(1);
    }
    // A 304 makes k1 the youngest, so k2 is now the oldest.
    ASSERT_TRUE(f.cache.Refresh("k1"));
    f.now += minutes(1);
    // A fourth entry does not fit, so the oldest by stored time goes, which after the refresh is
    // k2.
    ASSERT_TRUE(f.cache.Store("k4", body, "", ""));
    EXPECT_EQ(f.cache.Lookup("k2", hours(1)).state, CacheState::Miss);
    for (const char* key : {"k1", "k3", "k4"})
        EXPECT_EQ(f.cache.Lookup(key, hours(1)).state, CacheState::Fresh) << key;

    // Replacing an entry frees its own room first: nothing else goes.
    f.now += minutes(1);
    // The five-byte ETag makes k3 five bytes bigger; the ten spare bytes of the bound absorb that
    // once k3's old entry is freed.
    ASSERT_TRUE(f.cache.Store("k3", body, "\"new\"", ""));
    for (const char* key : {"k1", "k3", "k4"})
        EXPECT_EQ(f.cache.Lookup(key, hours(1)).state, CacheState::Fresh) << key;

    // A larger entry pushes out the two oldest.
    f.now += minutes(1);
    // This entry needs more than one slot, so the two oldest go: k1 (refreshed earlier) and k4,
    // while k3, restored last, stays.
    ASSERT_TRUE(f.cache.Store("big", std::string(2 * entryBytes - 100, 'b'), "", ""));
    EXPECT_EQ(f.cache.Lookup("k1", hours(1)).state, CacheState::Miss);
    EXPECT_EQ(f.cache.Lookup("k4", hours(1)).state, CacheState::Miss);
    EXPECT_EQ(f.cache.Lookup("k3", hours(1)).state, CacheState::Fresh);
    EXPECT_LE(f.TotalBytes(), 3 * entryBytes + 10);

    // A body bigger than the whole bound is not stored, and the outdated
    // entry of its key goes; the others stay.
    EXPECT_FALSE(f.cache.Store("k3", std::string(4 * entryBytes, 'y'), "", ""));
    EXPECT_EQ(f.cache.Lookup("k3", hours(1)).state, CacheState::Miss);
    EXPECT_EQ(f.cache.Lookup("big", hours(1)).state, CacheState::Fresh);
    // Only big's file remains, which also shows the refused store left no temporary file.
    EXPECT_EQ(f.Names().size(), 1u);
}

TEST(SourceCache, DamagedEntryIsAMissAndIsRemoved)
{
    // Writes value little-endian into bytes bytes from offset at; key length sits at 16 after the
    // 8-byte magic and time, body length at 28 after the three 4-byte lengths.
    auto setLength = [](std::string& b, std::size_t at, int bytes, std::uint64_t value) {
        for (int i = 0; i < bytes; ++i)
            b[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // Header: magic (8), time (8), key, ETag and Last-Modified lengths (4
    // each), body length (8); then the texts and an 8-byte checksum.
    const Case cases[] = {
        {"empty file", [](std::string& b) { b.clear(); }},
        {"cut inside the header", [](std::string& b) { b.resize(20); }},
        {"last byte missing", [](std::string& b) { b.pop_back(); }},
        {"cut to half", [](std::string& b) { b.resize(b.size() / 2); }},
        {"a byte too many", [](std::string& b) { b.push_back('!'); }},
        {"wrong magic", [](std::string& b) { b[0] = 'X'; }},
        {"body length one more", [&](std::string& b) { setLength(b, 28, 8, 5001); }},
        {"body length huge", [&](std::string& b) { setLength(b, 28, 8, ~0ull - 10); }},
        {"key length beyond the file", [&](std::string& b) { setLength(b, 16, 4, 0xfffffff0u); }},
        {"one body byte changed", [](std::string& b) { b[b.size() - 100] ^= 0x20; }},
        {"checksum changed", [](std::string& b) { b.back() ^= 1; }},
    };
    for (const Case& c : cases) {
        CacheFolder f;
        // A 5000-byte body puts size - 100 well inside the body, before the 8-byte checksum, and
        // makes 5001 exactly one more than the real length.
        ASSERT_TRUE(f.cache.Store("key", std::string(5000, 'z'), "\"e\"", "lm"));
        std::string bytes = ReadFile(f.FileOf("key"));
        c.damage(bytes);
        WriteFile(f.FileOf("key"), bytes);
        // A damaged entry is a miss and its file is deleted by the lookup; afterwards Refresh
        // fails and a fresh Store of the same key works again.
        EXPECT_EQ(f.cache.Lookup("key", hours(1)).state, CacheState::Miss) << c.what;
        EXPECT_FALSE(fs::exists(f.FileOf("key"))) << c.what;
        EXPECT_FALSE(f.cache.Refresh("key")) << c.what;
        EXPECT_TRUE(f.cache.Store("key", "again", "", "")) << c.what;
        EXPECT_EQ(f.cache.Lookup("key", hours(1)).entry.body, "again") << c.what;
    }
}

TEST(SourceCache, AnotherKeysEntryUnderTheSameNameIsAMiss)
{
    // What a hash collision leaves: the file of "a" holds the entry of "b".
    CacheFolder f;
    sources::CachedEntry other;
    other.body = "b's body";
    other.stored = kStart;
    // The file decodes as a valid entry, but for key b, so the stored key check must reject it for
    // a.
    WriteFile(f.FileOf("a"), sources::EncodeCacheEntry("b", other));
    EXPECT_EQ(f.cache.Lookup("a", hours(1)).state, CacheState::Miss);
    EXPECT_FALSE(f.cache.Refresh("a"));
    EXPECT_TRUE(fs::exists(f.FileOf("a")));   // a whole entry, not damage
    // Storing a replaces the foreign entry at that file name.
    ASSERT_TRUE(f.cache.Store("a", "a's body", "", ""));
    EXPECT_EQ(f.cache.Lookup("a", hours(1)).entry.body, "a's body");
}

TEST(SourceCache, KeysThatLookLikePathsStayInsideTheFolder)
{
    CacheFolder f;
    // Keys include an empty one, an embedded NUL, a Windows path and a 70000-character key;
    // Store's result is ignored because the last one is expected to fail.
    const std::string keys[] = {"../escape", "../../../../tmp/escape", "a/b/c", "/etc/passwd", "..", ".", "",
                                std::string("nul\0inside", 10), "C:\\x\\..\\y", std::string(70000, 'k')};
    for (const auto& key : keys)
        f.cache.Store(key, "body of " + key.substr(0, 40), "", "");
    // Nothing beside the folder, and only entry files in it.
    std::set<std::string> beside;
    for (const auto& e : fs::directory_iterator(f.temp.Path().ToStdString()))
        beside.insert(e.path().filename().string());
    EXPECT_EQ(beside, std::set<std::string>{"cache"});
    // Every entry file is named by sixteen hex digits of a hash plus .entry, whatever the key
    // holds.
    const std::regex entryName("[0-9a-f]{16}\\.entry");
    for (const auto& name : f.Names())
        EXPECT_TRUE(std::regex_match(name, entryName)) << name;
    EXPECT_EQ(f.Names().size(), std::size(keys) - 1);   // the over-long key is refused
    // Each key reads back its own body, so none of these keys shares a file with another.
    for (std::size_t i = 0; i + 1 < std::size(keys); ++i)
        EXPECT_EQ(f.cache.Lookup(keys[i], hours(1)).entry.body, "body of " + keys[i].substr(0, 40)) << i;
    EXPECT_EQ(f.cache.Lookup(keys[std::size(keys) - 1], hours(1)).state, CacheState::Miss);
}

TEST(SourceCache, UnwritableFolderMakesTheCacheDoNothing)
{
    TempDir temp;
    // A plain file stands where the cache folder, or its parent, should be.
    const std::string file = temp.Path().ToStdString() + "a-file";
    WriteFile(file, "not a folder");
    for (const std::string& folder : {file + "/cache", file}) {
        SourceCache cache(folder, 1000);
        EXPECT_FALSE(cache.Usable()) << folder;
        EXPECT_FALSE(cache.Store("k", "v", "", "")) << folder;
        EXPECT_EQ(cache.Lookup("k", hours(1)).state, CacheState::Miss) << folder;
        EXPECT_FALSE(cache.Refresh("k")) << folder;
        cache.Remove("k");
    }
    // The failed caches neither overwrote nor removed the file in their way.
    EXPECT_EQ(ReadFile(file), "not a folder");

    // A read-only folder, and one that turns read-only after the cache opened it.
    const std::string folder = temp.Path().ToStdString() + "ro";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // The temp folder is opened to 0755 so the code run under Unprivileged can reach the read-only
    // folder inside it.
    ASSERT_EQ(chmod(temp.Path().ToStdString().c_str(), 0755), 0);
    EXPECT_TRUE(Unprivileged([&] {
        SourceCache readOnly(folder, 1000);
        return !readOnly.Usable() && !readOnly.Store("k", "v", "", "") &&
               readOnly.Lookup("k", hours(1)).state == CacheState::Miss;
    }));
    const std::string parent = temp.Path().ToStdString() + "open";
    ASSERT_EQ(mkdir(parent.c_str(), 0777), 0);
    // chmod after mkdir because the process umask can drop bits from mkdir's mode.
    ASSERT_EQ(chmod(parent.c_str(), 0777), 0);
    const std::string own = parent + "/cache";
    EXPECT_TRUE(Unprivileged([&] {
        SourceCache cache(own, 1000);
        if (!cache.Usable() || !cache.Store("k", "v", "", ""))
            return false;
        // Once the folder turns 0500, the existing entry still reads, while a new store must fail
        // without leaving a temporary file.
        if (chmod(own.c_str(), 0500) != 0)
            return false;
        const bool stored = cache.Store("k2", "v2", "", "");
        return !stored && cache.Lookup("k", hours(1)).entry.body == "v" &&
               cache.Lookup("k2", hours(1)).state == CacheState::Miss;
    }));
    chmod(own.c_str(), 0700);   // so that the folder can go (when not root)
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(own)) {
        // rfind with position 0 is zero only when the name begins with .tmp.
        EXPECT_NE(e.path().filename().string().rfind(".tmp", 0), 0u) << "left a temporary file";
        ++files;
    }
    // Only the entry of k is left.
    EXPECT_EQ(files, 1u);
}

TEST(SourceCache, DefaultFolderFollowsXdgCacheHome)
{
    struct Case {
        const char* xdg;    // null: unset
        const char* home;   // null: unset
        const char* expected;
    };
    // An XDG_CACHE_HOME that is unset, empty or relative falls back to HOME/.cache; with neither
    // set the folder is empty.
    const Case cases[] = {
        {"/var/cache/me", "/home/me", "/var/cache/me/sleevefind"},
        {nullptr, "/home/me", "/home/me/.cache/sleevefind"},
        {"", "/home/me", "/home/me/.cache/sleevefind"},
        {"relative/cache", "/home/me", "/home/me/.cache/sleevefind"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // Both variables are restored as the unique_ptrs go at the end of each iteration.
        std::unique_ptr<ScopedEnv> xdg(c.xdg ? new ScopedEnv("XDG_CACHE_HOME", c.xdg)
                                             : new ScopedEnv("XDG_CACHE_HOME"));
        std::unique_ptr<ScopedEnv> home(c.home ? new ScopedEnv("HOME", c.home) : new ScopedEnv("HOME"));
        EXPECT_EQ(SourceCache::DefaultFolder(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    TempDir temp;
    ScopedEnv xdg("XDG_CACHE_HOME", temp.Path() + "xdg");
    // A default-constructed cache takes DefaultFolder and creates it.
    SourceCache cache;
    EXPECT_TRUE(cache.Usable());
    EXPECT_EQ(cache.Folder(), temp.Path().ToStdString() + "xdg/sleevefind");
    EXPECT_TRUE(cache.Store("k", "v", "", ""));
    EXPECT_TRUE(fs::exists(cache.Folder() + "/" + SourceCache::FileNameFor("k")));
}

// Stores and reads the same few keys as other writers do at once, under a
// bound small enough that they also remove each other's entries all the
// time. Every read must be a miss or a whole entry: a body of one letter, as
// long as that letter says, with that letter's validators. 0 when all were,
// 1 at a torn or mixed entry, 2 at an entry file caught half written, 3 when
// no read ever hit.
int Hammer(const SourceCache& cache, int writer)
{
    // Each letter has its own length, from 500 for a up to 15800 for j, so a body spliced from two
    // stores fails the length or letter check.
    auto bodyOf = [](char letter) { return std::string(500 + (letter - 'a') * 1700, letter); };
    int hits = 0;
    for (int i = 0; i < 600; ++i) {
        // Only five keys, so writers keep hitting the same entries.
        const std::string key = "http://svc.example/q?" + std::to_string(i % 5);
        // Writers get different letters for the same step: at i = 1, writer 0 stores h while
        // writer 1 stores a.
        const char letter = static_cast<char>('a' + (i * 7 + writer * 3) % 10);
        // The parity is offset by writer, so one writer stores on the steps where the other reads.
        if ((i + writer) % 2 == 0) {
            cache.Store(key, bodyOf(letter), std::string("\"") + letter + "\"", std::string("lm ") + letter);
            continue;
        }
        // The file itself, when there is one, is always a whole entry.
        std::ifstream file(cache.Folder() + "/" + SourceCache::FileNameFor(key), std::ios::binary);
        if (file) {
            const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            std::string storedKey;
            sources::CachedEntry whole;
            // Reading the file directly, past Lookup, checks that no reader ever finds an entry
            // file half written.
            if (!sources::DecodeCacheEntry(bytes, &storedKey, &whole) || storedKey != key)
                return 2;
        }
        const auto found = cache.Lookup(key, hours(1));
        if (found.state == CacheState::Miss)
            continue;
        ++hits;
        const std::string& body = found.entry.body;
        // Validators must match the body's letter, catching a body from one store paired with
        // validators from another.
        if (body.empty() || body != bodyOf(body[0]) || found.entry.etag != std::string("\"") + body[0] + "\"" ||
            found.entry.lastModified != std::string("lm ") + body[0])
            return 1;
    }
    // With no hit at all the checks above would have tested nothing, hence 3.
    return hits > 0 ? 0 : 3;
}

// Room for only a few entries of up to 15800 bytes, so stores keep evicting one another.
constexpr std::uint64_t kHammerBound = 40000;

void ExpectBoundedWithoutTemporaryFiles(const std::string& folder)
{
    std::uint64_t total = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_NE(e.path().filename().string().rfind(".tmp", 0), 0u) << "left a temporary file";
        total += fs::file_size(e.path());
    }
    EXPECT_LE(total, kHammerBound);
}

TEST(SourceCache, TwoProgramsAtOnceReadWholeEntriesOrMiss)
{
    TempDir temp;
    const std::string folder = temp.Path().ToStdString() + "shared";
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        // Each child builds its own SourceCache on the shared folder, as a separate program would,
        // and reports through its exit status; _exit skips the test framework's cleanup in the
        // child, and 4 means the folder was unusable.
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            SourceCache cache(folder, kHammerBound);
            _exit(cache.Usable() ? Hammer(cache, p) : 4);
        }
    }
    for (int p = 0; p < 2; ++p) {
        int status = 0;
        ASSERT_EQ(waitpid(children[p], &status, 0), children[p]);
        ASSERT_TRUE(WIFEXITED(status)) << p;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "program " << p << " (1: a torn or mixed entry, 2: half written, 3: never a hit)";
    }
    ExpectBoundedWithoutTemporaryFiles(folder);
}

// The helper threads of one plug-in share its one cache object.
TEST(SourceCache, ThreadsSharingOneCacheReadWholeEntriesOrMiss)
{
    TempDir temp;
    const std::string folder = temp.Path().ToStdString() + "shared";
    // One const cache for all threads: Hammer takes a const reference, so Store and Lookup are
    // called on a const object.
    const SourceCache cache(folder, kHammerBound);
    ASSERT_TRUE(cache.Usable());
    int results[3] = {-1, -1, -1};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] { results[t] = Hammer(cache, t); });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(results[t], 0) << "thread " << t << " (1: a torn or mixed entry, 2: half written, 3: never a hit)";
    ExpectBoundedWithoutTemporaryFiles(folder);
}

} // namespace
