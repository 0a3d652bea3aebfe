#include "plugin_host/Utf16.h"

std::u16string ToUtf16(const wxString& s)
{
    std::u16string out;
    out.reserve(s.length());
    for (wxUniChar c : s) {
        uint32_t cp = c.GetValue();
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

wxString FromUtf16(const char16_t* s)
{
    wxString out;
    if (!s)
        return out;
    for (; *s; ++s) {
        uint32_t c = *s;
        if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
            ++s;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // lone surrogate
        }
        out += wxUniChar(c);
    }
    return out;
}
