#pragma once
// Reading the site's result page into hits. A plain scanner over the fixed
// markers of the site's markup, not an HTML parser. Any thread; no state.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platterbox {

// A local file fetched for a preview: the path handed to the host and the
// same path in the file system's encoding, for removing it.
struct PreviewFile {
    std::u16string path; // empty after a failed fetch
    std::string file;
};

struct SiteHit {
    std::u16string name;
    uint32_t parts = 0;
    uint32_t category = 0;
    std::map<uint32_t, PreviewFile> previews; // by part bit
};

// The part bit of a site part name ("front" ... "inlay"), 0 for none.
uint32_t SitePartBit(const char16_t* text, size_t length);
// The site's name of one part bit ("cd" for the first disc), empty for none.
const char16_t* SitePartName(uint32_t bit);

// Appends the hits of page, in page order, to hits. filterWords are upper
// case; a row is kept only when its upper-cased title holds every non-empty
// one. A page without the result table adds nothing.
void ReadResultPage(const char16_t* page, size_t length, uint32_t category,
                    const std::vector<std::u16string>& filterWords, std::vector<SiteHit>* hits);

} // namespace platterbox
