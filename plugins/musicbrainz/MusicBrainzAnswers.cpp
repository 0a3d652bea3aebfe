#include "plugins/musicbrainz/MusicBrainzAnswers.h"

#include "plugins/common/Addresses.h"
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

// Search answers of some years give a credit only its artist's name.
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

const json* Media(const json& release)
{
    const json* media = Member(release, "media");
    return media && media->is_array() ? media : nullptr;
}

// "2×CD + DVD": each format once with its count, in the order met, from the
// first kMaxMedia media; "+ 5 more" for the rest.
std::string Formats(const json& release)
{
    const json* media = Media(release);
    if (!media)
        return std::string();
    std::vector<std::pair<std::string, int>> counts;
    std::size_t read = 0;
    for (const json& medium : *media) {
        if (read++ == kMaxMedia)
            break;
        std::string format = sources::Trim(StringMember(medium, "format"));
        if (format.empty())
            continue;
        bool found = false;
        for (auto& c : counts)   // at most kMaxMedia entries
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
    if (!out.empty() && media->size() > kMaxMedia)
        out += " + " + std::to_string(media->size() - kMaxMedia) + " more";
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

// "Label CAT-1" for each label entry (a few at most), joined by " / ".
// The database writes "[none]" for a release without a catalogue number.
std::string LabelsAndNumbers(const json& release)
{
    const json* infos = Member(release, "label-info");
    std::string out;
    if (!infos || !infos->is_array())
        return out;
    std::size_t read = 0;
    for (const json& info : *infos) {
        if (read++ == 4)
            break;
        std::string label;
        if (const json* l = Member(info, "label"))
            label = sources::Trim(StringMember(*l, "name"));
        std::string number = sources::Trim(StringMember(info, "catalog-number"));
        if (number == "[none]")
            number.clear();
        std::string one = label.empty() ? number : number.empty() ? label : label + " " + number;
        if (one.empty())
            continue;
        if (!out.empty())
            out += " / ";
        out += one;
    }
    return out;
}

std::vector<std::string> Details(const json& release)
{
    std::vector<std::string> details;
    const std::string labels = LabelsAndNumbers(release);
    if (!labels.empty())
        details.push_back(labels);
    const std::string barcode = sources::Trim(StringMember(release, "barcode"));
    if (!barcode.empty())
        details.push_back("barcode " + barcode);
    const std::string disambiguation = sources::Trim(StringMember(release, "disambiguation"));
    if (!disambiguation.empty())
        details.push_back(disambiguation);
    return details;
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

// The name with the first count details added inside its brackets (or in
// new ones).
std::string NameWith(const Release& release, std::size_t count)
{
    std::string extra;
    for (std::size_t i = 0; i < count && i < release.details.size(); ++i)
        extra += (extra.empty() ? "" : ", ") + release.details[i];
    if (extra.empty())
        return release.name;
    if (!release.name.empty() && release.name.back() == ')')
        return release.name.substr(0, release.name.size() - 1) + ", " + extra + ")";
    return release.name + " (" + extra + ")";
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

bool IsJpegAddress(const std::string& address)
{
    const std::string e = sources::AddressExtension(address);
    return e == "jpg" || e == "jpeg" || e == "jpe";
}

// The long side of a thumbnail by its name in the listing.
uint32_t ThumbnailSide(const std::string& name)
{
    if (name == "1200")
        return 1200;
    if (name == "500" || name == "large")
        return 500;
    if (name == "250" || name == "small")
        return 250;
    return 0;
}

// The first of the thumbnails named that is there; side: its long side at
// most.
std::string Thumbnail(const json& image, std::initializer_list<const char*> sizes, uint32_t* side = nullptr)
{
    const json* thumbs = Member(image, "thumbnails");
    if (!thumbs)
        return std::string();
    for (const char* size : sizes) {
        std::string address = StringMember(*thumbs, size);
        if (!address.empty()) {
            if (side)
                *side = ThumbnailSide(size);
            return address;
        }
    }
    return std::string();
}

// A thumbnail's size: a JPEG scaled down to fit side, never up (a small
// original keeps its size).
sources::PictureSize ThumbnailSize(uint32_t side)
{
    sources::PictureSize size;
    size.atMost = side;
    size.type = "jpg";
    return size;
}

// The archive's thumbnails are JPEGs whatever the original is. Listings of
// older years name only "small" (250) and "large" (500). The original's size
// is not in the listing.
sources::PartImage Pictures(const json& image)
{
    sources::PartImage part;
    const std::string original = StringMember(image, "image");
    uint32_t side = 0;
    const std::string largest = Thumbnail(image, {"1200", "large", "500", "small", "250"}, &side);
    if (IsJpegAddress(original)) {
        part.image = original;
        // Listings written before mid-2013 name every original ".jpg",
        // whatever it is (a PDF booklet too).
        part.fallback = largest;
        if (!largest.empty())
            part.fallbackSize = ThumbnailSize(side);
    } else {
        part.image = largest;
        if (!largest.empty())
            part.size = ThumbnailSize(side);
    }
    if (part.image.empty() && !original.empty() && sources::IsPictureAddress(original))
        part.image = original;
    if (part.image.empty())
        return part;
    part.preview = Thumbnail(image, {"500", "large", "small", "250"});
    return part;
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
        Release r;
        r.id = id;
        r.name = ReleaseName(release, title);
        r.details = Details(release);
        // "count" is the number of media too, when the list is left out.
        long long count = 0;
        if (const json* media = Media(release))
            r.media = media->size();
        else if (sources::IntegerMember(release, "count", &count) && count > 0)
            r.media = static_cast<std::size_t>(count);
        releases->push_back(std::move(r));
    }
    return true;
}

std::vector<std::u16string> DistinctNames(const std::vector<const Release*>& releases)
{
    // Each round gives one more detail to the releases whose names still
    // repeat, until none repeats or none has more to give.
    std::vector<std::size_t> used(releases.size(), 0);
    std::vector<std::string> names;
    for (const Release* r : releases)
        names.push_back(r->name);
    for (bool changed = true; changed;) {
        changed = false;
        std::map<std::string, int> seen;
        for (const std::string& n : names)
            ++seen[n];
        for (std::size_t i = 0; i < releases.size(); ++i) {
            if (seen[names[i]] < 2 || used[i] >= releases[i]->details.size())
                continue;
            names[i] = NameWith(*releases[i], ++used[i]);
            changed = true;
        }
    }
    std::vector<std::u16string> out;
    for (const std::string& n : names)
        out.push_back(sources::Utf8ToUtf16(n));
    return out;
}

int DiscNumber(const std::string& comment)
{
    std::string text;
    for (char c : comment)
        text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const char* word : {"disc", "disk", "cd", "medium"}) {
        const std::string w = word;
        for (std::size_t at = text.find(w); at != std::string::npos; at = text.find(w, at + 1)) {
            // A word of its own: "cd2" counts, "abcd 2" does not.
            if (at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1])))
                continue;
            std::size_t i = at + w.size();
            while (i < text.size() && (text[i] == ' ' || text[i] == '#' || text[i] == '.' || text[i] == '-'))
                ++i;
            int number = 0;
            std::size_t digits = 0;
            for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 3; ++i, ++digits)
                number = number * 10 + (text[i] - '0');
            if (digits > 0 && (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))))
                return number;
        }
    }
    return 0;
}

bool ReadCoverListing(const std::string& bytes, std::size_t media, sources::SourceHit* hit)
{
    json answer;
    if (!sources::ParseJson(bytes, &answer))
        return false;
    const json* images = Member(answer, "images");
    if (!images || !images->is_array())
        return false;
    const int discs = static_cast<int>(media == 0 || media > 4 ? 4 : media);
    auto offer = [hit](SfPartMask bit, const sources::PartImage& part) {
        if (!(hit->parts & bit))
            hit->Add(bit, part);
    };
    // Numbered discs first, so that an unnumbered one takes a number no
    // other image claims.
    std::vector<sources::PartImage> unnumbered;
    for (const json& image : *images) {
        sources::PartImage part = Pictures(image);
        if (part.image.empty())
            continue;
        const bool front = sources::TrueMember(image, "front") || HasType(image, "Front");
        const bool back = sources::TrueMember(image, "back") || HasType(image, "Back");
        if (front)
            offer(SF_PART_FRONT, part);
        if (back)
            offer(SF_PART_BACK, part);
        if (HasType(image, "Medium")) {
            const int number = DiscNumber(StringMember(image, "comment"));
            if (number >= 1 && number <= discs)
                offer(SF_PART_CD1 << (number - 1), part);   // another picture of a disc adds nothing
            else
                unnumbered.push_back(part);
        }
        // A booklet page that is the front or back is offered as that.
        if (HasType(image, "Booklet") && !front && !back)
            offer(SF_PART_INSIDE, part);
        if (HasType(image, "Tray"))
            offer(SF_PART_INLAY, part);
    }
    for (const sources::PartImage& part : unnumbered) {
        for (int n = 1; n <= discs; ++n) {
            const SfPartMask bit = SF_PART_CD1 << (n - 1);
            if (!(hit->parts & bit)) {
                hit->Add(bit, part);
                break;
            }
        }
    }
    return true;
}

} // namespace musicbrainz
