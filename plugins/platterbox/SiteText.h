#pragma once
// Text helpers of the Platterbox plug-in. Page texts arrive as 16-bit units,
// one per byte of the page (the host decodes pages as ISO-8859-1), so case
// folding and encoding work on that range; nothing here needs the toolkit.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platterbox {

// White space as the site's pages and the user's titles use it: only
// characters below 127 count.
inline bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

inline char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// Upper case over ASCII and the Latin-1 letters (the range pages come in).
inline char16_t UpperLatin1(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 32);
    return c;
}

std::u16string TrimBlanks(const std::u16string& s);
std::u16string ToUpper(const std::u16string& s);

// Encodes text for an address: the text's bytes in ISO-8859-1 (characters
// beyond that range as their UTF-8 bytes), a space as "%20", ASCII letters,
// digits, "-_.!~*()'" and ";/?:@&=+$," as they are, every other byte as
// "%XX" with upper-case hexadecimal digits.
std::u16string EncodeForAddress(const std::u16string& text);

// The cover name as a form value: encoded as above, then the characters that
// would end or change a form field ("&", "=", "+") escaped as well, and every
// "%20" turned into "+".
std::u16string EncodeFormValue(const std::u16string& text);

// Reads a decimal number the way the site writes sizes: leading blanks
// skipped, an optional minus sign, digits, optionally a full stop and more
// digits; the first other character ends it. No digits read as 0.
double ReadNumber(const char16_t* s, size_t length);

std::u16string FromAscii(const char* s);

} // namespace platterbox
