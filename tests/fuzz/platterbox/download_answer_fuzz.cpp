// Arbitrary answers to the download form for the answer reader.

#include "plugins/platterbox/DownloadAnswer.h"
#include "tests/fuzz/platterbox/FuzzText.h"

#include <cstdlib>

using namespace platterbox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text = FuzzText(data, size);
    DownloadAnswer answer;
    if (ReadDownloadAnswer(text.data(), text.size(), &answer)) {
        // The file's address is an http address up to, not including, a quote.
        if (answer.address.compare(0, 7, u"http://") != 0 || answer.address.find(u'"') != std::u16string::npos)
            abort();
        if (answer.expectedSize != answer.expectedSize) // never NaN
            abort();
    }
    return 0;
}
