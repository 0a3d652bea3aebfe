#include "plugins/deezer/DeezerAnswers.h"

#include "plugins/common/Addresses.h"
#include "plugins/common/JsonAnswer.h"
#include "plugins/common/SourceText.h"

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
        if (hits->size() >= kMaxHits)
            break;
        const std::string title = sources::Trim(StringMember(album, "title"));
        const std::string large = StringMember(album, "cover_xl");
        if (title.empty() || !IsCoverAddress(large))
            continue;
        long long id = 0;
        if (sources::IntegerMember(album, "id", &id) && !seen.insert(id).second)
            continue;
        std::string artist;
        if (const json* a = Member(album, "artist"))
            artist = sources::Trim(StringMember(*a, "name"));
        std::string preview = StringMember(album, "cover_big");
        if (!IsCoverAddress(preview))
            preview = large;
        sources::SourceHit hit;
        hit.name = sources::Utf8ToUtf16(artist.empty() ? title : artist + " \u2013 " + title);
        hit.Add(SF_PART_FRONT, {large, preview, std::string()});
        hits->push_back(std::move(hit));
    }
    return Answer::Albums;
}

bool KeepSearchAnswer(const std::string& bytes)
{
    std::vector<sources::SourceHit> hits;
    return ReadAlbumSearch(bytes, &hits) == Answer::Albums;
}

} // namespace deezer
