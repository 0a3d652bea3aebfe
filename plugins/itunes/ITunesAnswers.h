#pragma once
// The iTunes Search request and the reader of its answer: albums for music,
// feature films for the video categories, with the artwork address raised to
// a large size for the download and a middle one for the preview.

#include "plugins/common/HitList.h"

#include <string>
#include <vector>

namespace itunes {

// The store answers at most this many rows to one search.
constexpr std::size_t kMaxHits = 50;

// What a search in category asks the store for.
enum class Media {
    None,    // a category the store is not searched for
    Albums,  // media=music&entity=album
    Films,   // media=movie&entity=movie
};
Media MediaOf(SfCategoryMask category);

// The store's country: override when it is two letters (upper-cased), else
// the program's language ("nl" -> NL, "de" -> DE, also "de_AT"), else US.
std::string CountryFor(const std::string& override, const std::string& language);
// The same from ITUNES_COUNTRY and SLEEVEFIND_LANGUAGE, read at each use.
std::string StoreCountry();

// <endpoint>?term=<words>&country=<CC>&media=..&entity=..&limit=50, words
// %-encoded. Empty for Media::None.
std::string SearchAddress(const std::string& endpoint, const std::string& words, const std::string& country,
                          Media media);

// The artwork address with its last path segment "<W>x<H>bb[-Q].<ext>"
// replaced by "<size>x<size>bb.jpg"; an address without that form as it is.
std::string ArtworkOfSize(const std::string& address, int size);
constexpr int kDownloadSize = 3000;
constexpr int kPreviewSize = 600;

// The hits of a search answer for media, in the answer's order, each row
// once (by its collectionId or trackId), at most kMaxHits; a picture asked
// at kDownloadSize is known to be at most that. False when the bytes are no
// results answer (an error object, an HTML page, nothing).
bool ReadSearchAnswer(const std::string& bytes, Media media, std::vector<sources::SourceHit>* hits);

// Whether an answer is worth keeping in the cache: a results answer with at
// least one row. A throttled store has been seen answering an empty list.
bool KeepSearchAnswer(const std::string& bytes);

} // namespace itunes
