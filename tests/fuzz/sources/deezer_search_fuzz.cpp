// Arbitrary bytes as a Deezer album search answer.

#include "plugins/common/Addresses.h"
#include "plugins/deezer/DeezerAnswers.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<sources::SourceHit> hits;
    const deezer::Answer answer = deezer::ReadAlbumSearch(bytes, &hits);
    if ((answer != deezer::Answer::Albums && !hits.empty()) || hits.size() > deezer::kMaxHits)
        abort();
    for (const auto& h : hits) {
        if (h.name.empty() || h.parts != SF_PART_FRONT || h.images.size() != 1)
            abort();
        const sources::PartImage& image = h.images.at(SF_PART_FRONT);
        if (!sources::IsWebAddress(image.image) || image.image.find("/images/cover//") != std::string::npos ||
            image.preview.empty())
            abort();
    }
    // Only an album list is kept.
    if (deezer::KeepSearchAnswer(bytes) != (answer == deezer::Answer::Albums))
        abort();
    return 0;
}
