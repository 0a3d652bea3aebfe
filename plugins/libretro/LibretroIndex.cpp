/*
 * Turns a folder index page into box-art file names and ranks those names against typed words.
 * ReadFileList finds each "<a" tag, HrefOfTag pulls its href, and NameOfHref decodes entities and
 * then %XX and keeps only plain PNG names of this folder. PrepareList splits every name once into
 * title words, tag words and a squashed title, so BestMatches can score a search against whole
 * lists with Match. Results are ordered by the MatchScore key, then case-insensitively by name,
 * then by place.
 */
#include "plugins/libretro/LibretroIndex.h"

#include "plugins/common/SourceText.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_set>

namespace libretro {

namespace {

// ASCII only: bytes of UTF-8 sequences pass unchanged.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Only s is lowered, so word must already be lower case. An at past the end gives false instead of
// reading out of range.
bool StartsWithNoCase(const std::string& s, std::size_t at, const char* word)
{
    const std::size_t n = std::strlen(word);
    if (at > s.size() || s.size() - at < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (Lower(s[at + i]) != word[i])
            return false;
    return true;
}

bool EndsWith(const std::string& s, const char* end)
{
    const std::size_t n = std::strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// Returns -1 for any other character. It also serves decimal digits, where callers reject values
// above 9.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// &amp; &lt; &gt; &quot; &apos; and numeric references; anything else, or a
// number that names no character, stays as written.
std::string DecodeEntities(const std::string& s)
{
    // Each name includes its ';', so a match consumes the whole reference, and "&amp" without ';'
    // stays literal.
    static const struct {
        const char* name;
        char c;
    } named[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        bool done = false;
        for (const auto& n : named) {
            if (StartsWithNoCase(s, i + 1, n.name)) {
                out.push_back(n.c);
                // i lands on the ';', and the loop's ++i steps past it.
                i += std::strlen(n.name);
                done = true;
                break;
            }
        }
        // i + 2 < size guarantees s[i + 2] exists before testing for 'x'.
        if (!done && i + 2 < s.size() && s[i + 1] == '#') {
            const bool hex = s[i + 2] == 'x' || s[i + 2] == 'X';
            std::size_t j = i + (hex ? 3 : 2);
            unsigned long cp = 0;
            std::size_t digits = 0;
            // At most 8 digits, so cp stays within 32 bits and cannot overflow unsigned long.
            for (; j < s.size() && digits < 8; ++j, ++digits) {
                const int v = HexValue(s[j]);
                if (v < 0 || (!hex && v > 9))
                    break;
                cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v);
            }
            // For "&#x41;", hex is true, j starts at the '4', cp becomes 0x41 with j on the ';',
            // and 'A' is appended. "&#0;", surrogates and anything above 0x10FFFF fail this test.
            if (digits > 0 && j < s.size() && s[j] == ';' && cp > 0 && cp <= 0x10FFFF &&
                (cp < 0xD800 || cp > 0xDFFF)) {
                sources::AppendUtf8(&out, static_cast<char32_t>(cp));
                i = j;
                done = true;
            }
        }
        // Only the '&' is written here; the characters after it are copied by the following
        // iterations.
        if (!done)
            out.push_back('&');
    }
    return out;
}

// %XX to its byte; a "%" without two hex digits stays.
std::string DecodePercent(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        int hi, lo;
        // Needs both digits inside the string, so a trailing "%4" stays; "%20" becomes a space.
        // Decoded bytes may be control bytes, which NameOfHref rejects afterwards.
        if (s[i] == '%' && i + 2 < s.size() && (hi = HexValue(s[i + 1])) >= 0 && (lo = HexValue(s[i + 2])) >= 0) {
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A scheme ("http:", "javascript:") makes a reference absolute; Apache
// writes "./" before a name whose first part would read as one.
bool HasScheme(const std::string& ref)
{
    // The first character must be a letter, then letters, digits, '+', '-' or '.' up to a ':'.
    // "Zork: Grand.png" reads as scheme "Zork", which is why such a name arrives as "./Zork:
    // Grand.png".
    if (ref.empty() || !((ref[0] >= 'a' && ref[0] <= 'z') || (ref[0] >= 'A' && ref[0] <= 'Z')))
        return false;
    for (char c : ref) {
        if (c == ':')
            return true;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
              c == '.'))
            return false;
    }
    return false;
}

// The PNG name an href names in this folder, or "".
std::string NameOfHref(const std::string& raw)
{
    // Entities first, then %XX: "%26amp;" becomes "&amp;" and stays that way, not "&". After a
    // "./" prefix, HasScheme is not asked, so a ':' in the name is kept.
    std::string ref = DecodeEntities(raw);
    if (ref.compare(0, 2, "./") == 0)
        ref.erase(0, 2);
    else if (HasScheme(ref))
        return std::string();
    // Sort links, the parent, other folders, other places.
    if (ref.empty() || ref[0] == '?' || ref[0] == '#' || ref.find('/') != std::string::npos)
        return std::string();
    // '/' is checked on the still-encoded reference, so a "%2F" is no path separator here; a
    // decoded '/' is caught by the byte check below.
    std::string name = DecodePercent(ref);
    // The test is case-sensitive, so ".PNG" files are left out. A name that is only ".png" would
    // be empty, and the limit allows kMaxNameBytes plus the extension.
    if (!EndsWith(name, ".png") || name.size() == 4 || name.size() > kMaxNameBytes + 4)
        return std::string();
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/')
            return std::string();
    // Drops ".png".
    name.resize(name.size() - 4);
    return name;
}

// The value of the href attribute of the tag whose name ends at i (just past
// "<a"); i moves past the tag. "" when it has none.
std::string HrefOfTag(const std::string& page, std::size_t* i)
{
    // Each pass of the outer loop reads one attribute: it skips spaces and '/', reads a name up to
    // a space, '=', '>' or '/', and then reads an optional quoted or bare value. A quoted value
    // may hold '>' without ending the tag.
    std::string href;
    std::size_t at = *i;
    const std::size_t n = page.size();
    while (at < n && page[at] != '>') {
        while (at < n && (IsSpace(page[at]) || page[at] == '/'))
            ++at;
        const std::size_t nameStart = at;
        while (at < n && !IsSpace(page[at]) && page[at] != '=' && page[at] != '>' && page[at] != '/')
            ++at;
        const std::size_t nameEnd = at;
        while (at < n && IsSpace(page[at]))
            ++at;
        std::string value;
        bool hasValue = false;
        if (at < n && page[at] == '=') {
            ++at;
            while (at < n && IsSpace(page[at]))
                ++at;
            hasValue = true;
            if (at < n && (page[at] == '"' || page[at] == '\'')) {
                const char quote = page[at++];
                // A value never closed is the page cut short: no value.
                const std::size_t end = page.find(quote, at);
                if (end == std::string::npos) {
                    *i = n;
                    return std::string();
                }
                value = page.substr(at, end - at);
                at = end + 1;
            } else {
                const std::size_t start = at;
                while (at < n && !IsSpace(page[at]) && page[at] != '>')
                    ++at;
                value = page.substr(start, at - start);
            }
        }
        // "href" is matched case-insensitively and only the first href counts. An href without '='
        // is ignored.
        if (nameEnd - nameStart == 4 && StartsWithNoCase(page, nameStart, "href") && hasValue && href.empty())
            href = std::move(value);
        if (nameEnd == nameStart && !hasValue && at < n && page[at] != '>')
            ++at;   // a stray character: step over it
    }
    *i = at;
    return href;
}

// word must be lower case and non-empty; it is used to find "index of".
bool ContainsNoCase(const std::string& s, const char* word)
{
    const char first = word[0];
    for (std::size_t i = 0; i < s.size(); ++i)
        if (Lower(s[i]) == first && StartsWithNoCase(s, i, word))
            return true;
    return false;
}

// Words of lower-case ASCII letters, digits and any non-ASCII bytes; an
// apostrophe joins ("Clancy's" is "clancys"), every other character parts.
std::vector<std::string> Words(const std::string& s)
{
    std::vector<std::string> words;
    std::string word;
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Non-ASCII bytes go into a word unchanged, so accented capitals are not folded. "Tom
        // Clancy's Ghost-Recon" gives tom, clancys, ghost, recon.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80) {
            word.push_back(ch);
        } else if (c >= 'A' && c <= 'Z') {
            word.push_back(Lower(ch));
        } else if (c != '\'') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// "and" counts as much as "&", which the collection writes as "_" or keeps:
// it is no word to match at all.
void DropAnd(std::vector<std::string>* words)
{
    words->erase(std::remove(words->begin(), words->end(), "and"), words->end());
}

// All lower case, since they are compared with words Words has already lowered.
const char* const kArticles[] = {"the", "a", "an", "la", "le", "les", "el", "los", "las", "il", "lo", "gli",
                                 "der", "die", "das", "de", "het", "een", "un", "une", "ein", "eine"};

bool IsArticle(const std::string& word)
{
    for (const char* a : kArticles)
        if (word == a)
            return true;
    return false;
}

// "Title, The" and "Title, The - Subtitle" as "The Title ...".
std::string ArticleInFront(const std::string& title)
{
    // For "Legend of Zelda, The - Ocarina", the word after the comma is "the" and the rest is " -
    // Ocarina", giving "The Legend of Zelda - Ocarina". A comma before a non-article, as in
    // "Hello, World", is passed over for the next ", ".
    for (std::size_t comma = title.find(", "); comma != std::string::npos; comma = title.find(", ", comma + 1)) {
        std::size_t end = comma + 2;
        while (end < title.size() && ((title[end] >= 'a' && title[end] <= 'z') || (title[end] >= 'A' && title[end] <= 'Z')))
            ++end;
        std::string word;
        for (std::size_t k = comma + 2; k < end; ++k)
            word.push_back(Lower(title[k]));
        if (word.empty() || !IsArticle(word))
            continue;
        const std::string rest = title.substr(end);
        // The article must end the title or come just before a " - " subtitle; otherwise the
        // search goes on.
        if (sources::Trim(rest).empty() || rest.compare(0, 3, " - ") == 0)
            return title.substr(comma + 2, end - comma - 2) + " " + title.substr(0, comma) + rest;
    }
    return title;
}

bool Contains(const std::vector<std::string>& words, const std::string& w)
{
    return std::find(words.begin(), words.end(), w) != words.end();
}

bool SameWithoutArticle(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a == b)
        return true;
    // A skip is 0 for an empty vector, so the size subtraction cannot wrap. "the zelda" equals
    // "zelda".
    const std::size_t skipA = !a.empty() && IsArticle(a[0]) ? 1 : 0;
    const std::size_t skipB = !b.empty() && IsArticle(b[0]) ? 1 : 0;
    return a.size() - skipA == b.size() - skipB && std::equal(a.begin() + skipA, a.end(), b.begin() + skipB);
}

auto Key(const MatchScore& s)
{
    // The field order is the ranking: fewer missing words first, then fewer found only in tags,
    // then fewer loose, then exact titles, then fewer extra title words. matched is not part of
    // it.
    return std::make_tuple(s.missing, s.inTags, s.loose, s.notExact, s.extra);
}

int CompareNoCase(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(Lower(a[i])), y = static_cast<unsigned char>(Lower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Names equal apart from case fall back to a plain compare, and a shorter prefix sorts first,
    // so the order is total.
    return a.size() == b.size() ? a.compare(b) : (a.size() < b.size() ? -1 : 1);
}

} // namespace

std::vector<std::string> Folders(SfCategoryMask category)
{
    switch (category) {
    case SF_CATEGORY_PSX: return {"Sony - PlayStation"};
    case SF_CATEGORY_PSX2: return {"Sony - PlayStation 2"};
    case SF_CATEGORY_XBOX: return {"Microsoft - Xbox"};
    case SF_CATEGORY_GAMECUBE: return {"Nintendo - GameCube"};
    case SF_CATEGORY_GAMEBOY:
        return {"Nintendo - Game Boy", "Nintendo - Game Boy Color", "Nintendo - Game Boy Advance"};
    case SF_CATEGORY_DREAMCAST: return {"Sega - Dreamcast"};
    case SF_CATEGORY_CDI: return {"Philips - CD-i"};
    case SF_CATEGORY_PC: return {"DOS"};
    default: return {};
    }
}

std::string BaseAddress()
{
    return sources::ServiceAddress("LIBRETRO_THUMBNAILS_URL", "https://thumbnails.libretro.com/", true);
}

std::string ListAddress(const std::string& base, const std::string& folder)
{
    // No slash is added before the folder: base must already end in '/', as BaseAddress gives it.
    return base + sources::UrlEncode(folder) + "/Named_Boxarts/";
}

std::string PictureAddress(const std::string& base, const std::string& folder, const std::string& name)
{
    return ListAddress(base, folder) + sources::UrlEncode(name + ".png");
}

bool ReadFileList(const std::string& page, std::vector<std::string>* names)
{
    names->clear();
    std::unordered_set<std::string> seen;
    const std::size_t n = page.size();
    // Each pass finds the next '<' and needs an 'a' followed by a space or '>', so "<abbr" and
    // "</a>" are skipped while "<A" is taken. HrefOfTag moves i past the tag before the next
    // search.
    for (std::size_t i = page.find('<'); i != std::string::npos && i < n; i = page.find('<', i)) {
        ++i;
        if (i + 1 >= n || Lower(page[i]) != 'a' || !(IsSpace(page[i + 1]) || page[i + 1] == '>'))
            continue;
        ++i;
        std::string name = NameOfHref(HrefOfTag(page, &i));
        // A name linked twice, such as by an icon and its text, keeps its first place.
        if (name.empty() || !seen.insert(name).second)
            continue;
        names->push_back(std::move(name));
        if (names->size() >= kMaxNames)
            break;
    }
    // A page with no PNG link but an "Index of" anywhere in it, in any case, is an empty folder; a
    // page with neither gives false.
    return !names->empty() || ContainsNoCase(page, "index of");
}

PreparedName PrepareName(const std::string& name)
{
    PreparedName p;
    // The search for "(" or "[" starts at 1, so a name opening with a group still has a title. For
    // "Crash Bandicoot (USA) [b]", the title is "Crash Bandicoot " and the tags are usa and b.
    std::size_t cut = name.find_first_of("([", 1);
    if (cut == std::string::npos)
        cut = name.size();
    std::vector<std::string> title = Words(ArticleInFront(name.substr(0, cut)));
    // squashed is built before DropAnd and after the article move, so it keeps "and" and the
    // leading article.
    for (const std::string& w : title)
        p.squashed += w;
    DropAnd(&title);
    p.title = std::move(title);
    p.tags = Words(name.substr(cut));
    return p;
}

PreparedWords PrepareWords(const std::string& typed)
{
    PreparedWords p;
    p.words = Words(typed);
    DropAnd(&p.words);
    return p;
}

MatchScore Match(const PreparedWords& words, const PreparedName& name)
{
    MatchScore s;
    // With no words, matched stays false, so BestMatches never lists the name.
    if (words.words.empty())
        return s;
    int inTitle = 0;
    // Each word counts once, in the first place it fits: a whole title word, then (3+ characters)
    // inside the squashed title as loose, then a tag, else missing. Typed "spiderman" against the
    // title "spider man" is loose.
    for (const std::string& w : words.words) {
        if (Contains(name.title, w)) {
            ++inTitle;
        } else if (w.size() >= 3 && name.squashed.find(w) != std::string::npos) {
            ++inTitle;
            ++s.loose;
        } else if (Contains(name.tags, w)) {
            ++s.inTags;
        } else {
            ++s.missing;
        }
    }
    // Matched when at least one word is found anywhere, tags included.
    s.matched = s.missing < static_cast<int>(words.words.size());
    s.notExact = SameWithoutArticle(name.title, words.words) ? 0 : 1;
    // With a title of 3 words and 1 typed word in it, extra is 2. A typed word given twice can
    // raise inTitle above the title size, so the value is clamped at 0.
    s.extra = std::max(0, static_cast<int>(name.title.size()) - inTitle);
    return s;
}

bool Better(const MatchScore& a, const MatchScore& b)
{
    return Key(a) < Key(b);
}

NameList PrepareList(std::vector<std::string> names)
{
    NameList list;
    list.prepared.reserve(names.size());
    for (const std::string& name : names)
        list.prepared.push_back(PrepareName(name));
    list.names = std::move(names);
    return list;
}

std::vector<Place> BestMatches(const std::string& typed, const std::vector<const NameList*>& lists,
                               std::size_t limit)
{
    const PreparedWords words = PrepareWords(typed);
    struct Found
    {
        MatchScore score;
        const std::string* name;
        Place place;
    };
    std::vector<Found> found;
    for (std::size_t l = 0; l < lists.size(); ++l) {
        const NameList& list = *lists[l];
        // The smaller size keeps every index valid in both vectors.
        const std::size_t count = std::min(list.names.size(), list.prepared.size());
        for (std::size_t i = 0; i < count; ++i) {
            MatchScore s = Match(words, list.prepared[i]);
            if (s.matched)
                found.push_back({s, &list.names[i], {l, i}});
        }
    }
    auto better = [](const Found& a, const Found& b) {
        if (Key(a.score) != Key(b.score))
            return Key(a.score) < Key(b.score);
        // Equal scores are ordered by name case-insensitively, then by list and index, so equal
        // names in two Game Boy folders still have a fixed order; partial_sort itself is not
        // stable.
        const int c = CompareNoCase(*a.name, *b.name);
        if (c != 0)
            return c < 0;
        return std::tie(a.place.list, a.place.index) < std::tie(b.place.list, b.place.index);
    };
    // No matches or a limit of 0 gives an empty result; only the first keep entries are sorted.
    const std::size_t keep = std::min(limit, found.size());
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(keep), found.end(), better);
    std::vector<Place> best;
    best.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i)
        best.push_back(found[i].place);
    return best;
}

} // namespace libretro
