#include "plugins/wikipedia/WikipediaAnswers.h"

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

void ReadPage(const json& page, std::vector<Page>* pages)
{
    if (!page.is_object())
        return;
    std::string title = sources::Trim(StringMember(page, "title"));
    std::string original, thumbnail;
    if (const json* o = Member(page, "original"))
        original = StringMember(*o, "source");
    if (const json* t = Member(page, "thumbnail"))
        thumbnail = StringMember(*t, "source");
    if (title.empty() || (original.empty() && thumbnail.empty()))
        return;
    Page p;
    // A page without its place in the search goes after those with one.
    if (!sources::IntegerMember(page, "index", &p.index))
        p.index = LLONG_MAX;
    p.hit.name = sources::Utf8ToUtf16(title);
    p.hit.Add(SF_PART_FRONT, {original.empty() ? thumbnail : original, thumbnail});
    pages->push_back(std::move(p));
}

} // namespace

bool CategorySearch(SfCategoryMask category, std::string* infobox, std::string* platform)
{
    struct Entry
    {
        SfCategoryMask category;
        const char* infobox;
        const char* platform;
    };
    static const Entry entries[] = {
        {SF_CATEGORY_AUDIO, "Infobox album", ""},
        {SF_CATEGORY_CDI, "Infobox video game", "CD-i"},
        {SF_CATEGORY_DREAMCAST, "Infobox video game", "Dreamcast"},
        {SF_CATEGORY_DVD, "Infobox film", ""},
        {SF_CATEGORY_GAMECUBE, "Infobox video game", "GameCube"},
        {SF_CATEGORY_GAMEBOY, "Infobox video game", "Game Boy"},
        {SF_CATEGORY_PC, "Infobox video game", "PC"},
        {SF_CATEGORY_PSX, "Infobox video game", "PlayStation"},
        {SF_CATEGORY_PSX2, "Infobox video game", "PlayStation 2"},
        {SF_CATEGORY_VCD, "Infobox film", ""},
        {SF_CATEGORY_VHS, "Infobox film", ""},
        {SF_CATEGORY_XBOX, "Infobox video game", "Xbox"},
    };
    for (const Entry& e : entries) {
        if (e.category == category) {
            *infobox = e.infobox;
            *platform = e.platform;
            return true;
        }
    }
    return false;
}

std::string QueryAddress(const std::string& base, const std::string& words, SfCategoryMask category)
{
    std::string infobox, platform;
    if (!CategorySearch(category, &infobox, &platform))
        return std::string();
    std::string search = words;
    if (!platform.empty())
        search += " " + platform;
    search += " hastemplate:\"" + infobox + "\"";
    const char* join = base.find('?') == std::string::npos ? "?" : "&";
    return base + join +
           "action=query&format=json&formatversion=2&generator=search&gsrsearch=" + sources::UrlEncode(search) +
           "&gsrnamespace=0&gsrlimit=20&prop=pageimages&piprop=" + sources::UrlEncode("original|thumbnail") +
           "&pithumbsize=500&pilicense=any&pilimit=20";
}

bool ReadPageImages(const std::string& bytes, std::vector<sources::SourceHit>* hits)
{
    hits->clear();
    json answer;
    if (!sources::ParseJson(bytes, &answer) || !answer.is_object())
        return false;
    const json* query = Member(answer, "query");
    if (!query) {
        // A search without results answers without "query" at all.
        return !Member(answer, "error");
    }
    const json* pages = Member(*query, "pages");
    if (!pages)
        return query->is_object();
    std::vector<Page> found;
    if (pages->is_array()) {   // formatversion=2
        for (const json& page : *pages)
            ReadPage(page, &found);
    } else if (pages->is_object()) {   // formatversion=1: keyed by page id
        for (const auto& item : pages->items())
            ReadPage(item.value(), &found);
    } else {
        return false;
    }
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
    const std::string address = QueryAddress(ApiAddress(), words, category);
    if (address.empty() || host.Report(0, 0))
        return hits;
    sources::FetchAnswer answer = host.Get(address, {}, true);
    if (answer.ok)
        ReadPageImages(answer.body, &hits);
    return hits;
}

} // namespace wikipedia
