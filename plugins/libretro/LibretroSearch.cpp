#include "plugins/libretro/LibretroSearch.h"

#include "plugins/common/CachedAnswer.h"
#include "plugins/common/SourceText.h"

#include <functional>
#include <memory>
#include <mutex>

namespace libretro {

namespace {

// The lists read lately, each with the cache entry it was made of, so that a
// search does not read and parse a page of thousands of names again while
// that entry stays the same. A few: Game Boy alone has three folders.
constexpr std::size_t kHeldLists = 4;

using Stamp = sources::SourceCache::Stamp;

struct Held
{
    std::string address;
    Stamp entry;
    std::shared_ptr<const NameList> list;
    unsigned long long used;
};

std::mutex g_heldLock;
std::vector<Held> g_held;
unsigned long long g_uses = 0;

std::shared_ptr<const NameList> HeldList(const std::string& address, const Stamp& entry)
{
    std::lock_guard<std::mutex> lock(g_heldLock);
    for (Held& h : g_held) {
        if (h.address == address && h.entry == entry) {
            h.used = ++g_uses;
            return h.list;
        }
    }
    return nullptr;
}

void Hold(const std::string& address, const Stamp& entry, std::shared_ptr<const NameList> list)
{
    std::lock_guard<std::mutex> lock(g_heldLock);
    for (auto it = g_held.begin(); it != g_held.end(); ++it) {
        if (it->address == address) {
            g_held.erase(it);
            break;
        }
    }
    if (g_held.size() >= kHeldLists) {
        auto oldest = g_held.begin();
        for (auto it = g_held.begin(); it != g_held.end(); ++it)
            if (it->used < oldest->used)
                oldest = it;
        g_held.erase(oldest);
    }
    g_held.push_back({address, entry, std::move(list), ++g_uses});
}

} // namespace

void ForgetHeldLists()
{
    std::lock_guard<std::mutex> lock(g_heldLock);
    g_held.clear();
}

std::shared_ptr<const NameList> FolderList(const sources::SourceHost& host, sources::SourceCache& cache,
                                           const std::string& address)
{
    // A fresh entry that is the one the held list was made of: nothing to read.
    Stamp entry;
    if (cache.StampOf(address, &entry) && cache.IsFresh(entry.stored, sources::kFileListMaxAge))
        if (auto held = HeldList(address, entry))
            return held;

    sources::ServiceCall call;
    call.keepWaiting = [&host] { return !host.StopRequested(); };
    call.reportBytes = true;
    // A list runs to megabytes: through a file it never sits in the host's
    // memory as text.
    call.bodyFile = cache.TempPath();
    // What the server just sent is read once: to decide whether to keep it,
    // and as the answer.
    std::shared_ptr<const NameList> fresh;
    auto keep = [&fresh](const std::string& body) {
        std::vector<std::string> names;
        if (!ReadFileList(body, &names))
            return false;
        fresh = std::make_shared<NameList>(PrepareList(std::move(names)));
        return true;
    };
    const sources::CachedAnswer answer =
        sources::GetCachedServiceAnswer(host, cache, address, sources::kFileListMaxAge, call, keep);
    if (!answer.Ok()) {
        // No box art for that system at all.
        if (answer.status == 404)
            return std::make_shared<NameList>();
        return nullptr;
    }
    std::shared_ptr<const NameList> list = answer.from == sources::AnswerFrom::Service ? fresh : nullptr;
    if (!list) {
        std::vector<std::string> names;
        if (!ReadFileList(answer.body, &names))
            return nullptr;
        list = std::make_shared<const NameList>(PrepareList(std::move(names)));
    }
    // Without an entry (a cache that cannot be written) every search asks.
    // Another program storing the same list just now could put its entry
    // under this list: the same server's list, so it is the same one.
    if (cache.StampOf(address, &entry))
        Hold(address, entry, list);
    return list;
}

std::vector<sources::SourceHit> SearchBoxarts(const sources::SourceHost& host, const std::string& words,
                                              SfCategoryMask category)
{
    std::vector<sources::SourceHit> hits;
    const std::vector<std::string> folders = Folders(category);
    if (folders.empty())
        return hits;
    const std::string base = BaseAddress();
    const std::shared_ptr<sources::SourceCache> cache = sources::TheSourceCache();
    std::vector<std::shared_ptr<const NameList>> lists;
    std::vector<const NameList*> read;
    std::vector<std::size_t> folderOf;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        if (host.Report(static_cast<double>(f), static_cast<double>(folders.size())))
            return hits;
        std::shared_ptr<const NameList> list = FolderList(host, *cache, ListAddress(base, folders[f]));
        if (host.StopRequested())
            return hits;
        if (!list)
            continue;
        lists.push_back(list);
        read.push_back(list.get());
        folderOf.push_back(f);
    }
    for (const Place& p : BestMatches(words, read)) {
        const std::string& name = read[p.list]->names[p.index];
        const std::string picture = PictureAddress(base, folders[folderOf[p.list]], name);
        sources::SourceHit hit;
        hit.name = sources::Utf8ToUtf16(name);
        sources::PartImage image;
        image.image = image.preview = picture;
        // The collection holds PNGs only; their size is in their header.
        image.size.type = "png";
        hit.Add(SF_PART_FRONT, image);
        hits.push_back(std::move(hit));
    }
    return hits;
}

} // namespace libretro
