#pragma once
// The MusicBrainz release search and the Cover Art Archive listing: their
// addresses and readers of their JSON answers. A reader never throws; an
// answer it cannot read gives nothing.

#include "plugins/common/HitList.h"

#include <string>
#include <vector>

namespace musicbrainz {

constexpr std::size_t kMaxReleases = 25;
// Media read per release: enough for any box set's format list, and a
// hostile answer with thousands costs nothing.
constexpr std::size_t kMaxMedia = 20;

struct Release
{
    std::string id;                     // the release's MBID
    std::string name;                   // "Artist – Title (year, country, formats)", UTF-8
    std::vector<std::string> details;   // what tells it from a release of the same name, in
                                        // this order: label and catalogue number, barcode,
                                        // disambiguation (those it has)
    std::size_t media = 0;              // how many media it has; 0 when the answer does not say
};

// {base}release/?query=<words escaped for Lucene, URL-encoded>&fmt=json&limit=25
std::string SearchAddress(const std::string& base, const std::string& words);
// {base}release/{id}
std::string ListingAddress(const std::string& base, const std::string& id);

// The releases of a search answer in its order, at most kMaxReleases; a
// release without a well-formed id or a title is skipped, as is a repeat.
// False when the answer is not a release search answer.
bool ReadReleaseSearch(const std::string& bytes, std::vector<Release>* releases);

// The names the releases are listed under, in their order: each its name,
// and where names would repeat, with as many of its details as tell it from
// the others ("…, Brindle Records ZAN 001)").
std::vector<std::u16string> DistinctNames(const std::vector<const Release*>& releases);

// The parts a listing offers: Front, Back, CD1 to CD4, Inside (the first
// booklet page that is neither front nor back), Inlay (the tray). A disc's
// number comes from its image's comment ("Disc 2", "CD2", "Medium 2"), else
// the disc takes the lowest free number, in listing order; never more discs
// than media (media 0: not known, up to four). Each part's picture is the
// largest JPEG the archive has: the original when its name says JPEG (with
// the largest thumbnail to fall back on, as old listings call everything
// ".jpg"), else the largest thumbnail; its preview the 500 px thumbnail,
// else "large" or "small". A thumbnail is a JPEG of at most its long side
// (1200, 500 or 250 px); the original's size is not in the listing. An image
// with no such picture (a PDF without thumbnails) offers nothing. False when the answer is not a listing.
bool ReadCoverListing(const std::string& bytes, std::size_t media, sources::SourceHit* hit);

// The disc number a comment names ("Disc 2", "cd2", "Medium #3"); 0 for none.
int DiscNumber(const std::string& comment);

} // namespace musicbrainz
