#pragma once
// The Deezer album search request and the reader of its answer. The service
// answers its errors (a quota, a bad query) as an "error" object in a 200.

#include "plugins/common/HitList.h"

#include <string>
#include <vector>

namespace deezer {

constexpr std::size_t kMaxHits = 50;

// <base>search/album?q=<words %-encoded>&limit=50
std::string SearchAddress(const std::string& base, const std::string& words);

enum class Answer {
    Albums,      // an album list (perhaps empty)
    Busy,        // an error object with the quota (4) or service-busy (700) code
    Refused,     // another error object, with or without a code
    Unreadable,  // not JSON, or JSON of another shape
};

// The albums of a search answer that have a cover, in the answer's order, at
// most kMaxHits: "Artist – Album", download cover_xl (1000 px), preview
// cover_big. The size is the one cover_xl's last segment names
// ("1000x1000-000000-80-0-0.jpg"). hits is empty for anything but Answer::Albums.
Answer ReadAlbumSearch(const std::string& bytes, std::vector<sources::SourceHit>* hits);

// Whether an answer is worth keeping in the cache: an album list.
bool KeepSearchAnswer(const std::string& bytes);

} // namespace deezer
