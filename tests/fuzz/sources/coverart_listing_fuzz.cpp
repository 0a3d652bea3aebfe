// Arbitrary bytes as a Cover Art Archive release listing.

#include "plugins/musicbrainz/MusicBrainzAnswers.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sources::SourceHit hit;
    const std::size_t media = size % 6;   // 0: not known
    const bool read =
        musicbrainz::ReadCoverListing(std::string(reinterpret_cast<const char*>(data), size), media, &hit);
    if (!read && hit.parts != 0)
        abort();
    // Never more discs than media.
    const std::size_t discs = media == 0 || media > 4 ? 4 : media;
    if (hit.parts & (((SF_PART_CD4 << 1) - 1) & ~((SF_PART_CD1 << discs) - 1) & ~(SF_PART_CD1 - 1)))
        abort();
    // Every part offered has its image, and nothing else is offered.
    SfPartMask seen = 0;
    for (const auto& part : hit.images) {
        if (part.second.image.empty() || (part.first & (part.first - 1)) != 0)
            abort();
        seen |= part.first;
    }
    if (seen != hit.parts)
        abort();
    return 0;
}
