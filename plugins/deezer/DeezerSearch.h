#pragma once
// A Deezer album search end to end: spaced from every other Deezer request of
// the process, a busy answer (429/503, or the quota error in a 200) asked
// once more, and the album list kept in the disk cache for a day.

#include "plugins/common/HitList.h"
#include "plugins/common/SourceHost.h"
#include "plugins/common/SpacingGate.h"

#include <chrono>
#include <string>
#include <vector>

namespace deezer {

// 50 requests per 5 s per address.
constexpr std::chrono::milliseconds kSpacing{100};
// The quota answer names no wait; its window is 5 s.
constexpr std::chrono::milliseconds kQuotaWait{3000};

// The process's gate for Deezer requests.
sources::SpacingGate& DeezerGate();

// The API base (with a trailing slash), read from the environment at each use.
std::string ApiBase();

// The hits for words: at most two requests, the second after quotaWait when
// the first answered with the quota error. Calling thread: a worker.
std::vector<sources::SourceHit> SearchAlbums(const sources::SourceHost& host, const std::string& words,
                                             std::chrono::milliseconds quotaWait = kQuotaWait);

} // namespace deezer
