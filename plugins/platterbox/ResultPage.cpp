#include "plugins/platterbox/ResultPage.h"

#include "plugins/platterbox/SiteText.h"

#include <cstring>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platterbox {

namespace {

const char kHeaderMarker[] =
    "</TD></TR><TR><TD><B><U>TITLE</U></B></TD><TD><B><U>COVER PARTS</U></B></TD><TD></TD></TR>";
constexpr size_t kHeaderLength = sizeof(kHeaderMarker) - 1;
static_assert(kHeaderLength == 90, "the header row marker is 90 characters");

// Removed in this order, each without regard to case; a removal can join text
// into a marker of a later one, so the passes stay separate.
struct Removal {
    const char* lowerMarker;
    char replacement; // 0: removed
};
const Removal kRemovals[] = {
    {"<b>", 0},
    {"&nbsp;", ' '},
    {"</b>", 0},
    {"<font size=2 color=#363636>", 0},
    {"<font color=blue>", 0},
    {"</font>", 0},
    {"<b>", 0},
    {"</b>", 0},
};

const char* const kPartNames[] = {"front", "back", "cd", "cd2", "cd3", "cd4", "inside", "inlay"};
const char16_t* const kPartNames16[] = {u"front", u"back", u"cd", u"cd2", u"cd3", u"cd4", u"inside", u"inlay"};

const size_t npos = std::string::npos;

// Markers are ASCII, so the searches run over one byte per character: a
// character beyond Latin-1 becomes 0xFF, which no marker contains.
inline unsigned char Narrow(char16_t c)
{
    return c < 0x100 ? static_cast<unsigned char>(c) : 0xFF;
}

inline char LowerByte(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The first occurrence of needle in hay[from, size), or npos. Pages are
// large and the markers short and many: sixteen positions at a time are
// tested for the needle's first and last character, and only those that
// have both are compared.
size_t FindIn(const char* hay, size_t size, size_t from, const char* needle, size_t n)
{
    if (n == 0 || from > size || n > size - from)
        return npos;
    if (n == 1) {
        const void* hit = memchr(hay + from, needle[0], size - from);
        return hit ? static_cast<const char*>(hit) - hay : npos;
    }
    size_t last = size - n; // the last possible start
    size_t i = from;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i end = _mm_set1_epi8(needle[n - 1]);
    for (; i + 16 <= last + 1; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + n - 1));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, end))));
        while (mask) {
            unsigned bit = __builtin_ctz(mask);
            if (memcmp(hay + i + bit + 1, needle + 1, n - 2) == 0)
                return i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= last; ++i)
        if (hay[i] == needle[0] && hay[i + n - 1] == needle[n - 1] && memcmp(hay + i + 1, needle + 1, n - 2) == 0)
            return i;
    return npos;
}

size_t FindIn(const std::string& hay, size_t from, const char* needle, size_t n)
{
    return FindIn(hay.data(), hay.size(), from, needle, n);
}

// Finds one marker from increasing (or repeated) positions; remembers the
// last answer so that a search that cannot have moved is not repeated, which
// keeps a page whose closing markers are far away or missing linear.
class MarkerFinder
{
public:
    MarkerFinder(const char* hay, size_t size, const char* marker)
        : m_hay(hay), m_size(size), m_marker(marker), m_length(strlen(marker))
    {
    }
    size_t Find(size_t from)
    {
        if (m_valid && from >= m_from && (m_found == npos || from <= m_found))
            return m_found;
        m_from = from;
        m_found = FindIn(m_hay, m_size, from, m_marker, m_length);
        m_valid = true;
        return m_found;
    }

private:
    const char* m_hay;
    size_t m_size;
    const char* m_marker;
    size_t m_length;
    bool m_valid = false;
    size_t m_from = 0, m_found = npos;
};

// One removal pass over text and its lower-case copy, kept in step. A
// removal never makes the text longer, so both are compacted in place.
template <typename Char>
void ApplyRemoval(std::basic_string<Char>& text, std::string& lower, const Removal& r)
{
    size_t markerLength = strlen(r.lowerMarker);
    size_t hit = FindIn(lower, 0, r.lowerMarker, markerLength);
    if (hit == npos)
        return;
    size_t write = hit, read = hit;
    while (hit != npos) {
        if (hit > read) {
            memmove(&text[write], &text[read], (hit - read) * sizeof(Char));
            memmove(&lower[write], &lower[read], hit - read);
            write += hit - read;
        }
        if (r.replacement) {
            text[write] = static_cast<Char>(r.replacement);
            lower[write] = r.replacement;
            ++write;
        }
        read = hit + markerLength;
        hit = FindIn(lower, read, r.lowerMarker, markerLength);
    }
    size_t rest = text.size() - read;
    memmove(&text[write], &text[read], rest * sizeof(Char));
    memmove(&lower[write], &lower[read], rest);
    text.resize(write + rest);
    lower.resize(write + rest);
}

template <typename Char>
char16_t Unit(Char c)
{
    return std::is_same<Char, char>::value ? static_cast<unsigned char>(c) : static_cast<char16_t>(c);
}

template <typename Char>
std::u16string Widen(const Char* s, size_t length)
{
    if constexpr (std::is_same<Char, char16_t>::value) {
        return std::u16string(s, length);
    } else {
        std::u16string out(length, u'\0');
        for (size_t i = 0; i < length; ++i)
            out[i] = static_cast<unsigned char>(s[i]);
        return out;
    }
}

bool PassesFilter(const std::u16string& title, const std::vector<std::u16string>& filterWords)
{
    if (filterWords.empty())
        return true;
    std::u16string upper = ToUpper(title);
    for (const std::u16string& word : filterWords)
        if (!word.empty() && upper.find(word) == npos)
            return false;
    return true;
}

// Cleans the body and reads its rows. lower holds the body in lower case on
// entry and is reused. Char is char when every character of the page fits
// in a byte (always so for pages the host fetched), else char16_t.
template <typename Char>
void ReadBody(std::basic_string<Char>& body, std::string& lower, uint32_t category,
              const std::vector<std::u16string>& filterWords, std::vector<SiteHit>* hits)
{
    for (const Removal& r : kRemovals)
        ApplyRemoval(body, lower, r);
    size_t end = body.size();
    while (end > 0 && IsBlank(Unit(body[end - 1])))
        --end;
    body.resize(end);

    // Reading the rows: markers match in the body's own case.
    const char* text;
    if constexpr (std::is_same<Char, char>::value) {
        text = body.data();
    } else {
        lower.resize(body.size());
        for (size_t i = 0; i < body.size(); ++i)
            lower[i] = static_cast<char>(Narrow(body[i]));
        text = lower.data();
    }
    size_t size = body.size();
    MarkerFinder linkEnd(text, size, ".php\">");
    MarkerFinder titleEnd(text, size, "</a>");
    MarkerFinder cellEnd(text, size, "</td>");
    MarkerFinder partsCellEnd(text, size, "</td>");
    MarkerFinder open(text, size, "[");
    MarkerFinder close(text, size, "]");

    size_t p = 0;
    for (;;) {
        size_t link = linkEnd.Find(p);
        if (link == npos)
            break;
        size_t titleStart = link + 6;
        size_t q = titleEnd.Find(titleStart);
        if (q == npos)
            break;
        std::u16string title = Widen(body.data() + titleStart, q - titleStart);
        if (!PassesFilter(title, filterWords)) {
            p = q;
            continue;
        }
        size_t firstCell = cellEnd.Find(q);
        if (firstCell == npos)
            break;
        size_t e = partsCellEnd.Find(firstCell + 1);
        if (e == npos)
            break;

        SiteHit hit;
        hit.name = std::move(title);
        hit.category = category;
        for (size_t c = q + 1; c < e;) {
            size_t b = open.Find(c + 1);
            if (b == npos || b > e)
                break;
            size_t k = close.Find(b + 1);
            if (k == npos || k > e)
                break;
            size_t nameEnd = k;
            while (nameEnd > b + 1 && IsBlank(static_cast<unsigned char>(text[nameEnd - 1])))
                --nameEnd;
            std::u16string part = Widen(body.data() + b + 1, nameEnd - (b + 1));
            hit.parts |= SitePartBit(part.data(), part.size());
            c = b + 1;
        }
        hits->push_back(std::move(hit));
        p = q;
    }
}

} // namespace

uint32_t SitePartBit(const char16_t* text, size_t length)
{
    for (size_t i = 0; i < 8; ++i) {
        const char* name = kPartNames[i];
        size_t n = strlen(name);
        if (n != length)
            continue;
        size_t k = 0;
        while (k < n && AsciiLower(text[k]) == static_cast<char16_t>(name[k]))
            ++k;
        if (k == n)
            return 1u << i;
    }
    return 0;
}

const char16_t* SitePartName(uint32_t bit)
{
    for (size_t i = 0; i < 8; ++i)
        if (bit == (1u << i))
            return kPartNames16[i];
    return u"";
}

void ReadResultPage(const char16_t* page, size_t length, uint32_t category,
                    const std::vector<std::u16string>& filterWords, std::vector<SiteHit>* hits)
{
    // Finding the table, in an upper-case copy of one byte per character,
    // which then serves as the body's lower-case copy.
    std::string shadow(length, '\0');
    bool wide = false;
    for (size_t i = 0; i < length; ++i) {
        char16_t c = page[i];
        wide |= c > 0xFF;
        unsigned char b = Narrow(c);
        shadow[i] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
    }
    size_t header = FindIn(shadow, 0, kHeaderMarker, kHeaderLength);
    if (header == npos)
        return;
    size_t bodyStart = header + kHeaderLength;
    size_t tableEnd = FindIn(shadow, bodyStart, "</TABLE>", 8);
    if (tableEnd == npos)
        return;

    // The two characters before "</TABLE>" are dropped.
    size_t bodyLength = tableEnd - bodyStart >= 2 ? tableEnd - 2 - bodyStart : 0;
    std::string& lower = shadow;
    for (size_t i = 0; i < bodyLength; ++i)
        lower[i] = LowerByte(static_cast<char>(Narrow(page[bodyStart + i])));
    lower.resize(bodyLength);

    if (wide) {
        std::u16string body(page + bodyStart, bodyLength);
        ReadBody(body, lower, category, filterWords, hits);
    } else {
        std::string body(bodyLength, '\0');
        for (size_t i = 0; i < bodyLength; ++i)
            body[i] = static_cast<char>(page[bodyStart + i]);
        ReadBody(body, lower, category, filterWords, hits);
    }
}

} // namespace platterbox
