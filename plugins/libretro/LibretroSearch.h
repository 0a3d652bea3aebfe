#pragma once
// The libretro search: each folder's list of box art from the disk cache or
// the thumbnail server, the typed words matched against it.

#include "plugins/common/HitList.h"
#include "plugins/common/SourceCache.h"
#include "plugins/common/SourceHost.h"
#include "plugins/libretro/LibretroIndex.h"

#include <memory>
#include <string>
#include <vector>

namespace libretro {

// The list of box art at address (a folder's list address): the cached one
// while younger than a week, else asked of the server (revalidated when the
// entry has validators). A 404 is an empty list; null when the server gives
// no list and none is kept, or asked to stop. A list read once is held in
// memory, reused while the cache hands back the same bytes. Any thread.
std::shared_ptr<const NameList> FolderList(const sources::SourceHost& host, sources::SourceCache& cache,
                                           const std::string& address);

// Forgets the lists held in memory.
void ForgetHeldLists();

// The hits for words in category, best first, at most kMaxHits: one part,
// Front, the PNG itself for download and preview. Calling thread: a worker.
std::vector<sources::SourceHit> SearchBoxarts(const sources::SourceHost& host, const std::string& words,
                                              SfCategoryMask category);

} // namespace libretro
