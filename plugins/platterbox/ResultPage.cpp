#include "plugins/platterbox/ResultPage.h"

#include "plugins/platterbox/SiteText.h"

#include <cstring>
#include <string_view>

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

size_t FindIn(const std::string& hay, size_t from, const char* needle, size_t needleLength)
{
    if (from > hay.size() || needleLength > hay.size() - from)
        return npos;
    const void* hit = memmem(hay.data() + from, hay.size() - from, needle, needleLength);
    return hit ? static_cast<const char*>(hit) - hay.data() : npos;
}

// Finds one marker from increasing (or repeated) positions; remembers the
// last answer so that a search that cannot have moved is not repeated, which
// keeps a page whose closing markers are far away or missing linear.
class MarkerFinder
{
public:
    MarkerFinder(const std::string& hay, const char* marker)
        : m_hay(hay), m_marker(marker), m_length(strlen(marker))
    {
    }
    size_t Find(size_t from)
    {
        if (m_valid && from >= m_from && (m_found == npos || from <= m_found))
            return m_found;
        m_from = from;
        m_found = FindIn(m_hay, from, m_marker, m_length);
        m_valid = true;
        return m_found;
    }

private:
    const std::string& m_hay;
    const char* m_marker;
    size_t m_length;
    bool m_valid = false;
    size_t m_from = 0, m_found = npos;
};

// One removal pass over text and its lower-case shadow, kept in step.
void ApplyRemoval(std::u16string& text, std::string& lower, const Removal& r)
{
    size_t markerLength = strlen(r.lowerMarker);
    size_t hit = FindIn(lower, 0, r.lowerMarker, markerLength);
    if (hit == npos)
        return;
    std::u16string newText;
    std::string newLower;
    newText.reserve(text.size());
    newLower.reserve(lower.size());
    size_t from = 0;
    while (hit != npos) {
        newText.append(text, from, hit - from);
        newLower.append(lower, from, hit - from);
        if (r.replacement) {
            newText += static_cast<char16_t>(r.replacement);
            newLower += r.replacement;
        }
        from = hit + markerLength;
        hit = FindIn(lower, from, r.lowerMarker, markerLength);
    }
    newText.append(text, from, npos);
    newLower.append(lower, from, npos);
    text.swap(newText);
    lower.swap(newLower);
}

bool TitlePassesFilter(const char16_t* title, size_t length, const std::vector<std::u16string>& filterWords)
{
    if (filterWords.empty())
        return true;
    std::u16string upper(title, length);
    for (char16_t& c : upper)
        c = UpperLatin1(c);
    for (const std::u16string& word : filterWords)
        if (!word.empty() && upper.find(word) == npos)
            return false;
    return true;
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
    // Finding the table, in an upper-case copy.
    std::string upper(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        unsigned char b = Narrow(page[i]);
        upper[i] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
    }
    size_t header = FindIn(upper, 0, kHeaderMarker, kHeaderLength);
    if (header == npos)
        return;
    size_t bodyStart = header + kHeaderLength;
    size_t tableEnd = FindIn(upper, bodyStart, "</TABLE>", 8);
    if (tableEnd == npos)
        return;
    upper.clear();
    upper.shrink_to_fit();

    // The two characters before "</TABLE>" are dropped.
    std::u16string body;
    if (tableEnd - bodyStart >= 2)
        body.assign(page + bodyStart, tableEnd - 2 - bodyStart);

    // Cleaning, found in a lower-case shadow of the body.
    std::string lower(body.size(), '\0');
    for (size_t i = 0; i < body.size(); ++i) {
        unsigned char b = Narrow(body[i]);
        lower[i] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    }
    for (const Removal& r : kRemovals)
        ApplyRemoval(body, lower, r);
    lower.clear();
    lower.shrink_to_fit();
    size_t end = body.size();
    while (end > 0 && IsBlank(body[end - 1]))
        --end;
    body.resize(end);

    // Reading the rows: markers match in the body's own case.
    std::string text(body.size(), '\0');
    for (size_t i = 0; i < body.size(); ++i)
        text[i] = static_cast<char>(Narrow(body[i]));
    MarkerFinder linkEnd(text, ".php\">");
    MarkerFinder titleEnd(text, "</a>");
    MarkerFinder cellEnd(text, "</td>");
    MarkerFinder partsCellEnd(text, "</td>");
    MarkerFinder open(text, "[");
    MarkerFinder close(text, "]");

    size_t p = 0;
    for (;;) {
        size_t link = linkEnd.Find(p);
        if (link == npos)
            break;
        size_t titleStart = link + 6;
        size_t q = titleEnd.Find(titleStart);
        if (q == npos)
            break;
        if (!TitlePassesFilter(body.data() + titleStart, q - titleStart, filterWords)) {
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
        hit.name.assign(body, titleStart, q - titleStart);
        hit.category = category;
        for (size_t c = q + 1; c < e;) {
            size_t b = open.Find(c + 1);
            if (b == npos || b > e)
                break;
            size_t k = close.Find(b + 1);
            if (k == npos || k > e)
                break;
            size_t nameEnd = k;
            while (nameEnd > b + 1 && IsBlank(body[nameEnd - 1]))
                --nameEnd;
            hit.parts |= SitePartBit(body.data() + b + 1, nameEnd - (b + 1));
            c = b + 1;
        }
        hits->push_back(std::move(hit));
        p = q;
    }
}

} // namespace platterbox
