// Arbitrary bytes as a MusicBrainz release search answer.

#include "plugins/musicbrainz/MusicBrainzAnswers.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<musicbrainz::Release> releases;
    const bool read = musicbrainz::ReadReleaseSearch(std::string(reinterpret_cast<const char*>(data), size), &releases);
    if ((!read && !releases.empty()) || releases.size() > musicbrainz::kMaxReleases)
        abort();
    for (const auto& r : releases)
        if (r.id.size() != 36 || r.name.empty())
            abort();
    return 0;
}
