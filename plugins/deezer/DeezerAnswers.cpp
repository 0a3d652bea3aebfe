/*
 * Builds the Deezer album-search address and turns its JSON answer into hits, sorting error
 * objects into busy and refused answers. An album is kept only with a title and a cover_xl address
 * that names a picture; repeated ids are skipped. The size of each cover is read from the cover
 * address's own last segment. KeepSearchAnswer runs the same reader, so the cache keeps only
 * answers that read as an album list.
 */
#include "plugins/deezer/DeezerAnswers.h"

#include "plugins/common/Addresses.h"
#include "plugins/common/JsonAnswer.h"
#include "plugins/common/SourceText.h"

#include <algorithm>
#include <set>

using nlohmann::json;
using sources::Member;
using sources::StringMember;

namespace deezer {

namespace {

// A cover address the service gives an album without artwork names no
// picture: ".../images/cover//1000x1000-000000-80-0-0.jpg".
bool IsCoverAddress(const std::string& address)
{
    return sources::IsWebAddress(address) && address.find("/images/cover//") == std::string::npos;
}

// The size a cover address names in its last segment,
// ".../1000x1000-000000-80-0-0.jpg", and its type; nothing from another form.
sources::PictureSize SizeOf(const std::string& address)
{
    sources::PictureSize size;
    // The query or fragment is cut off first, so ".../1000x1000-0.jpg?x=1" still yields its
    // segment; rfind starts one before end.
    const std::size_t end = std::min(address.find_first_of("?#"), address.size());
    const std::size_t slash = address.rfind('/', end == 0 ? 0 : end - 1);
    if (slash == std::string::npos)
        return size;
    const std::string segment = address.substr(slash + 1, end - slash - 1);
    std::size_t i = 0;
    auto number = [&segment, &i](uint32_t* value) {
        const std::size_t from = i;
        uint32_t n = 0;
        // Five digits at most: no cover is larger, and nothing overflows.
        while (i < segment.size() && i - from < 5 && segment[i] >= '0' && segment[i] <= '9')
            n = n * 10 + static_cast<uint32_t>(segment[i++] - '0');
        *value = n;
        // A number needs at least one digit and must not be zero, so "0x0-..." gives no size.
        return i > from && n > 0;
    };
    uint32_t width = 0, height = 0;
    // The segment must read <width>x<height> followed by '-' or '.': "1000x1000-000000-80-0-0.jpg"
    // gives 1000 by 1000, "1000x1000bb.jpg" gives nothing.
    if (!number(&width) || i >= segment.size() || segment[i++] != 'x' || !number(&height) ||
        i >= segment.size() || (segment[i] != '-' && segment[i] != '.'))
        return size;
    size.width = width;
    size.height = height;
    size.type = sources::PictureTypeOf(address);
    return size;
}

} // namespace

std::string SearchAddress(const std::string& base, const std::string& words)
{
    return base + "search/album?q=" + sources::UrlEncode(words) + "&limit=50";
}

Answer ReadAlbumSearch(const std::string& bytes, std::vector<sources::SourceHit>* hits)
{
    hits->clear();
    json answer;
    if (!sources::ParseJson(bytes, &answer) || !answer.is_object())
        return Answer::Unreadable;
    if (const json* error = Member(answer, "error")) {
        long long code = 0;
        // Codes 4 and 700 are answered as Busy so the caller may ask again; any other error, even
        // one without a readable code, is a refusal.
        if (sources::IntegerMember(*error, "code", &code) && (code == 4 || code == 700))
            return Answer::Busy;
        return Answer::Refused;
    }
    const json* data = Member(answer, "data");
    // No "data" at all reads as no albums, as an empty list would.
    if (!data)
        return Answer::Albums;
    if (!data->is_array())
        return Answer::Unreadable;
    std::set<long long> seen;
    for (const json& album : *data) {
        // The cap counts kept hits, not rows, so rows skipped below do not use up the 50.
        if (hits->size() >= kMaxHits)
            break;
        const std::string title = sources::Trim(StringMember(album, "title"));
        const std::string large = StringMember(album, "cover_xl");
        if (title.empty() || !IsCoverAddress(large))
            continue;
        long long id = 0;
        // An album without a readable id is kept unchecked; only a repeated id is dropped.
        if (sources::IntegerMember(album, "id", &id) && !seen.insert(id).second)
            continue;
        std::string artist;
        if (const json* a = Member(album, "artist"))
            artist = sources::Trim(StringMember(*a, "name"));
        std::string preview = StringMember(album, "cover_big");
        // A missing or pictureless cover_big falls back to the large cover as preview.
        if (!IsCoverAddress(preview))
            preview = large;
        sources::SourceHit hit;
        // The name is "Artist – Album" with an en dash, or the title alone when there is no
        // artist.
        hit.name = sources::Utf8ToUtf16(artist.empty() ? title : artist + " \u2013 " + title);
        sources::PartImage image;
        image.image = large;
        image.preview = preview;
        image.size = SizeOf(large);
        hit.Add(SF_PART_FRONT, image);
        hits->push_back(std::move(hit));
    }
    return Answer::Albums;
}

bool KeepSearchAnswer(const std::string& bytes)
{
    std::vector<sources::SourceHit> hits;
    // A busy, refused or unreadable answer is not cached, so the next search asks the service
    // again.
    return ReadAlbumSearch(bytes, &hits) == Answer::Albums;
}

} // namespace deezer
