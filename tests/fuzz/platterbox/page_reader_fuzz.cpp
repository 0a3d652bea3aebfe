// Arbitrary pages for the result-page reader. The text after the last NUL
// gives the filter words, split at spaces (upper-cased, as a search would).

#include "plugins/platterbox/ResultPage.h"
#include "plugins/platterbox/SiteText.h"
#include "tests/fuzz/platterbox/FuzzText.h"

#include <cstdlib>

using namespace platterbox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text = FuzzText(data, size);
    std::vector<std::u16string> filters;
    size_t nul = text.rfind(u'\0');
    if (nul != std::u16string::npos) {
        std::u16string words = ToUpper(text.substr(nul + 1));
        text.resize(nul);
        size_t start = 0;
        while (start <= words.size() && filters.size() < 8) {
            size_t space = words.find(u' ', start);
            if (space == std::u16string::npos)
                space = words.size();
            filters.push_back(words.substr(start, space - start));
            start = space + 1;
        }
    }

    std::vector<SiteHit> hits;
    ReadResultPage(text.data(), text.size(), 2048, filters, &hits);
    for (const SiteHit& hit : hits) {
        // A title ends at the first "</a>"; parts are the eight bits.
        if (hit.name.find(u"</a>") != std::u16string::npos || hit.parts > 255 || hit.category != 2048)
            abort();
        std::u16string upper = ToUpper(hit.name);
        for (const std::u16string& word : filters)
            if (!word.empty() && upper.find(word) == std::u16string::npos)
                abort();
    }
    return 0;
}
