// Arbitrary bytes as a MediaWiki query answer with page images.

#include "plugins/wikipedia/WikipediaAnswers.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<sources::SourceHit> hits;
    const bool read = wikipedia::ReadPageImages(std::string(reinterpret_cast<const char*>(data), size), &hits);
    if ((!read && !hits.empty()) || hits.size() > wikipedia::kMaxPages)
        abort();
    for (const auto& hit : hits)
        if (hit.name.empty() || hit.parts != SF_PART_FRONT || hit.images.at(SF_PART_FRONT).image.empty())
            abort();
    return 0;
}
