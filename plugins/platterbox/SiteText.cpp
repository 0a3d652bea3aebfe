#include "plugins/platterbox/SiteText.h"

namespace platterbox {

std::u16string TrimBlanks(const std::u16string& s)
{
    size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

std::u16string ToUpper(const std::u16string& s)
{
    std::u16string out(s);
    for (char16_t& c : out)
        c = UpperLatin1(c);
    return out;
}

namespace {

bool KeptInAddress(unsigned char b)
{
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'))
        return true;
    for (const char* p = "-_.!~*()';/?:@&=+$,"; *p; ++p)
        if (b == static_cast<unsigned char>(*p))
            return true;
    return false;
}

// ISO-8859-1 where it can; UTF-8 for what it cannot hold.
std::string ToSiteBytes(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c < 0x100) {
            out += static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate
        }
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

void AppendEscape(std::u16string& out, unsigned char b)
{
    static const char hex[] = "0123456789ABCDEF";
    out += u'%';
    out += static_cast<char16_t>(hex[b >> 4]);
    out += static_cast<char16_t>(hex[b & 15]);
}

} // namespace

std::u16string EncodeForAddress(const std::u16string& text)
{
    std::u16string out;
    for (char ch : ToSiteBytes(text)) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b == ' ')
            out += u"%20";
        else if (KeptInAddress(b))
            out += static_cast<char16_t>(b);
        else
            AppendEscape(out, b);
    }
    return out;
}

std::u16string EncodeFormValue(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : EncodeForAddress(text)) {
        // A literal "&", "=" or "+" would split the field or read as a space
        // on the site, so the name would not come back as it was listed.
        if (c == u'&' || c == u'=' || c == u'+')
            AppendEscape(out, static_cast<unsigned char>(c));
        else
            out += c;
    }
    // "%20" can only come from a space: the percent sign itself is escaped.
    std::u16string plus;
    plus.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 3, u"%20") == 0) {
            plus += u'+';
            i += 2;
        } else {
            plus += out[i];
        }
    }
    return plus;
}

double ReadNumber(const char16_t* s, size_t length)
{
    size_t i = 0;
    while (i < length && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n'))
        ++i;
    bool negative = false;
    if (i < length && s[i] == u'-') {
        negative = true;
        ++i;
    }
    double value = 0;
    while (i < length && s[i] >= u'0' && s[i] <= u'9')
        value = value * 10 + (s[i++] - u'0');
    if (i < length && s[i] == u'.') {
        ++i;
        double scale = 1;
        while (i < length && s[i] >= u'0' && s[i] <= u'9') {
            scale *= 10;
            value += (s[i++] - u'0') / scale;
        }
    }
    return negative ? -value : value;
}

std::u16string FromAscii(const char* s)
{
    std::u16string out;
    for (; *s; ++s)
        out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

} // namespace platterbox
