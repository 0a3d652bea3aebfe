/*
 * Turns an iTunes Search answer into hits for one medium: album searches keep collection rows,
 * film searches keep rows IsFilm accepts. The store country comes from ITUNES_COUNTRY or the
 * program language, and the address asks for music or movie entities by the single category. Each
 * artwork address is rewritten to the download and preview sizes through its last path segment,
 * with the preview kept as fallback. KeepSearchAnswer caches only answers with at least one row,
 * whatever the rows hold.
 */
#include "plugins/itunes/ITunesAnswers.h"

#include "plugins/common/Addresses.h"
#include "plugins/common/JsonAnswer.h"
#include "plugins/common/SourceText.h"

#include <algorithm>
#include <cstdlib>
#include <set>

using nlohmann::json;
using sources::Member;
using sources::StringMember;

namespace itunes {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// " (1999)" from "1999-05-17T07:00:00Z"; nothing when the date has no year.
std::string YearSuffix(const std::string& releaseDate)
{
    // A date shorter than four characters or not starting with four digits adds nothing: "99-01"
    // gives "", "1999-05-17..." gives " (1999)".
    if (releaseDate.size() < 4)
        return std::string();
    for (std::size_t i = 0; i < 4; ++i)
        if (!IsDigit(releaseDate[i]))
            return std::string();
    return " (" + releaseDate.substr(0, 4) + ")";
}

// The row's own id, as text; "" when it has none.
std::string IdOf(const json& row, const char* key)
{
    long long id = 0;
    // A numeric id and the same id as a string give the same text, so 123 and "123" count as one
    // album.
    if (sources::IntegerMember(row, key, &id))
        return std::to_string(id);
    return StringMember(row, key);
}

std::string ArtworkOf(const json& row)
{
    std::string address = StringMember(row, "artworkUrl100");
    // artworkUrl100 is preferred; artworkUrl60 is read only when the first is not a web address.
    if (!sources::IsWebAddress(address))
        address = StringMember(row, "artworkUrl60");
    return sources::IsWebAddress(address) ? address : std::string();
}

bool IsFilm(const json& row)
{
    const json* kind = Member(row, "kind");
    if (kind && kind->is_string())
        return kind->get_ref<const std::string&>() == "feature-movie";
    // Video rows have been reported without a kind: a film all the same when
    // its store page is a film's.
    if (kind && !kind->is_null())
        return false;
    return StringMember(row, "trackViewUrl").find("/movie/") != std::string::npos;
}

// A JPEG of at most size pixels a side.
sources::PictureSize AtMost(int size)
{
    sources::PictureSize s;
    s.atMost = static_cast<uint32_t>(size);
    s.type = "jpg";
    return s;
}

// Whether the address asks for "<size>x<size>bb.jpg".
bool EndsWithSize(const std::string& address, int size)
{
    const std::string segment = "/" + std::to_string(size) + "x" + std::to_string(size) + "bb.jpg";
    const std::size_t end = std::min(address.find_first_of("?#"), address.size());
    // The size must end the path: "/600x600bb.jpg?x" matches for 600, "/600x600bb.png" does not.
    return end >= segment.size() && address.compare(end - segment.size(), segment.size(), segment) == 0;
}

} // namespace

Media MediaOf(SfCategoryMask category)
{
    // Only a single category maps to a medium; a mask of several gives None.
    if (category == SF_CATEGORY_AUDIO)
        return Media::Albums;
    if (category == SF_CATEGORY_DVD || category == SF_CATEGORY_VCD || category == SF_CATEGORY_VHS)
        return Media::Films;
    return Media::None;
}

std::string CountryFor(const std::string& override, const std::string& language)
{
    // A two-letter override wins in any case: "gb" gives "GB"; anything else falls through to the
    // language.
    if (override.size() == 2 && IsLetter(override[0]) && IsLetter(override[1]))
        return {Upper(override[0]), Upper(override[1])};
    std::string code;
    for (char c : language) {
        if (!IsLetter(c))
            break;
        // Only the leading letters count, lowered: "de_DE.UTF-8" gives "de" and the store DE; any
        // other language gives US.
        code.push_back(static_cast<char>(c | 0x20));
    }
    if (code == "nl")
        return "NL";
    if (code == "de")
        return "DE";
    return "US";
}

std::string StoreCountry()
{
    const char* override = std::getenv("ITUNES_COUNTRY");
    const char* language = std::getenv("SLEEVEFIND_LANGUAGE");
    return CountryFor(override ? override : "", language ? language : "");
}

std::string SearchAddress(const std::string& endpoint, const std::string& words, const std::string& country,
                          Media media)
{
    // None gives an empty address rather than a search of the wrong medium.
    if (media == Media::None)
        return std::string();
    // An endpoint that already carries a query gets the parameters after '&'.
    const char* join = endpoint.find('?') == std::string::npos ? "?" : "&";
    return endpoint + join + "term=" + sources::UrlEncode(words) + "&country=" + country +
           (media == Media::Albums ? "&media=music&entity=album" : "&media=movie&entity=movie") + "&limit=50";
}

std::string ArtworkOfSize(const std::string& address, int size)
{
    const std::size_t end = std::min(address.find_first_of("?#"), address.size());
    const std::size_t slash = address.rfind('/', end == 0 ? 0 : end - 1);
    // Only a segment of the path: never the host.
    const std::size_t scheme = address.find("://");
    const std::size_t path = scheme == std::string::npos ? 0 : address.find('/', scheme + 3);
    // A slash before the path start would lie in the host, so such an address, or one with no
    // path, comes back unchanged.
    if (slash == std::string::npos || path == std::string::npos || slash < path)
        return address;
    // <W>x<H>bb[-Q].<ext>
    const std::string segment = address.substr(slash + 1, end - slash - 1);
    std::size_t i = 0;
    auto digits = [&segment, &i] {
        const std::size_t from = i;
        while (i < segment.size() && IsDigit(segment[i]))
            ++i;
        return i > from;
    };
    auto literal = [&segment, &i](const char* text) {
        const std::string t = text;
        if (segment.compare(i, t.size(), t) != 0)
            return false;
        i += t.size();
        return true;
    };
    // The segment must read <digits>x<digits>bb, an optional -<digits>, '.', then an extension of
    // letters or digits that ends it; any other form is left alone.
    if (!digits() || !literal("x") || !digits() || !literal("bb"))
        return address;
    if (i < segment.size() && segment[i] == '-') {
        ++i;
        if (!digits())
            return address;
    }
    if (!literal("."))
        return address;
    const std::size_t ext = i;
    while (i < segment.size() && (IsLetter(segment[i]) || IsDigit(segment[i])))
        ++i;
    if (i == ext || i != segment.size())
        return address;
    const std::string sized = std::to_string(size) + "x" + std::to_string(size) + "bb.jpg";
    // Only the segment is replaced and the query kept: ".../100x100bb.jpg?a" with size 600 gives
    // ".../600x600bb.jpg?a".
    return address.substr(0, slash + 1) + sized + address.substr(end);
}

bool ReadSearchAnswer(const std::string& bytes, Media media, std::vector<sources::SourceHit>* hits)
{
    hits->clear();
    json answer;
    // The store's answer starts with blank lines; the parser passes them.
    if (!sources::ParseJson(bytes, &answer) || !answer.is_object())
        return false;
    const json* results = Member(answer, "results");
    if (!results || !results->is_array())
        return false;
    std::set<std::string> seen;
    for (const json& row : *results) {
        // The cap counts kept hits, so rows skipped below do not use it up.
        if (hits->size() >= kMaxHits)
            break;
        if (!row.is_object())
            continue;
        std::string id, name;
        if (media == Media::Albums) {
            // An album search can also list the artist.
            if (StringMember(row, "wrapperType") != "collection")
                continue;
            const std::string album = sources::Trim(StringMember(row, "collectionName"));
            if (album.empty())
                continue;
            const std::string artist = sources::Trim(StringMember(row, "artistName"));
            name = artist.empty() ? album : artist + " \u2013 " + album;
            id = IdOf(row, "collectionId");
        } else if (media == Media::Films) {
            if (!IsFilm(row))
                continue;
            // A film's collection is a bundle it is sold in; the title is its own.
            name = sources::Trim(StringMember(row, "trackName"));
            if (name.empty())
                continue;
            id = IdOf(row, "trackId");
        } else {
            continue;
        }
        const std::string artwork = ArtworkOf(row);
        if (artwork.empty())
            continue;
        // A row without an id is never treated as a duplicate.
        if (!id.empty() && !seen.insert(id).second)
            continue;
        name += YearSuffix(StringMember(row, "releaseDate"));

        sources::SourceHit hit;
        hit.name = sources::Utf8ToUtf16(name);
        const std::string large = ArtworkOfSize(artwork, kDownloadSize);
        const std::string preview = ArtworkOfSize(artwork, kPreviewSize);
        // Should the large rendering fail, the preview's size still makes a cover.
        sources::PartImage image;
        image.image = large;
        image.preview = preview;
        // When ArtworkOfSize left the address alone, large and preview are the same and no
        // fallback is kept.
        if (preview != large)
            image.fallback = preview;
        // The store renders at most the size asked, never more than it has.
        if (EndsWithSize(large, kDownloadSize))
            image.size = AtMost(kDownloadSize);
        if (!image.fallback.empty() && EndsWithSize(preview, kPreviewSize))
            image.fallbackSize = AtMost(kPreviewSize);
        hit.Add(SF_PART_FRONT, image);
        hits->push_back(std::move(hit));
    }
    return true;
}

bool KeepSearchAnswer(const std::string& bytes)
{
    json answer;
    if (!sources::ParseJson(bytes, &answer))
        return false;
    const json* results = Member(answer, "results");
    // Unlike ReadSearchAnswer, an empty results list is not kept, so a search that found nothing
    // asks again next time.
    return results && results->is_array() && !results->empty();
}

} // namespace itunes
