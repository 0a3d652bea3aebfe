// Arbitrary bytes as an iTunes Search answer, read for albums and for films,
// and as an artwork address whose size is raised.

#include "plugins/common/Addresses.h"
#include "plugins/itunes/ITunesAnswers.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (itunes::Media media : {itunes::Media::Albums, itunes::Media::Films}) {
        std::vector<sources::SourceHit> hits;
        const bool read = itunes::ReadSearchAnswer(bytes, media, &hits);
        if ((!read && !hits.empty()) || hits.size() > itunes::kMaxHits)
            abort();
        for (const auto& h : hits) {
            if (h.name.empty() || h.parts != SF_PART_FRONT || h.images.size() != 1)
                abort();
            const sources::PartImage& image = h.images.at(SF_PART_FRONT);
            if (!sources::IsWebAddress(image.image) || !sources::IsWebAddress(image.preview))
                abort();
        }
        // Kept answers are results answers.
        if (itunes::KeepSearchAnswer(bytes) && !read)
            abort();
    }
    // Raising a raised size changes nothing more.
    const std::string large = itunes::ArtworkOfSize(bytes, itunes::kDownloadSize);
    if (itunes::ArtworkOfSize(large, itunes::kDownloadSize) != large)
        abort();
    return 0;
}
