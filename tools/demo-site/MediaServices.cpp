/*
 * Builds the bodies the media routes send, imitating three outside services as they answer:
 * Apache's folder index and 404 pages for the box art collection, the iTunes Search API, and
 * Deezer's album search and error objects. Each function formats only the data it is given; the
 * route handlers choose that data and pick the status. Fnv turns names into made-up ids, so the
 * same artist gets the same ids in every answer and every run. The path constants have no leading
 * slash and are joined to a base address ending in "/".
 */
#include "tools/demo-site/MediaServices.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace demosite {

// Path prefixes under the site's base address, each ending in "/".
const char kLibretroPath[] = "libretro/";
const char kItunesPath[] = "itunes/";
const char kDeezerPath[] = "deezer/";

namespace {

using Json = nlohmann::ordered_json;

// 64-bit FNV-1a over the bytes. Unsigned overflow wraps modulo 2^64, so the result is the same on
// every run and platform.
uint64_t Fnv(const std::string& s)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// ap_escape_html: & < > and " only.
std::string ApacheHtml(const std::string& text)
{
    // Single quotes and all other bytes pass unchanged, as in Apache's escaping.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

size_t Utf8Length(const std::string& s)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", which is two
    // bytes, counts as one.
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first n characters of s.
std::string Utf8Prefix(const std::string& s, size_t n)
{
    // Stops at the lead byte of character n+1, so a multi-byte character is never split. "aéb"
    // with n=2 gives "aé", three bytes; a string with n characters or fewer is returned whole.
    size_t i = 0;
    for (size_t chars = 0; i < s.size(); ++i) {
        if ((s[i] & 0xC0) != 0x80 && chars++ == n)
            break;
    }
    return s.substr(0, i);
}

// "the-zandrils" as the store writes names into its web addresses.
std::string Slug(const std::string& text)
{
    std::string out;
    // In the default C locale, ASCII letters and digits are lowercased, and any run of other ASCII
    // bytes becomes one dash, never a leading one. Bytes from 0x80 up are dropped without a dash.
    // "The Zandrils!" gives "the-zandrils", and "Café" gives "caf".
    for (unsigned char c : text) {
        if (std::isalnum(c))
            out += static_cast<char>(std::tolower(c));
        else if (c < 0x80 && !out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out;
}

std::string PercentEncode(const std::string& text)
{
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Keeps the unreserved characters of RFC 3986 and writes every other byte as uppercase
        // %XX, so "a b/c" gives "a%20b%2Fc".
        if (std::isalnum(c) || std::strchr("-._~", c))
            out += static_cast<char>(c);
        else
            out += std::string("%") + d[c >> 4] + d[c & 15];
    }
    return out;
}

std::string Raw(const Json& v)
{
    return v.dump(-1, ' ', false);
}

// Apple writes an object on one line, ", " between fields and no blank
// after the colon; the key/value pairs are given as raw JSON so that the
// prices keep the store's odd number forms.
std::string AppleObject(const std::vector<std::pair<std::string, std::string>>& fields)
{
    // Example: {"a", "1"} and {"b", "\"x\""} give {"a":1, "b":"x"}.
    std::string out = "{";
    for (size_t i = 0; i < fields.size(); ++i)
        out += (i ? ", " : "") + Raw(fields[i].first) + ":" + fields[i].second;
    return out + "}";
}

} // namespace

std::string ApacheEscapePath(const std::string& path)
{
    // server/util.c ap_os_escape_path with T_OS_ESCAPE_PATH from
    // server/gen_test_char.c: all but alphanumerics and $-_.+!*'(),:@&=/~,
    // and "./" before a first segment with a colon (partial = 0).
    static const char d[] = "0123456789abcdef";
    std::string out;
    // Example: "a:b/c d" gives "./a:b/c%20d"; "x/a:b" gets no prefix because its colon comes after
    // the first slash. The hex digits are lowercase.
    size_t colon = path.find(':'), slash = path.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
        out = "./";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("$-_.+!*'(),:@&=/~", c))
            out += static_cast<char>(c);
        else
            out += std::string("%") + d[c >> 4] + d[c & 15];
    }
    return out;
}

std::string ApacheSize(long long size)
{
    // apr strings/apr_strings.c apr_strfsize.
    static const char units[] = "KMGTPE";
    char buf[16];
    // A negative size marks a folder or an unknown size, which the index shows as "  - ".
    if (size < 0)
        return "  - ";
    // Small sizes are written as a three-wide number and a blank, so 512 gives "512 ".
    if (size < 973) {
        std::snprintf(buf, sizeof(buf), "%3d ", static_cast<int>(size));
        return buf;
    }
    const char* unit = units;
    // Each pass divides by 1024 and moves to the next unit, keeping the remainder for rounding. A
    // quotient of 973 or more goes on to the next unit.
    for (;; ++unit) {
        int remain = static_cast<int>(size & 1023);
        size >>= 10;
        if (size >= 973)
            continue;
        if (size < 9 || (size == 9 && remain < 973)) {
            // Rounds the remainder to tenths of a unit. 973 gives "1.0K" because the remainder 973
            // rounds to 10 tenths; 5000 gives "4.9K" from quotient 4 and remainder 904.
            if ((remain = ((remain * 5) + 256) / 512) >= 10) {
                ++size;
                remain = 0;
            }
            std::snprintf(buf, sizeof(buf), "%d.%d%c", static_cast<int>(size), remain, *unit);
            return buf;
        }
        // From 9 upward there are no tenths and half a unit rounds up, so 20000 gives " 20K" from
        // quotient 19 and remainder 544.
        if (remain >= 512)
            ++size;
        std::snprintf(buf, sizeof(buf), "%3d%c", static_cast<int>(size), *unit);
        return buf;
    }
}

std::string AutoindexPage(const std::string& path, std::vector<IndexEntry> entries)
{
    // modules/generators/mod_autoindex.c (2.4): emit_head, output_directories
    // with TABLE_INDEXING, the name cut to NameWidth (23) as "..>" and padded
    // to it after the link; the title without the last slash.
    const size_t nameWidth = 23;
    // "/libretro/Sega/" gives the title "/libretro/Sega"; the root "/" keeps its slash.
    std::string title = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    std::ostringstream page;
    page << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html>\n <head>\n  <title>Index of "
         << ApacheHtml(title) << "</title>\n </head>\n <body>\n<h1>Index of " << ApacheHtml(title) << "</h1>\n"
         << "  <table>\n"
         << "   <tr><th valign=\"top\"><img src=\"/icons/blank.gif\" alt=\"[ICO]\"></th><th><a href=\"?C=N;O=D\">Name</a>"
            "</th><th><a href=\"?C=M;O=A\">Last modified</a></th><th><a href=\"?C=S;O=A\">Size</a></th><th><a "
            "href=\"?C=D;O=A\">Description</a></th></tr>\n"
         << "   <tr><th colspan=\"5\"><hr></th></tr>\n";
    auto link = [&](const std::string& href, const std::string& name) {
        std::string text = name;
        // Names are measured in characters before HTML escaping. A 30-character name becomes its
        // first 20 characters plus "..>", and shorter ones are padded with blanks to 23 after the
        // link.
        if (Utf8Length(text) > nameWidth)
            text = Utf8Prefix(text, nameWidth - 3) + "..>";
        return "<a href=\"" + ApacheHtml(href) + "\">" + ApacheHtml(text) + "</a>" +
               std::string(nameWidth - Utf8Length(text), ' ');
    };
    if (title != "/") {
        // "/libretro/Sega" gives the parent "/libretro/".
        std::string parent = title.substr(0, title.rfind('/') + 1);
        page << "<tr><td valign=\"top\"><img src=\"/icons/back.gif\" alt=\"[PARENTDIR]\"></td><td>"
             << link(ApacheEscapePath(parent), "Parent Directory")
             << "</td><td>&nbsp;</td><td align=\"right\">  - </td><td>&nbsp;</td></tr>\n";
    }
    // The entries arrive by value, so sorting leaves the caller's list alone. The byte-wise name
    // order does not group folders first.
    std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) { return a.name < b.name; });
    for (const IndexEntry& e : entries) {
        // The icon is chosen by name: a trailing slash means a folder, ".png" means an image, and
        // anything else is shown as unknown.
        bool folder = !e.name.empty() && e.name.back() == '/';
        bool image = e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".png") == 0;
        std::tm tm{};
        gmtime_r(&e.modified, &tm);
        char date[32];
        // Dates are shown in UTC to the minute.
        std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M", &tm);
        page << "<tr><td valign=\"top\"><img src=\"/icons/" << (folder ? "folder.gif\" alt=\"[DIR]\"" : image ? "image2.gif\" alt=\"[IMG]\"" : "unknown.gif\" alt=\"[   ]\"")
             << "></td><td>" << link(ApacheEscapePath(e.name), e.name) << "</td><td align=\"right\">" << date
             << "  </td><td align=\"right\">" << ApacheSize(folder ? -1 : e.size) << "</td><td>&nbsp;</td></tr>\n";
    }
    page << "   <tr><th colspan=\"5\"><hr></th></tr>\n</table>\n</body></html>\n";
    return page.str();
}

std::string ApacheNotFoundPage(int port)
{
    // The port is taken as given for the address line at the foot of the page.
    return "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>404 Not Found</title>\n"
           "</head><body>\n<h1>Not Found</h1>\n<p>The requested URL was not found on this server.</p>\n<hr>\n"
           "<address>Apache Server at 127.0.0.1 Port " +
           std::to_string(port) + "</address>\n</body></html>\n";
}

bool FindStoreCountry(const std::string& asked, StoreCountry* country)
{
    // "uk" is no store front (Great Britain's is "gb"); the API takes the
    // code in either case.
    static const std::map<std::string, std::pair<const char*, const char*>> stores = {
        {"US", {"USA", "USD"}}, {"GB", {"GBR", "GBP"}}, {"DE", {"DEU", "EUR"}}, {"NL", {"NLD", "EUR"}},
        {"FR", {"FRA", "EUR"}}, {"BE", {"BEL", "EUR"}}, {"AT", {"AUT", "EUR"}}, {"CH", {"CHE", "CHF"}},
        {"IT", {"ITA", "EUR"}}, {"ES", {"ESP", "EUR"}}, {"SE", {"SWE", "SEK"}}, {"JP", {"JPN", "JPY"}},
        {"CA", {"CAN", "CAD"}}, {"AU", {"AUS", "AUD"}}};
    // The code is uppercased, so "gb" and "GB" both match. "uk" finds nothing and returns false
    // with *country untouched.
    std::string code = asked;
    for (char& c : code)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = stores.find(code);
    if (it == stores.end())
        return false;
    *country = {code, it->second.first, it->second.second};
    return true;
}

std::string ItunesArtFolder(const std::string& base, const StoreItem& item)
{
    // Example: item 123 gives base + "itunes/art/123/source/"; callers append the size, such as
    // "60x60bb.jpg".
    return base + kItunesPath + "art/" + std::to_string(item.id) + "/source/";
}

std::string ItunesSearchAnswer(const std::vector<const StoreItem*>& items, const StoreCountry& country,
                               const std::string& base)
{
    // Key order and the keys that come and go as in pasted real answers
    // (albums: wrapperType "collection"; films: "track" of kind
    // "feature-movie", the title in trackName); "country" is the store's
    // three-letter code, prices have the store's number forms.
    std::string store = country.code;
    // The lowercased store code goes into the store's web addresses.
    for (char& c : store)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The JPY store prices albums at "1500" and every other store at "9.99". Albums under 8 tracks
    // cost "5.99" everywhere. These are raw JSON numbers, not strings.
    const char* price = country.currency == "JPY" ? "1500" : "9.99";
    std::vector<std::string> objects;
    for (const StoreItem* item : items) {
        const std::string id = std::to_string(item->id), art = ItunesArtFolder(base, *item);
        // A nine-digit artist id between 100000000 and 999999999, the same for every album of that
        // artist.
        const std::string artistId = std::to_string(100000000 + Fnv(item->artist) % 900000000);
        // The year is the first four characters of the release date; a shorter date is used whole.
        const std::string year = item->released.substr(0, 4);
        std::vector<std::pair<std::string, std::string>> f;
        if (!item->film) {
            // Album fields start the object, and amgArtistId follows only when the artist's hash
            // is odd.
            f = {{"wrapperType", Raw("collection")}, {"collectionType", Raw("Album")}, {"artistId", artistId},
                 {"collectionId", id}};
            // Not every artist has one.
            if (Fnv(item->artist) % 2)
                f.push_back({"amgArtistId", std::to_string(2000000 + Fnv(item->artist) % 1000000)});
            // Appending the rest after the optional amgArtistId keeps Apple's key order either
            // way.
            f.insert(f.end(),
                     {{"artistName", Raw(item->artist)},
                      {"collectionName", Raw(item->title)},
                      {"collectionCensoredName", Raw(item->title)},
                      {"artistViewUrl", Raw("https://music.apple.com/" + store + "/artist/" + Slug(item->artist) + "/" +
                                            artistId + "?uo=4")},
                      {"collectionViewUrl",
                       Raw("https://music.apple.com/" + store + "/album/" + Slug(item->title) + "/" + id + "?uo=4")},
                      {"artworkUrl60", Raw(art + "60x60bb.jpg")},
                      {"artworkUrl100", Raw(art + "100x100bb.jpg")},
                      {"collectionPrice", item->count < 8 ? "5.99" : price},
                      {"collectionExplicitness", Raw("notExplicit")},
                      {"trackCount", std::to_string(item->count)},
                      {"copyright", Raw("\u2117 " + year + " " + item->artist)},
                      {"country", Raw(country.iso3)},
                      {"currency", Raw(country.currency)},
                      {"releaseDate", Raw(item->released)},
                      {"primaryGenreName", Raw(item->genre)}});
        } else {
            // For films, count is read as minutes, so trackTimeMillis is count × 60000. The HD
            // prices keep their five decimals because they are passed as raw JSON.
            f = {{"wrapperType", Raw("track")},
                 {"kind", Raw("feature-movie")},
                 {"trackId", id},
                 {"artistName", Raw(item->artist)},
                 {"trackName", Raw(item->title)},
                 {"trackCensoredName", Raw(item->title)},
                 {"trackViewUrl", Raw("https://itunes.apple.com/" + store + "/movie/" + Slug(item->title) + "/id" + id +
                                      "?uo=4")},
                 {"artworkUrl30", Raw(art + "30x30bb.jpg")},
                 {"artworkUrl60", Raw(art + "60x60bb.jpg")},
                 {"artworkUrl100", Raw(art + "100x100bb.jpg")},
                 {"collectionPrice", "14.99"},
                 {"trackPrice", "14.99"},
                 {"collectionHdPrice", "19.99000"},
                 {"trackHdPrice", "19.99000"},
                 {"releaseDate", Raw(item->released)},
                 {"collectionExplicitness", Raw("notExplicit")},
                 {"trackExplicitness", Raw("notExplicit")},
                 {"trackTimeMillis", std::to_string(item->count * 60000LL)},
                 {"country", Raw(country.iso3)},
                 {"currency", Raw(country.currency)},
                 {"primaryGenreName", Raw(item->genre)},
                 {"contentAdvisoryRating", Raw("PG")},
                 {"shortDescription", Raw("A made-up film of the demo site, " + year + ".")},
                 {"longDescription", Raw("A made-up film of the demo site, directed by " + item->artist + ".")}};
        }
        // Each result becomes one line in Apple's spacing.
        objects.push_back(AppleObject(f));
    }
    // "\n\n\n{\n \"resultCount\":N,\n \"results\": [\n{...}, \n{...}]\n}\n\n\n",
    // and "[]" when there is none (recorded byte for byte by several
    // clients' tests).
    std::string out = "\n\n\n{\n \"resultCount\":" + std::to_string(objects.size()) + ",\n \"results\": [";
    // The first object follows a line end and later ones ", \n", so an empty list gives "[]".
    for (size_t i = 0; i < objects.size(); ++i)
        out += (i ? ", \n" : "\n") + objects[i];
    return out + "]\n}\n\n\n";
}

std::string ItunesParameterError(const std::string& key)
{
    // As pasted in mas-cli/mas#1094 for country=IC.
    return "{\n \"errorMessage\":\"Invalid value(s) for key(s): [" + key +
           "]\",\n \"queryParameters\":{\"output\":\"json\", \"callback\":\"A javascript function to handle your "
           "search results\", \"country\":\"ISO-2A country code\", \"limit\":\"The number of search results to "
           "return\", \"term\":\"A search string\", \"lang\":\"ISO-2A language code\"}\n}";
}

// Size 500 gives ".../images/cover/<md5>/500x500-000000-80-0-0.jpg", which the cover image route
// parses back into md5 and box.
std::string DeezerCoverAddress(const std::string& base, const DeezerAlbum& album, int size)
{
    // An album without a cover has an empty md5 and so an empty segment.
    const std::string s = std::to_string(size);
    return base + kDeezerPath + "images/cover/" + album.Md5() + "/" + s + "x" + s + "-000000-80-0-0.jpg";
}

std::string DeezerSearchAnswer(const std::vector<const DeezerAlbum*>& hits, const std::string& q, size_t index,
                               size_t limit, const std::string& base)
{
    // Key order of a recorded search (browniebroke/deezer-python cassette
    // test_search_albums): compact, slashes escaped, "next" only when more
    // pages follow, "prev" on later pages.
    const std::string api = base + kDeezerPath;
    // Takes hits from index up to index+limit-1. Example: with 60 hits, index 25 and limit 25 give
    // hits 25..49, "prev" with index 0 and "next" with index 50.
    Json data = Json::array();
    for (size_t i = index; i < hits.size() && i < index + limit; ++i) {
        const DeezerAlbum& a = *hits[i];
        const std::string id = std::to_string(a.id);
        // Artist ids come from the name's hash, so every album of one artist points at the same
        // artist id and picture address.
        const long long artistId = static_cast<long long>(Fnv(a.artist) % 10000000);
        const std::string artistPicture = api + "images/artist/" + std::to_string(Fnv(a.artist)) + "/";
        Json item = {{"id", a.id},
                     {"title", a.title},
                     {"link", "https://www.deezer.com/album/" + id},
                     {"cover", api + "album/" + id + "/image"},
                     {"cover_small", DeezerCoverAddress(base, a, 56)},
                     {"cover_medium", DeezerCoverAddress(base, a, 250)},
                     {"cover_big", DeezerCoverAddress(base, a, 500)},
                     {"cover_xl", DeezerCoverAddress(base, a, 1000)},
                     {"md5_image", a.Md5()},
                     {"genre_id", a.recordType == "single" ? -1 : 152},
                     {"nb_tracks", a.tracks},
                     {"record_type", a.recordType},
                     {"tracklist", api + "album/" + id + "/tracks"},
                     {"explicit_lyrics", false},
                     {"artist",
                      {{"id", artistId},
                       {"name", a.artist},
                       {"link", "https://www.deezer.com/artist/" + std::to_string(artistId)},
                       {"picture", api + "artist/" + std::to_string(artistId) + "/image"},
                       {"picture_small", artistPicture + "56x56-000000-80-0-0.jpg"},
                       {"picture_medium", artistPicture + "250x250-000000-80-0-0.jpg"},
                       {"picture_big", artistPicture + "500x500-000000-80-0-0.jpg"},
                       {"picture_xl", artistPicture + "1000x1000-000000-80-0-0.jpg"},
                       {"tracklist", api + "artist/" + std::to_string(artistId) + "/top?limit=50"},
                       {"type", "artist"}}},
                     {"type", "album"}};
        data.push_back(item);
    }
    // total is the count of all hits, not of this page.
    Json answer = {{"data", data}, {"total", hits.size()}};
    const std::string page = api + "search/album?q=" + PercentEncode(q) + "&index=";
    // prev steps back by one page but not below 0, so index 30 with limit 25 gives 5. An index
    // past the end still gets prev but has no data and no next.
    if (index > 0)
        answer["prev"] = page + std::to_string(index > limit ? index - limit : 0);
    if (index + limit < hits.size())
        answer["next"] = page + std::to_string(index + limit);
    // Compact output with ensure_ascii off, so non-ASCII text is sent as UTF-8.
    std::string text = answer.dump(-1, ' ', false), out;
    // PHP's json_encode: "/" as "\/"; a slash stands only inside strings.
    for (char c : text)
        out += c == '/' ? std::string("\\/") : std::string(1, c);
    return out;
}

std::string DeezerError(const std::string& type, const std::string& message, int code)
{
    Json error = {{"type", type}, {"message", message}};
    // A negative code leaves the code field out. Example: ("DataException", "no data", 800) gives
    // {"error":{"type":"DataException","message":"no data","code":800}}.
    if (code >= 0)
        error["code"] = code;
    return Json{{"error", error}}.dump();
}

} // namespace demosite
