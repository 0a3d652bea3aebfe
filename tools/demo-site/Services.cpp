#include "tools/demo-site/Services.h"

#include "tools/demo-site/Catalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

namespace demosite {

const char kArchivePath[] = "caa/";
const char kDownloadPath[] = "archive/download/";
const char kStoragePath[] = "archive/storage/items/";
const char kUploadPath[] = "upload/wikipedia/";

namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '|');)
        fields.push_back(Trim(f));
    return fields;
}

std::vector<std::string> SplitOn(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string p; std::getline(in, p, sep);)
        if (!Trim(p).empty())
            parts.push_back(Trim(p));
    return parts;
}

uint64_t Fnv(const std::string& s)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string Hex(uint64_t v, int digits)
{
    static const char d[] = "0123456789abcdef";
    std::string out(digits, '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4)
        out[i] = d[v & 15];
    return out;
}

// A made-up but stable identifier in the database's UUID form.
std::string MadeUpMbid(const std::string& seed)
{
    std::string a = Hex(Fnv(seed), 16), b = Hex(Fnv(seed + "#"), 16);
    return a.substr(0, 8) + "-" + a.substr(8, 4) + "-4" + a.substr(13, 3) + "-a" + b.substr(1, 3) + "-" + b.substr(4, 12);
}

std::string TypeName(const std::string& word)
{
    std::string t = word;
    if (!t.empty())
        t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    return t;
}

// Lower-case ASCII letters, Latin-1 letters (UTF-8) folded to their base
// letters, and everything else but other non-ASCII characters as spaces,
// the way both services' search indexes compare words.
std::string Fold(const std::string& text)
{
    static const char* const latin1[64] = {
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e",  "e",  "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o",  " ", "o", "u",  "u",  "u", "u", "y", "th", "ss",
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e",  "e",  "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o",  " ", "o", "u",  "u",  "u", "u", "y", "th", "y"};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c)) {
            out += static_cast<char>(std::tolower(c));
        } else if (c == 0xC3 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            out += latin1[(static_cast<unsigned char>(text[++i]) - 0x80) & 63];
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            out += ' '; // dashes, quotes and other punctuation
            i += 2;
        } else if (c >= 0x80) {
            out += static_cast<char>(c);
        } else {
            out += ' ';
        }
    }
    return out;
}

std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::istringstream in(Fold(text));
    for (std::string t; in >> t;)
        tokens.push_back(t);
    return tokens;
}

// True when the words of term stand one after another in hay.
bool HasPhrase(const std::vector<std::string>& hay, const std::vector<std::string>& term)
{
    if (term.empty())
        return true;
    for (size_t i = 0; i + term.size() <= hay.size(); ++i)
        if (std::equal(term.begin(), term.end(), hay.begin() + i))
            return true;
    return false;
}

bool HasAll(const std::vector<std::string>& hay, const std::vector<std::vector<std::string>>& terms)
{
    for (const auto& t : terms)
        if (!HasPhrase(hay, t))
            return false;
    return true;
}

struct SearchText {
    std::vector<std::vector<std::string>> terms; // words and phrases, each as its words
    std::vector<std::string> templates;          // hastemplate: filters
};

// Reads words, "quoted phrases", backslash escapes (when lucene) and, for
// the wiki, hastemplate:"Name" filters.
SearchText ParseSearch(const std::string& text, bool lucene)
{
    SearchText parsed;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i >= text.size())
            break;
        bool templ = !lucene && text.compare(i, 12, "hastemplate:") == 0;
        if (templ)
            i += 12;
        std::string term;
        bool quoted = false, escaped = false;
        if (i < text.size() && text[i] == '"') {
            quoted = true;
            ++i;
        }
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (lucene && c == '\\' && i + 1 < text.size()) {
                term += text[++i];
                escaped = true;
                continue;
            }
            if (quoted ? c == '"' : std::isspace(static_cast<unsigned char>(c)))
                break;
            term += c;
        }
        if (quoted && i < text.size())
            ++i; // the closing quote
        if (templ) {
            parsed.templates.push_back(term);
        } else if (lucene && !quoted && !escaped && (term == "AND" || term == "OR" || term == "&&" || term == "||")) {
            continue; // operators: every word is needed anyway
        } else if (!Tokens(term).empty()) {
            parsed.terms.push_back(Tokens(term));
        }
    }
    return parsed;
}

std::string TemplateKey(std::string name)
{
    if (name.compare(0, 9, "Template:") == 0)
        name = name.substr(9);
    for (char& c : name)
        c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Trim(name);
}

std::string NowUtc()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[40];
    strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S.000Z", &tm);
    return text;
}

std::string Encode(const std::string& path)
{
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("-_.~!*'(),;/:", c))
            out += static_cast<char>(c);
        else
            out += std::string("%") + d[c >> 4] + d[c & 15];
    }
    return out;
}

const char* CountryName(const std::string& code)
{
    static const std::map<std::string, const char*> names = {
        {"GB", "United Kingdom"}, {"US", "United States"}, {"JP", "Japan"}, {"FR", "France"},
        {"NL", "Netherlands"},    {"DE", "Germany"},       {"XW", "[Worldwide]"}};
    auto it = names.find(code);
    return it == names.end() ? "" : it->second;
}

std::string SortName(const std::string& name)
{
    return name.compare(0, 4, "The ") == 0 ? name.substr(4) + ", The" : name;
}

} // namespace

std::string ArchiveFileName(const Release& r, const ArchiveImage& image, const std::string& size)
{
    return "mbid-" + r.mbid + "-" + std::to_string(image.id) + (size.empty() ? "" : "_thumb" + size) + ".jpg";
}

namespace {

std::string WikiFolder(const Article& a)
{
    std::string h = Hex(Fnv(a.image), 2);
    return std::string("/") + kUploadPath + (a.free ? "commons/" : "en/") + "%THUMB%" + h.substr(0, 1) + "/" + h + "/";
}

bool ReadRelease(const std::vector<std::string>& f, Release* r, std::string* why)
{
    if (f.size() != 9) {
        *why = "expected release | MBID | artist | title | date | country | media | status | art";
        return false;
    }
    r->mbid = f[1];
    // "A{ feat. }B": names with the join phrase after each.
    std::string credit = f[2];
    size_t at = 0;
    while (at < credit.size()) {
        size_t open = credit.find('{', at);
        ArtistCredit c;
        c.name = Trim(credit.substr(at, open == std::string::npos ? std::string::npos : open - at));
        if (open != std::string::npos) {
            size_t close = credit.find('}', open);
            if (close == std::string::npos) {
                *why = "unclosed join phrase";
                return false;
            }
            c.joinPhrase = credit.substr(open + 1, close - open - 1);
            at = close + 1;
        } else {
            at = credit.size();
        }
        r->credit.push_back(c);
    }
    r->title = f[3];
    r->date = f[4] == "-" ? "" : f[4];
    r->country = f[5] == "-" ? "" : f[5];
    r->media = SplitOn(f[6], ',');
    r->status = f[7];
    if (f[8] == "-") {
        r->listed = false;
    } else {
        std::istringstream art(f[8]);
        int number = 0;
        for (std::string word; art >> word;) {
            ArchiveImage image;
            image.number = ++number;
            image.id = 30000000000LL + static_cast<long long>(Fnv(r->mbid) % 100000000) * 100 + number;
            for (const std::string& type : SplitOn(word, '+')) {
                static const char* const known[] = {"front", "back", "medium", "booklet", "tray", "spine"};
                if (std::find(std::begin(known), std::end(known), type) == std::end(known)) {
                    *why = "unknown image type '" + type + "'";
                    return false;
                }
                image.types.push_back(TypeName(type));
            }
            r->images.push_back(image);
        }
    }
    if (r->mbid.size() != 36 || r->credit.empty() || r->title.empty() || r->media.empty()) {
        *why = "empty or malformed field";
        return false;
    }
    return true;
}

bool ReadArticle(const std::vector<std::string>& f, Article* a, std::string* why)
{
    if (f.size() != 8) {
        *why = "expected article | page id | title | infobox | words | image | size | licence";
        return false;
    }
    a->pageid = std::atol(f[1].c_str());
    a->title = f[2];
    a->infobox = f[3];
    a->words = f[4];
    if (f[5] != "-") {
        a->image = f[5];
        if (std::sscanf(f[6].c_str(), "%dx%d", &a->width, &a->height) != 2 || a->width <= 0 || a->height <= 0 ||
            (f[7] != "free" && f[7] != "nonfree")) {
            *why = "an image needs a size like 300x300 and free or nonfree";
            return false;
        }
        a->free = f[7] == "free";
    }
    if (a->pageid <= 0 || a->title.empty()) {
        *why = "empty or malformed field";
        return false;
    }
    return true;
}

} // namespace

std::string Release::CreditText() const
{
    std::string text;
    for (const ArtistCredit& c : credit)
        text += c.name + c.joinPhrase;
    return text;
}

bool Services::Load(const std::string& path, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    m_releases.clear();
    m_articles.clear();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        std::vector<std::string> fields = SplitFields(text);
        std::string why;
        bool ok = false;
        if (fields[0] == "release") {
            Release r;
            ok = ReadRelease(fields, &r, &why);
            m_releases.push_back(r);
        } else if (fields[0] == "article") {
            Article a;
            ok = ReadArticle(fields, &a, &why);
            m_articles.push_back(a);
        } else {
            why = "a line starts with release or article";
        }
        if (!ok) {
            *error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

const Release* Services::FindRelease(const std::string& mbid) const
{
    for (const Release& r : m_releases)
        if (r.mbid == mbid)
            return &r;
    return nullptr;
}

std::vector<ScoredRelease> Services::SearchReleases(const std::string& query) const
{
    SearchText parsed = ParseSearch(query, true);
    std::vector<ScoredRelease> named, credited;
    if (parsed.terms.empty())
        return named;
    // Releases named by every word come first, as the index ranks them.
    for (const Release& r : m_releases) {
        if (HasAll(Tokens(r.title), parsed.terms))
            named.push_back({&r, 100 - 3 * static_cast<int>(named.size())});
        else if (HasAll(Tokens(r.CreditText() + " " + r.title), parsed.terms))
            credited.push_back({&r, 72 - 3 * static_cast<int>(credited.size())});
    }
    named.insert(named.end(), credited.begin(), credited.end());
    return named;
}

std::vector<const Article*> Services::SearchArticles(const std::string& search) const
{
    SearchText parsed = ParseSearch(search, false);
    std::vector<const Article*> named, mentioned;
    for (const Article& a : m_articles) {
        bool templatesHold = true;
        for (const std::string& t : parsed.templates)
            templatesHold = templatesHold && TemplateKey(t) == TemplateKey(a.infobox);
        if (!templatesHold || !HasAll(Tokens(a.title + " " + a.words), parsed.terms))
            continue;
        (HasAll(Tokens(a.title), parsed.terms) ? named : mentioned).push_back(&a);
    }
    named.insert(named.end(), mentioned.begin(), mentioned.end());
    return named;
}

std::string ReleaseSearchAnswer(const std::vector<ScoredRelease>& hits, size_t offset, size_t limit)
{
    Json releases = Json::array();
    for (size_t i = offset; i < hits.size() && i < offset + limit; ++i) {
        const Release& r = *hits[i].release;
        Json credit = Json::array();
        for (const ArtistCredit& c : r.credit) {
            Json one = {{"name", c.name}};
            // The search index leaves the join phrase out when there is none.
            if (!c.joinPhrase.empty())
                one["joinphrase"] = c.joinPhrase;
            one["artist"] = {{"id", MadeUpMbid("artist " + c.name)},
                             {"name", c.name},
                             {"sort-name", SortName(c.name)}};
            credit.push_back(one);
        }
        Json media = Json::array();
        int tracks = 0;
        for (size_t m = 0; m < r.media.size(); ++m) {
            int count = 9 + static_cast<int>((Fnv(r.mbid) >> (m * 4)) % 7);
            tracks += count;
            media.push_back({{"format", r.media[m]}, {"disc-count", 1}, {"track-count", count}});
        }
        Json group = {{"id", MadeUpMbid("group " + r.CreditText() + r.title)},
                      {"type-id", "f529b476-6e62-324f-b0aa-1f3e33d313fc"},
                      {"primary-type-id", "f529b476-6e62-324f-b0aa-1f3e33d313fc"},
                      {"title", r.title},
                      {"primary-type", "Album"}};
        if (r.status == "Bootleg" || r.title.find("Live") != std::string::npos)
            group["secondary-types"] = {"Live"};
        else if (r.title.find("Soundtrack") != std::string::npos)
            group["secondary-types"] = {"Soundtrack"};

        Json release = {{"id", r.mbid},
                        {"score", hits[i].score},
                        {"status-id", MadeUpMbid("status " + r.status)},
                        {"count", 1},
                        {"title", r.title},
                        {"status", r.status},
                        {"text-representation", {{"language", "eng"}, {"script", "Latn"}}},
                        {"artist-credit", credit},
                        {"release-group", group}};
        if (!r.date.empty())
            release["date"] = r.date;
        if (!r.country.empty()) {
            release["country"] = r.country;
            Json event = {{"area",
                           {{"id", MadeUpMbid("area " + r.country)},
                            {"name", CountryName(r.country)},
                            {"sort-name", CountryName(r.country)},
                            {"iso-3166-1-codes", {r.country}}}}};
            if (!r.date.empty())
                event = Json{{"date", r.date}, {"area", event["area"]}};
            release["release-events"] = Json::array({event});
        }
        release["track-count"] = tracks;
        release["media"] = media;
        releases.push_back(release);
    }
    Json answer = {{"created", NowUtc()}, {"count", hits.size()}, {"offset", offset}, {"releases", releases}};
    return answer.dump();
}

std::string ArchiveListing(const Release& r, const std::string& base)
{
    Json images = Json::array();
    bool frontGiven = false, backGiven = false;
    for (const ArchiveImage& image : r.images) {
        auto has = [&image](const char* t) {
            return std::find(image.types.begin(), image.types.end(), t) != image.types.end();
        };
        // Only one image of a release is "the" front, and one "the" back.
        bool front = has("Front") && !frontGiven;
        bool back = has("Back") && !backGiven;
        frontGiven = frontGiven || front;
        backGiven = backGiven || back;
        std::string address = base + kArchivePath + "release/" + r.mbid + "/" + std::to_string(image.id);
        images.push_back({{"types", image.types},
                          {"front", front},
                          {"back", back},
                          {"approved", true},
                          {"edit", 40000000 + static_cast<long>(image.id % 1000000)},
                          {"id", std::to_string(image.id)},
                          {"comment", ""},
                          {"image", address + ".jpg"},
                          {"thumbnails",
                           {{"250", address + "-250.jpg"},
                            {"500", address + "-500.jpg"},
                            {"1200", address + "-1200.jpg"},
                            {"small", address + "-250.jpg"},
                            {"large", address + "-500.jpg"}}}});
    }
    Json listing = {{"images", images}, {"release", "https://musicbrainz.org/release/" + r.mbid}};
    return listing.dump();
}

std::string WikiImagePath(const Article& a)
{
    std::string folder = WikiFolder(a);
    folder.replace(folder.find("%THUMB%"), 7, "");
    return folder + a.image;
}

std::string WikiThumbPath(const Article& a, int size, int* width, int* height)
{
    int longest = std::max(a.width, a.height);
    if (size <= 0 || longest <= size) {
        *width = a.width;
        *height = a.height;
        return WikiImagePath(a);
    }
    // Rounded like the image scaler does, so the stated size is the drawn one.
    *width = static_cast<int>((2LL * a.width * size + longest) / (2LL * longest));
    *height = static_cast<int>((2LL * a.height * size + longest) / (2LL * longest));
    std::string folder = WikiFolder(a);
    folder.replace(folder.find("%THUMB%"), 7, "thumb/");
    return folder + a.image + "/" + std::to_string(*width) + "px-" + a.image;
}

std::string WikiSearchAnswer(const std::vector<const Article*>& hits, const WikiQuery& q, const std::string& base)
{
    // Props named "a|b|c".
    auto wants = [&q](const char* prop) {
        for (const std::string& p : SplitOn(q.props, '|'))
            if (p == prop)
                return true;
        return false;
    };
    std::vector<std::pair<size_t, const Article*>> page; // index in the search, article
    for (size_t i = q.offset; i < hits.size() && i < q.offset + q.limit; ++i)
        page.push_back({i + 1, hits[i]});
    Json answer = {{"batchcomplete", q.formatVersion == 2 ? Json(true) : Json("")}};
    if (q.offset + q.limit < hits.size())
        answer["continue"] = {{"gsroffset", q.offset + q.limit}, {"continue", "gsroffset||"}};
    if (page.empty())
        return answer.dump();

    // The API lists the pages by page id; "index" keeps the search's order.
    std::sort(page.begin(), page.end(), [](const auto& a, const auto& b) { return a.second->pageid < b.second->pageid; });
    Json pages = q.formatVersion == 2 ? Json::array() : Json::object();
    for (const auto& [index, a] : page) {
        Json p = {{"pageid", a->pageid}, {"ns", 0}, {"title", a->title}, {"index", index}};
        if (!a->image.empty() && (a->free || q.anyLicence)) {
            if (wants("thumbnail")) {
                int w = 0, h = 0;
                std::string path = WikiThumbPath(*a, q.thumbSize, &w, &h);
                p["thumbnail"] = {{"source", base + Encode(path.substr(1))}, {"width", w}, {"height", h}};
            }
            if (wants("original"))
                p["original"] = {{"source", base + Encode(WikiImagePath(*a).substr(1))},
                                 {"width", a->width},
                                 {"height", a->height}};
            if (wants("name"))
                p["pageimage"] = a->image;
        }
        if (q.formatVersion == 2)
            pages.push_back(p);
        else
            pages[std::to_string(a->pageid)] = p;
    }
    answer["query"] = {{"pages", pages}};
    return answer.dump();
}

std::map<std::string, std::string> ServedPictures(const Services& services)
{
    std::map<std::string, std::string> files;
    for (const Release& r : services.Releases()) {
        for (const ArchiveImage& image : r.images) {
            std::string stored = std::string("/") + kStoragePath + "mbid-" + r.mbid + "/";
            std::string data = "services/caa/" + r.mbid + "-" + std::to_string(image.number);
            files[stored + ArchiveFileName(r, image, "")] = data + ".jpg";
            for (const char* size : {"250", "500", "1200"})
                files[stored + ArchiveFileName(r, image, size)] = data + "-" + size + ".jpg";
        }
    }
    for (const Article& a : services.Articles()) {
        if (a.image.empty())
            continue;
        std::string data = "services/wiki/" + std::to_string(a.pageid);
        files[WikiImagePath(a)] = data + ".jpg";
        int w = 0, h = 0;
        std::string thumb = WikiThumbPath(a, 500, &w, &h);
        if (thumb != WikiImagePath(a))
            files[thumb] = data + "-thumb.jpg";
    }
    return files;
}

} // namespace demosite
