#pragma once
// An iTunes Search end to end: the request spaced from every other iTunes
// request of the process, a throttled store asked once more, and the answer
// kept in the disk cache for a day.

#include "plugins/common/HitList.h"
#include "plugins/common/SourceHost.h"
#include "plugins/common/SpacingGate.h"

#include <chrono>
#include <string>
#include <vector>

namespace itunes {

// The store allows about 20 calls a minute: one every 3 s, with a little
// room for the way to the server, which counts them as they arrive.
constexpr std::chrono::milliseconds kSpacing{3050};

// The process's gate for iTunes Search requests.
sources::SpacingGate& StoreGate();

// The search endpoint, read from the environment at each use.
std::string Endpoint();

// How the store is asked: through the gate, 403 (its throttle, an empty body
// without Retry-After) and 429 counted busy like 503.
sources::ServiceCall StoreCall(const sources::SourceHost& host);

// The hits for words in category. Calling thread: a worker.
std::vector<sources::SourceHit> SearchStore(const sources::SourceHost& host, const std::string& words,
                                            SfCategoryMask category);

} // namespace itunes
