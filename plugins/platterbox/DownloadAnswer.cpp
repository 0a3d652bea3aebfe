#include "plugins/platterbox/DownloadAnswer.h"

#include "plugins/platterbox/SiteText.h"

#include <string_view>

namespace platterbox {

bool ReadDownloadAnswer(const char16_t* answer, size_t length, DownloadAnswer* out)
{
    std::u16string_view text(answer, length);
    double scale = 1000;
    size_t marker = text.find(u" KB]");
    if (marker == text.npos) {
        marker = text.find(u" Bytes]");
        scale = 1;
    }
    if (marker == text.npos)
        return false;
    size_t open = text.rfind(u'[', marker);
    if (open == text.npos)
        return false;
    double size = ReadNumber(answer + open + 1, marker - (open + 1)) * scale;

    size_t start = text.find(u"http://", marker);
    if (start == text.npos)
        return false;
    size_t quote = text.find(u'"', start);
    if (quote == text.npos)
        return false;
    out->expectedSize = size;
    out->address.assign(answer + start, quote - start);
    return true;
}

} // namespace platterbox
