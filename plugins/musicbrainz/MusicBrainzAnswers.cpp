#include "plugins/musicbrainz/MusicBrainzAnswers.h"

#include "plugins/common/JsonAnswer.h"
#include "plugins/common/SourceText.h"

#include <cctype>
#include <map>

using nlohmann::json;
using sources::Member;
using sources::StringMember;

namespace musicbrainz {

namespace {

// MBIDs are UUIDs; anything else never reaches an address.
bool IsMbid(const std::string& id)
{
    if (id.size() != 36)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i])))
            return false;
    }
    return true;
}

std::string ArtistCredit(const json& release)
{
    const json* credits = Member(release, "artist-credit");
    std::string out;
    if (!credits || !credits->is_array())
        return out;
    for (const json& credit : *credits) {
        std::string name = StringMember(credit, "name");
        if (name.empty()) {
            const json* artist = Member(credit, "artist");
            if (artist)
                name = StringMember(*artist, "name");
        }
        out += name + StringMember(credit, "joinphrase");
    }
    return sources::Trim(out);
}

// "2×CD + DVD": each format once with its count, in the order met.
std::string Formats(const json& release)
{
    const json* media = Member(release, "media");
    if (!media || !media->is_array())
        return std::string();
    std::vector<std::pair<std::string, int>> counts;
    for (const json& medium : *media) {
        std::string format = sources::Trim(StringMember(medium, "format"));
        if (format.empty())
            continue;
        bool found = false;
        for (auto& c : counts)
            if (c.first == format) {
                ++c.second;
                found = true;
            }
        if (!found)
            counts.emplace_back(format, 1);
    }
    std::string out;
    for (const auto& c : counts) {
        if (!out.empty())
            out += " + ";
        if (c.second > 1)
            out += std::to_string(c.second) + "\xC3\x97";   // U+00D7
        out += c.first;
    }
    return out;
}

std::string Year(const json& release)
{
    std::string date = StringMember(release, "date");
    if (date.size() < 4)
        return std::string();
    for (int i = 0; i < 4; ++i)
        if (!std::isdigit(static_cast<unsigned char>(date[i])))
            return std::string();
    return date.substr(0, 4);
}

std::string ReleaseName(const json& release, const std::string& title)
{
    std::string details;
    for (const std::string& piece :
         {Year(release), sources::Trim(StringMember(release, "country")), Formats(release)}) {
        if (piece.empty())
            continue;
        if (!details.empty())
            details += ", ";
        details += piece;
    }
    std::string name = ArtistCredit(release);
    if (!name.empty())
        name += " \xE2\x80\x93 ";   // U+2013
    name += title;
    if (!details.empty())
        name += " (" + details + ")";
    return name;
}

bool HasType(const json& image, const char* type)
{
    const json* types = Member(image, "types");
    if (!types || !types->is_array())
        return false;
    for (const json& t : *types)
        if (t.is_string() && t.get_ref<const std::string&>() == type)
            return true;
    return false;
}

} // namespace

std::string SearchAddress(const std::string& base, const std::string& words)
{
    return base + "release/?query=" + sources::UrlEncode(sources::LuceneEscape(words)) + "&fmt=json&limit=25";
}

std::string ListingAddress(const std::string& base, const std::string& id)
{
    return base + "release/" + id;
}

bool ReadReleaseSearch(const std::string& bytes, std::vector<Release>* releases)
{
    releases->clear();
    json answer;
    if (!sources::ParseJson(bytes, &answer))
        return false;
    const json* list = Member(answer, "releases");
    if (!list || !list->is_array())
        return false;
    for (const json& release : *list) {
        if (releases->size() >= kMaxReleases)
            break;
        std::string id = StringMember(release, "id");
        std::string title = sources::Trim(StringMember(release, "title"));
        if (!IsMbid(id) || title.empty())
            continue;
        bool repeat = false;
        for (const Release& r : *releases)
            repeat = repeat || r.id == id;
        if (repeat)
            continue;
        releases->push_back({id, sources::Utf8ToUtf16(ReleaseName(release, title))});
    }
    return true;
}

bool ReadCoverListing(const std::string& bytes, sources::SourceHit* hit)
{
    json answer;
    if (!sources::ParseJson(bytes, &answer))
        return false;
    const json* images = Member(answer, "images");
    if (!images || !images->is_array())
        return false;
    SfPartMask nextMedium = SF_PART_CD1;
    for (const json& image : *images) {
        sources::PartImage part;
        part.image = StringMember(image, "image");
        if (part.image.empty())
            continue;
        if (const json* thumbs = Member(image, "thumbnails")) {
            part.preview = StringMember(*thumbs, "500");
            if (part.preview.empty())
                part.preview = StringMember(*thumbs, "large");
        }
        auto offer = [&](SfPartMask bit) {
            if (!(hit->parts & bit))
                hit->Add(bit, part);
        };
        if (sources::TrueMember(image, "front") || HasType(image, "Front"))
            offer(SF_PART_FRONT);
        if (sources::TrueMember(image, "back") || HasType(image, "Back"))
            offer(SF_PART_BACK);
        if (HasType(image, "Medium") && nextMedium <= SF_PART_CD4) {
            offer(nextMedium);
            nextMedium <<= 1;
        }
        if (HasType(image, "Booklet"))
            offer(SF_PART_INSIDE);
        if (HasType(image, "Tray"))
            offer(SF_PART_INLAY);
    }
    return true;
}

} // namespace musicbrainz
