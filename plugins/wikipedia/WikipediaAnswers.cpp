#include "plugins/wikipedia/WikipediaAnswers.h"

#include "plugins/common/Addresses.h"
#include "plugins/common/JsonAnswer.h"
#include "plugins/common/SourceText.h"

#include <algorithm>
#include <climits>

using nlohmann::json;
using sources::Member;
using sources::StringMember;

namespace wikipedia {

namespace {

struct Page
{
    long long index;
    sources::SourceHit hit;
};

// The size the answer gives a picture ("width" and "height" beside its
// "source"), and its type by its name.
sources::PictureSize SizeOf(const json& picture, const std::string& address)
{
    sources::PictureSize size;
    long long width = 0, height = 0;
    // More than a wiki stores is no size but a broken answer.
    constexpr long long kLargest = 1000000;
    if (sources::IntegerMember(picture, "width", &width) && sources::IntegerMember(picture, "height", &height) &&
        width > 0 && height > 0 && width <= kLargest && height <= kLargest) {
        size.width = static_cast<uint32_t>(width);
        size.height = static_cast<uint32_t>(height);
    }
    size.type = sources::PictureTypeOf(address);
    return size;
}

void ReadPage(const json& page, std::vector<Page>* pages)
{
    if (!page.is_object())
        return;
    std::string title = sources::Trim(StringMember(page, "title"));
    std::string original, thumbnail;
    const json* o = Member(page, "original");
    const json* t = Member(page, "thumbnail");
    if (o)
        original = StringMember(*o, "source");
    if (t)
        thumbnail = StringMember(*t, "source");
    // A drawing or document (SVG, PDF, TIFF) is saved as its thumbnail,
    // which the wiki renders as PNG or JPEG; a PNG original stays a PNG.
    if (!sources::IsPictureAddress(original))
        original.clear();
    if (!sources::IsPictureAddress(thumbnail))
        thumbnail.clear();
    if (title.empty() || (original.empty() && thumbnail.empty()))
        return;
    Page p;
    // A page without its place in the search goes after those with one.
    if (!sources::IntegerMember(page, "index", &p.index))
        p.index = LLONG_MAX;
    p.hit.name = sources::Utf8ToUtf16(title);
    sources::PartImage image;
    image.image = original.empty() ? thumbnail : original;
    image.preview = thumbnail;
    image.size = SizeOf(original.empty() ? *t : *o, image.image);
    p.hit.Add(SF_PART_FRONT, image);
    pages->push_back(std::move(p));
}

} // namespace

bool CategorySearch(SfCategoryMask category, std::string* infobox, std::vector<std::string>* platforms)
{
    struct Entry
    {
        SfCategoryMask category;
        const char* infobox;
        std::vector<std::string> platforms;
    };
    // The names articles give each platform, the usual one first.
    static const Entry entries[] = {
        {SF_CATEGORY_AUDIO, "Infobox album", {}},
        {SF_CATEGORY_CDI, "Infobox video game", {"CD-i", "CDi"}},
        {SF_CATEGORY_DREAMCAST, "Infobox video game", {"Dreamcast"}},
        {SF_CATEGORY_DVD, "Infobox film", {}},
        {SF_CATEGORY_GAMECUBE, "Infobox video game", {"GameCube"}},
        {SF_CATEGORY_GAMEBOY, "Infobox video game", {"Game Boy", "GBA"}},
        {SF_CATEGORY_PC, "Infobox video game", {"PC", "Windows", "DOS"}},
        {SF_CATEGORY_PSX, "Infobox video game", {"PlayStation", "PS1"}},
        {SF_CATEGORY_PSX2, "Infobox video game", {"PlayStation 2", "PS2"}},
        {SF_CATEGORY_VCD, "Infobox film", {}},
        {SF_CATEGORY_VHS, "Infobox film", {}},
        {SF_CATEGORY_XBOX, "Infobox video game", {"Xbox"}},
    };
    for (const Entry& e : entries) {
        if (e.category == category) {
            *infobox = e.infobox;
            *platforms = e.platforms;
            return true;
        }
    }
    return false;
}

std::string EscapeSearchWords(const std::string& words)
{
    static const std::string special = "\\\"-!~*?:()&|+";
    std::string out;
    std::size_t at = 0;
    while (at < words.size()) {
        const std::size_t end = std::min(words.find_first_of(" \t\r\n", at), words.size());
        std::string word = words.substr(at, end - at);
        if (word == "AND" || word == "OR" || word == "NOT")
            word = word == "AND" ? "and" : word == "OR" ? "or" : "not";
        for (char c : word) {
            if (special.find(c) != std::string::npos)
                out.push_back('\\');
            out.push_back(c);
        }
        if (end < words.size())
            out.push_back(words[end]);
        at = end + 1;
    }
    return out;
}

std::string QueryAddress(const std::string& base, const std::string& words, SfCategoryMask category,
                         std::size_t platform)
{
    std::string infobox;
    std::vector<std::string> platforms;
    if (!CategorySearch(category, &infobox, &platforms) || (platform > 0 && platform >= platforms.size()))
        return std::string();
    std::string search = EscapeSearchWords(words);
    if (!platforms.empty()) {
        const std::string& name = platforms[platform];
        search += name.find(' ') == std::string::npos ? " " + name : " \"" + name + "\"";
    }
    search += " hastemplate:\"" + infobox + "\"";
    const char* join = base.find('?') == std::string::npos ? "?" : "&";
    return base + join +
           "action=query&format=json&formatversion=2&generator=search&gsrsearch=" + sources::UrlEncode(search) +
           "&gsrnamespace=0&gsrlimit=20&prop=pageimages&piprop=" + sources::UrlEncode("original|thumbnail") +
           "&pithumbsize=500&pilicense=any&pilimit=20";
}

bool ReadPageImages(const std::string& bytes, std::vector<sources::SourceHit>* hits, std::size_t* pages)
{
    hits->clear();
    if (pages)
        *pages = 0;
    json answer;
    if (!sources::ParseJson(bytes, &answer) || !answer.is_object())
        return false;
    const json* query = Member(answer, "query");
    if (!query) {
        // A search without results answers without "query" at all.
        return !Member(answer, "error");
    }
    const json* list = Member(*query, "pages");
    if (!list)
        return query->is_object();
    std::vector<Page> found;
    if (list->is_array()) {   // formatversion=2
        for (const json& page : *list)
            ReadPage(page, &found);
    } else if (list->is_object()) {   // formatversion=1: keyed by page id
        for (const auto& item : list->items())
            ReadPage(item.value(), &found);
    } else {
        return false;
    }
    if (pages)
        *pages = list->size();
    // Stable: pages without an index keep the order they came in.
    std::stable_sort(found.begin(), found.end(), [](const Page& a, const Page& b) { return a.index < b.index; });
    for (Page& p : found) {
        if (hits->size() >= kMaxPages)
            break;
        hits->push_back(std::move(p.hit));
    }
    return true;
}

std::string ApiAddress()
{
    return sources::ServiceAddress("WIKIPEDIA_API_URL", "https://en.wikipedia.org/w/api.php", false);
}

std::vector<sources::SourceHit> SearchArticles(const sources::SourceHost& host, const std::string& words,
                                               SfCategoryMask category)
{
    std::vector<sources::SourceHit> hits;
    const std::string base = ApiAddress();
    auto keepWaiting = [&host] { return !host.StopRequested(); };
    // The platform's usual name first; another only when no article at all
    // answered to it ("PS2" where the article never writes "PlayStation 2").
    for (std::size_t platform = 0;; ++platform) {
        const std::string address = QueryAddress(base, words, category, platform);
        if (address.empty() || host.Report(0, 0))
            return hits;
        sources::FetchAnswer answer = sources::GetServiceAnswer(host, address, nullptr, keepWaiting, true);
        std::size_t pages = 0;
        if (!answer.ok || !ReadPageImages(answer.body, &hits, &pages) || pages > 0)
            return hits;
    }
}

} // namespace wikipedia
