#pragma once
// The MusicBrainz release search and the Cover Art Archive listing: their
// addresses and readers of their JSON answers. A reader never throws; an
// answer it cannot read gives nothing.

#include "plugins/common/HitList.h"

#include <string>
#include <vector>

namespace musicbrainz {

constexpr std::size_t kMaxReleases = 25;

struct Release
{
    std::string id;        // the release's MBID
    std::u16string name;   // "Artist – Title (year, country, formats)"
};

// {base}release/?query=<words escaped for Lucene, URL-encoded>&fmt=json&limit=25
std::string SearchAddress(const std::string& base, const std::string& words);
// {base}release/{id}
std::string ListingAddress(const std::string& base, const std::string& id);

// The releases of a search answer in its order, at most kMaxReleases; a
// release without a well-formed id or a title is skipped, as is a repeat.
// False when the answer is not a release search answer.
bool ReadReleaseSearch(const std::string& bytes, std::vector<Release>* releases);

// The parts a listing offers: Front, Back, CD1 to CD4 (media in listing
// order), Inside (the first booklet page), Inlay (the tray). Only images
// with an address count. False when the answer is not a listing.
bool ReadCoverListing(const std::string& bytes, sources::SourceHit* hit);

} // namespace musicbrainz
