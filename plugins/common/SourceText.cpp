/*
 * Converts text between the host's fetch form (one 16-bit unit per byte), UTF-16 and UTF-8, and
 * builds the pieces of a service request: percent-encoded and Lucene-escaped words, base addresses
 * and the User-Agent header. The decoders replace malformed input with U+FFFD instead of failing,
 * so one bad byte in an answer does not lose the whole text. BytesFromFetch undoes
 * FetchTextFromBytes: a byte widened by one is narrowed back unchanged by the other. The address
 * and header functions read the environment at each call, so a changed variable takes effect on
 * the next request.
 */
#include "plugins/common/SourceText.h"

#include <cstdlib>

#ifndef SLEEVEFIND_VERSION_TEXT
#define SLEEVEFIND_VERSION_TEXT "0.0.0"
#endif
#ifndef SLEEVEFIND_CONTACT
#define SLEEVEFIND_CONTACT "https://update.sleevefind.example/index.php?program=sleevefind"
#endif

namespace sources {

bool BytesFromFetch(const char16_t* text, std::string* bytes)
{
    bytes->clear();
    // A null text reads as an empty body and counts as success.
    if (!text)
        return true;
    for (const char16_t* p = text; *p; ++p) {
        // A unit above 0xFF cannot come from a byte; the bytes read before it stay in *bytes, so
        // the result must be checked before they are used.
        if (*p > 0xFF)
            return false;
        bytes->push_back(static_cast<char>(*p));
    }
    return true;
}

std::u16string FetchTextFromBytes(const std::string& bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    // Each byte is read unsigned and widens to one unit: byte 0xE9 becomes unit 0x00E9, not a
    // sign-extended value.
    for (unsigned char c : bytes)
        out.push_back(c);
    return out;
}

namespace {

void AppendCodePoint(std::u16string* out, char32_t cp)
{
    // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // high unit 0xD83D and low unit 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out->push_back(static_cast<char16_t>(cp));
    }
}

} // namespace

void AppendUtf8(std::string* out, char32_t cp)
{
    // The branch is chosen by the code point's bit length: U+00E9 takes the two-byte branch,
    // 0xC0|0x03 = 0xC3 and 0x80|0x29 = 0xA9.
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u16string Utf8ToUtf16(const std::string& utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t cp = 0, min = 0;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
        }
        // Rejects overlong forms (E0 80 80 decodes to 0, below min 0x800), values past U+10FFFF
        // and encoded surrogates, which UTF-16 could not carry.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            // One replacement for what was read; a byte that broke the
            // sequence starts the next one.
            out.push_back(0xFFFD);
            i = j;
            continue;
        }
        AppendCodePoint(&out, cp);
        i = j;
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* text)
{
    std::string out;
    if (!text)
        return out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t c = *p;
        // A high surrogate is joined only when a low one follows; p[1] is at worst the terminator,
        // so the look-ahead stays inside the string. 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200
        // = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(&out, c);
    }
    return out;
}

std::string Trim(const std::string& s)
{
    const char* blanks = " \t\r\n";
    std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos)
        return std::string();
    // find_last_not_of cannot fail once b found a non-blank: for "  ab \n" b is 2, the last
    // non-blank is 3 and the length is 2.
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

std::string UrlEncode(const std::string& s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // Each escaped byte takes two uppercase hex digits: a space becomes %20, byte 0xC3
            // becomes %C3.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string LuceneEscape(const std::string& s)
{
    static const std::string special = "+-&|!(){}[]^\"~*?:\\/";
    std::string out;
    out.reserve(s.size() * 2);
    for (char c : s) {
        // Each character is escaped on its own, so "a&&b" becomes a\&\&b and a backslash becomes
        // two.
        if (special.find(c) != std::string::npos)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string ServiceAddress(const char* variable, const char* builtIn, bool slash)
{
    const char* env = std::getenv(variable);
    // An empty variable counts as unset, so a blank setting never empties the address.
    std::string address = env && *env ? env : builtIn;
    if (slash && (address.empty() || address.back() != '/'))
        address.push_back('/');
    return address;
}

std::string UserAgentHeader()
{
    const char* env = std::getenv("SLEEVEFIND_CONTACT");
    std::string contact;
    // Bytes below 0x20 and DEL are dropped, so a line break in the environment cannot end the
    // header early and start another.
    for (const char* p = env && *env ? env : SLEEVEFIND_CONTACT; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F)
            contact.push_back(*p);
    contact = Trim(contact);
    return "User-Agent: SleeveFind/" SLEEVEFIND_VERSION_TEXT " ( " + contact + " )";
}

std::string ValidUtf8(const std::string& text)
{
    // Most answers are valid: checked first, copied only when needed.
    std::string out;
    bool repaired = false;
    const std::size_t n = text.size();
    std::size_t i = 0, kept = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // low and high narrow the second byte to keep out overlong forms (E0 needs A0 or more, F0
        // needs 90 or more), encoded surrogates (ED at most 9F) and code points past U+10FFFF (F4
        // at most 8F).
        unsigned char low = 0x80, high = 0xBF;   // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        std::size_t good = 0;   // bytes of a valid start of a sequence
        if (length > 0) {
            good = 1;
            // The loop also stops at the end of text, so a sequence cut short there has good below
            // length and is replaced.
            for (std::size_t k = 1; k < length && i + k < n; ++k) {
                const unsigned char b = static_cast<unsigned char>(text[i + k]);
                if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80)
                    break;
                ++good;
            }
        }
        if (length > 0 && good == length) {
            i += length;
            continue;
        }
        // One replacement for the broken sequence; the byte that broke it
        // starts the next one.
        if (!repaired) {
            out.reserve(n + 16);
            repaired = true;
        }
        // The valid bytes since the last repair are copied in one append.
        out.append(text, kept, i - kept);
        out += "\xEF\xBF\xBD";
        // Skipping good bytes, or one for a bad lead byte, turns "E2 82 41" into U+FFFD followed
        // by "A".
        i += good > 0 ? good : 1;
        kept = i;
    }
    // With nothing broken the input is returned as it stands and out was never filled.
    if (!repaired)
        return text;
    out.append(text, kept, std::string::npos);
    return out;
}

} // namespace sources
