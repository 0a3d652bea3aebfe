/*
 * Loads the demo's catalogue from a text file of pipe-separated lines into five lists (releases,
 * articles, box art, store items and albums), searches those lists by comparing folded words the
 * way each service's index does, and writes the answers the routes send: the release search, the
 * archive's per-release listing and the encyclopedia's search with page images. Services::Load
 * must run first. The Find and Search methods return pointers into its vectors, and those pointers
 * stay valid only until the next Load. Identifiers, storage folders, track counts and image ids
 * that the data leaves out are derived from hashes of the release or article, so they are the same
 * on every run. ServedPictures ties the paths these answers write to the data files the routes
 * serve.
 */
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
#include <regex>
#include <sstream>

namespace demosite {

// Each address part ends in "/", so base + part + name joins with no separator to add.
const char kArchivePath[] = "caa/";
const char kDownloadPath[] = "archive/download/";
const char kUploadPath[] = "upload/wikipedia/";

namespace {

using Json = nlohmann::ordered_json;

// The day the shapes of today's services were read; the default era.
const char kToday[] = "2025-06-17";

// Each field is trimmed and empty fields are kept, so "a||b" gives three fields with an empty
// middle one. Readers rely on this to count positions.
std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '|');)
        fields.push_back(Trim(f));
    return fields;
}

// Unlike SplitFields, this drops parts that are empty after trimming, so "a;;b;" gives two parts.
std::vector<std::string> SplitOn(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string p; std::getline(in, p, sep);)
        if (!Trim(p).empty())
            parts.push_back(Trim(p));
    return parts;
}

// A 64-bit FNV-1a hash: each byte is xored in, then the result is multiplied. Every stable made-up
// value below comes from it, so changing it moves every derived id, folder, track count and cover
// hash.
uint64_t Fnv(const std::string& s)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Writes the lowest `digits` hex digits of v, most significant first and zero-padded. For example,
// Hex(0x1ab, 2) gives "ab" and Hex(0x1ab, 4) gives "01ab".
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
    // Two hashes (of seed and of seed + "#") give 32 digits. The third group starts with "4" and
    // the fourth with "a", the version and variant characters of a random UUID, so the result has
    // the 8-4-4-4-12 shape. The same seed always gives the same id.
    std::string a = Hex(Fnv(seed), 16), b = Hex(Fnv(seed + "#"), 16);
    return a.substr(0, 8) + "-" + a.substr(8, 4) + "-4" + a.substr(13, 3) + "-a" + b.substr(1, 3) + "-" + b.substr(4, 12);
}

// Only the first byte is upper-cased, so "booklet" becomes "Booklet". ReadImage stores types in
// this form, and HasType and the redirect route compare against it.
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
    // The table is indexed by the second byte of a two-byte UTF-8 sequence that starts with 0xC3,
    // minus 0x80 and masked to 0..63. Entries may be several letters or a blank.
    static const char* const latin1[64] = {
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e",  "e",  "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o",  " ", "o", "u",  "u",  "u", "u", "y", "th", "ss",
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e",  "e",  "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o",  " ", "o", "u",  "u",  "u", "u", "y", "th", "y"};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // In the default locale isalnum is true only for ASCII letters and digits, so every byte
        // from 0x80 up falls through to the branches below.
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

// Splits the folded text on blanks, so "Hello, World!" gives {"hello", "world"}. All the searches
// below compare these tokens.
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
    // Slides term along hay. With hay {a, b, c} and term {b, c}, the match is found at i = 1. A
    // term longer than hay never enters the loop and fails.
    for (size_t i = 0; i + term.size() <= hay.size(); ++i)
        if (std::equal(term.begin(), term.end(), hay.begin() + i))
            return true;
    return false;
}

// Every term must appear, each as a contiguous run. An empty list of terms holds for any hay.
bool HasAll(const std::vector<std::string>& hay, const std::vector<std::vector<std::string>>& terms)
{
    for (const auto& t : terms)
        if (!HasPhrase(hay, t))
            return false;
    return true;
}

// The words and "quoted phrases" of a Lucene query, each as its words, with
// backslash escapes undone. AND and OR are left out: every word is needed
// anyway.
std::vector<std::vector<std::string>> LuceneTerms(const std::string& text)
{
    // Example: `"Abbey Road" AND band` gives {{abbey, road}, {band}}.
    std::vector<std::vector<std::string>> terms;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i >= text.size())
            break;
        std::string term;
        bool quoted = false, escaped = false;
        if (text[i] == '"') {
            quoted = true;
            ++i;
        }
        for (; i < text.size(); ++i) {
            char c = text[i];
            // A backslash takes the next character literally, even a quote or a blank. It also
            // marks the term as escaped, so `\AND` stays a word and is not dropped as an operator.
            if (c == '\\' && i + 1 < text.size()) {
                term += text[++i];
                escaped = true;
                continue;
            }
            if (quoted ? c == '"' : std::isspace(static_cast<unsigned char>(c)))
                break;
            term += c;
        }
        // An unbalanced quote runs to the end of the text, and there is no closing quote to skip.
        if (quoted && i < text.size())
            ++i; // the closing quote
        // Only bare operators are dropped. A quoted "AND" is kept and folds to the word "and".
        if (!quoted && !escaped && (term == "AND" || term == "OR" || term == "&&" || term == "||"))
            continue;
        // A term that folds to no words, such as "-", adds nothing. So a query made only of
        // punctuation gives no terms and SearchReleases finds nothing.
        if (!Tokens(term).empty())
            terms.push_back(Tokens(term));
    }
    return terms;
}

// Control bytes count as blanks too. Because at() in CirrusQuery returns 0 past the end, the end
// of the text also counts as a blank there.
bool IsSpace(unsigned char c)
{
    return std::isspace(c) || std::iscntrl(c);
}

// CirrusSearch's \w, with every byte of a UTF-8 letter counted as one.
bool IsWordChar(unsigned char c)
{
    // Each byte of a multi-byte character counts on its own, so a negation before any non-ASCII
    // letter applies.
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// Normalizes a template name for comparison: it drops a leading "Template:", turns underscores
// into spaces, lower-cases ASCII and trims. Both "Template:Infobox_album" and "infobox album" give
// "infobox album".
std::string TemplateKey(std::string name)
{
    if (name.compare(0, 9, "Template:") == 0)
        name = name.substr(9);
    for (char& c : name)
        c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Trim(name);
}

// Milliseconds are always written as .000. gmtime_r comes from POSIX, not standard C++.
std::string NowUtc()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[40];
    strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S.000Z", &tm);
    return text;
}

// Percent-encodes every byte except ASCII letters, digits and the listed marks, using upper-case
// hex: a space becomes %20, and the two UTF-8 bytes of an accented letter become %C3 and %A9.
// Slash and colon are kept, so a whole path can be passed in.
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

// Covers only the country codes the data uses. Any other code gives an empty name in the answer.
const char* CountryName(const std::string& code)
{
    static const std::map<std::string, const char*> names = {
        {"GB", "United Kingdom"}, {"US", "United States"}, {"JP", "Japan"}, {"FR", "France"},
        {"NL", "Netherlands"},    {"DE", "Germany"},       {"XW", "[Worldwide]"}};
    auto it = names.find(code);
    return it == names.end() ? "" : it->second;
}

// "The Band" gets the sort name "Band, The". Every other name is its own sort name.
std::string SortName(const std::string& name)
{
    return name.compare(0, 4, "The ") == 0 ? name.substr(4) + ", The" : name;
}

// Returns the lower-cased text after the last dot, or "" when there is no dot. "Cover.JPG" gives
// "jpg", and "a.svg.png" gives "png".
std::string Extension(const std::string& name)
{
    size_t dot = name.rfind('.');
    std::string e = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// Drawings always get PNG thumbnails, even when asked for at a size above their own.
bool IsDrawing(const Article& a)
{
    return Extension(a.image) == "svg";
}

// How the two indexers wrote JSON.
struct JsonStyle {
    bool sorted, spaced, ascii;
};

// Python's json.dumps(sort_keys=True) or Perl's JSON::XS, byte for byte as
// far as the listing needs: ", " and ": " or nothing between items, \u
// escapes or raw UTF-8, keys sorted or in the order given.
void WriteJson(const Json& v, const JsonStyle& style, std::string* out)
{
    // Keys are collected first so they can be sorted. When sorted is false they keep the insertion
    // order of ordered_json.
    if (v.is_object()) {
        std::vector<std::string> keys;
        for (const auto& item : v.items())
            keys.push_back(item.key());
        if (style.sorted)
            std::sort(keys.begin(), keys.end());
        *out += '{';
        // Keys are dumped through a one-string Json, so their escaping follows the same ascii
        // setting as the values.
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i > 0)
                *out += style.spaced ? ", " : ",";
            *out += Json(keys[i]).dump(-1, ' ', style.ascii);
            *out += style.spaced ? ": " : ":";
            WriteJson(v.at(keys[i]), style, out);
        }
        *out += '}';
    } else if (v.is_array()) {
        *out += '[';
        for (size_t i = 0; i < v.size(); ++i) {
            if (i > 0)
                *out += style.spaced ? ", " : ",";
            WriteJson(v[i], style, out);
        }
        *out += ']';
    } else {
        *out += v.dump(-1, ' ', style.ascii);
    }
}

} // namespace

// Maps the day a listing was indexed to the features its indexer had then. Days compare as
// strings, which orders YYYY-MM-DD correctly. Each flag turns on from its day onward, except
// stringIds, which is on exactly while allSizes is off.
ListingEra EraOf(const std::string& indexed)
{
    // Dates of metabrainz/CAA-indexer's changes to
    // lib/CoverArtArchive/Indexer/EventHandler/Index.pm (1f52ee5, 94a6f65,
    // fca0596, 06d7c15) and of its replacement by metabrainz/artwork-indexer
    // (handlers_base.py). Recorded listings with only small and large
    // thumbnails carry string ids, those with 1200 numbers
    // (mannuelf/mannuelferreira.com_nextjs pages/test.js).
    ListingEra era;
    era.realSuffix = indexed >= "2013-07-18";
    era.httpsRelease = indexed >= "2014-07-01";
    era.sortedKeys = indexed >= "2017-08-31";
    era.allSizes = indexed >= "2018-02-08";
    era.stringIds = !era.allSizes;
    era.python = indexed >= "2024-03-28";
    return era;
}

// Parses a search into clauses of words, phrases and hastemplate: filters, each possibly negated.
// Operators and parentheses are dropped. For example, `cat -"big dog" hastemplate:Infobox_album`
// gives {cat}, then negated {big, dog}, then the template "Infobox_album".
std::vector<CirrusClause> CirrusQuery(const std::string& text)
{
    // After wikimedia/mediawiki-extensions-CirrusSearch
    // includes/Parser/QueryStringRegex/ (QueryStringRegexParser.php,
    // PhraseQueryParser.php, NonPhraseParser.php), includes/Search/Escaper.php
    // and tests/integration/features/bad_syntax_api.feature.
    std::vector<CirrusClause> clauses;
    const size_t n = text.size();
    // Reading past the end gives 0, which IsSpace counts as a blank and IsWordChar does not, so
    // the look-ahead checks below need no bounds tests.
    auto at = [&text, n](size_t i) { return i < n ? static_cast<unsigned char>(text[i]) : 0; };
    // An operator is a word of its own, or stands right before a quote.
    auto isOperator = [&](size_t i, const char* op) {
        size_t len = std::strlen(op);
        // "ANDROID" is not an operator. "AND" is one only when a blank, the end of the text or a
        // quote follows it.
        return text.compare(i, len, op) == 0 && (i + len >= n || IsSpace(at(i + len)) || at(i + len) == '"');
    };
    // A phrase from the quote at i; an unbalanced one ends with the text.
    auto readPhrase = [&](size_t* i) {
        std::string value;
        // The opening quote is skipped. A backslash takes the next character literally, so \"
        // stays inside the phrase.
        for (++*i; *i < n && text[*i] != '"'; ++*i) {
            if (text[*i] == '\\' && *i + 1 < n)
                ++*i;
            value += text[*i];
        }
        if (*i < n)
            ++*i;
        // Slop and fuzziness ("a b"~2, "a b"~) change nothing here.
        if (at(*i) == '~') {
            ++*i;
            while (std::isdigit(at(*i)))
                ++*i;
            if (at(*i) == '~')
                ++*i;
        }
        return value;
    };
    // NOT applies only to the next clause made and is reset as soon as that clause exists, so "NOT
    // a b" negates a alone.
    bool notPending = false;
    size_t i = 0;
    while (i < n) {
        unsigned char c = at(i);
        // Parentheses are not supported and removed.
        if (IsSpace(c) || c == '(' || c == ')') {
            ++i;
            continue;
        }
        if (isOperator(i, "AND") || isOperator(i, "OR") || isOperator(i, "&&") || isOperator(i, "||")) {
            // AND is three characters; OR, && and || are two.
            i += text[i] == 'A' ? 3 : 2;
            continue;
        }
        if (isOperator(i, "NOT")) {
            notPending = true;
            i += 3;
            continue;
        }
        CirrusClause clause;
        clause.negated = notPending;
        notPending = false;
        // - and ! negate only right before a word character or a quote.
        if ((c == '-' || c == '!') && (IsWordChar(at(i + 1)) || at(i + 1) == '"')) {
            clause.negated = true;
            ++i;
        }
        // This is checked after the negation prefix, so "-hastemplate:x" excludes pages with that
        // template. An unquoted name runs to the next blank and may hold parentheses.
        if (text.compare(i, 12, "hastemplate:") == 0) {
            i += 12;
            std::string name;
            if (at(i) == '"') {
                name = readPhrase(&i);
            } else {
                for (; i < n && !IsSpace(at(i)); ++i)
                    name += text[i];
            }
            clause.templateName = name.empty() ? " " : name; // an empty one finds nothing
            clauses.push_back(clause);
            continue;
        }
        std::string value;
        // A phrase after a negating - or ! is read here, since the prefix has already been stepped
        // over.
        if (at(i) == '"') {
            value = readPhrase(&i);
        } else {
            // A word ends at a blank, a parenthesis, a quote or a - or !
            // that negates the phrase after it; a backslash escapes any
            // character. It takes at least one character, so that no
            // query keeps the parser in place.
            for (size_t start = i; i < n; ++i) {
                unsigned char w = at(i);
                if (w == '\\' && i + 1 < n) {
                    value += text[++i];
                    continue;
                }
                bool ends = IsSpace(w) || w == '(' || w == ')' || w == '"' || ((w == '-' || w == '!') && at(i + 1) == '"');
                if (ends && i > start)
                    break;
                value += text[i];
            }
        }
        // Words are folded like the articles' text. A value that folds to nothing, such as "!!",
        // adds no clause.
        clause.words = Tokens(value);
        if (!clause.words.empty())
            clauses.push_back(clause);
    }
    return clauses;
}

// Example: for image id 31234567801 with suffix png, the original is "mbid-<id>-31234567801.png"
// and size "250" gives "mbid-<id>-31234567801_thumb250.jpg".
std::string ArchiveFileName(const Release& r, const ArchiveImage& image, const std::string& size)
{
    // Thumbnails are JPEGs whatever the original is (metabrainz/artwork-redirect
    // artwork_redirect/request.py).
    return "mbid-" + r.mbid + "-" + std::to_string(image.id) +
           (size.empty() ? "." + image.suffix : "_thumb" + size + ".jpg");
}

std::string StorageFolder(const Release& r)
{
    // Like https://ia801507.us.archive.org/30/items/mbid-…/ (a 302 recorded in
    // qsniyg/maxurl, thread #583), each item on a server of its own.
    uint64_t h = Fnv(r.mbid);
    // The server number is 10 + h % 90, so always two digits from 10 to 99, and the folder number
    // is 1 to 34. The same release always lands in the same folder, which the storage and download
    // routes compare paths against.
    return "archive/storage/ia8015" + std::to_string(10 + h % 90) + "/" + std::to_string(1 + (h >> 8) % 34) +
           "/items/mbid-" + r.mbid + "/";
}

namespace {

std::string WikiFolder(const Article& a)
{
    // Two hex digits of the image name's hash give the folder pair, so "ab" yields ".../a/ab/".
    // %THUMB% marks where "thumb/" goes for thumbnails; for originals it is removed.
    std::string h = Hex(Fnv(a.image), 2);
    return std::string("/") + kUploadPath + (a.free ? "commons/" : "en/") + "%THUMB%" + h.substr(0, 1) + "/" + h + "/";
}

// "front+booklet.png \"Disc 2\"": the types, the original's suffix and a
// comment.
bool ReadImage(const std::string& text, ArchiveImage* image, std::string* why)
{
    // The text before the first blank holds the types and the suffix, and the trimmed rest is the
    // comment. `front+booklet.png "Disc 2"` gives types {Front, Booklet}, suffix png and comment
    // Disc 2.
    size_t blank = text.find(' ');
    std::string head = text.substr(0, blank);
    std::string comment = blank == std::string::npos ? "" : Trim(text.substr(blank));
    if (!comment.empty()) {
        if (comment.size() < 2 || comment.front() != '"' || comment.back() != '"') {
            *why = "an image's comment stands in quotes";
            return false;
        }
        image->comment = comment.substr(1, comment.size() - 2);
    }
    // Splits at the first dot. Without a dot, the suffix keeps the default of ArchiveImage.
    size_t dot = head.find('.');
    if (dot != std::string::npos) {
        image->suffix = head.substr(dot + 1);
        head.erase(dot);
        if (image->suffix != "jpg" && image->suffix != "png" && image->suffix != "gif" && image->suffix != "pdf") {
            *why = "the archive keeps jpg, png, gif and pdf files, not '" + image->suffix + "'";
            return false;
        }
    }
    // Types are separated by "+". Each must be one of the six known words, and each is stored
    // capitalized.
    for (const std::string& type : SplitOn(head, '+')) {
        static const char* const known[] = {"front", "back", "medium", "booklet", "tray", "spine"};
        if (std::find(std::begin(known), std::end(known), type) == std::end(known)) {
            *why = "unknown image type '" + type + "'";
            return false;
        }
        image->types.push_back(TypeName(type));
    }
    return true;
}

bool IsDate(const std::string& s)
{
    // Checks the shape only: ten characters, all digits or dashes, with dashes at positions 4 and
    // 7.
    return s.size() == 10 && s[4] == '-' && s[7] == '-' &&
           std::all_of(s.begin(), s.end(), [](char c) { return c == '-' || std::isdigit(static_cast<unsigned char>(c)); });
}

// "name=value" fields after the nine of every release.
bool ReadReleaseExtra(const std::string& field, Release* r, std::string* why)
{
    size_t eq = field.find('=');
    // Without '=' the whole field is taken as the name, and the first branch reports it.
    std::string name = Trim(field.substr(0, eq)), value = eq == std::string::npos ? "" : Trim(field.substr(eq + 1));
    if (eq == std::string::npos) {
        *why = "expected name=value after the art, not '" + field + "'";
    } else if (name == "labels") {
        // "Label:CAT-1; :CAT-2; Label:" - either side may be missing.
        for (const std::string& entry : SplitOn(value, ';')) {
            size_t colon = entry.find(':');
            if (colon == std::string::npos) {
                *why = "a label entry is label:catalogue number";
                return false;
            }
            r->labels.push_back({Trim(entry.substr(0, colon)), Trim(entry.substr(colon + 1))});
        }
        return true;
    } else if (name == "barcode") {
        // hasBarcode is kept apart from the value, so "barcode=" writes an empty barcode in the
        // answer, while a missing field writes none.
        r->hasBarcode = true;
        r->barcode = value;
        return true;
    } else if (name == "disambiguation") {
        r->disambiguation = value;
        return true;
    } else if (name == "indexed" || name == "searched") {
        // indexed picks the listing's era and searched picks the release answer's form. Both
        // default to kToday in ReadRelease.
        if (IsDate(value)) {
            (name == "indexed" ? r->indexed : r->searched) = value;
            return true;
        }
        *why = name + " is a date, YYYY-MM-DD";
    } else {
        *why = "unknown field '" + name + "'";
    }
    return false;
}

bool ReadRelease(const std::vector<std::string>& f, Release* r, std::string* why)
{
    if (f.size() < 9) {
        *why = "expected release | MBID | artist | title | date | country | media | status | art [| name=value ...]";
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
    // A "-" date or country leaves "date", "country" and "release-events" out of the answer.
    r->date = f[4] == "-" ? "" : f[4];
    r->country = f[5] == "-" ? "" : f[5];
    for (const std::string& format : SplitOn(f[6], ','))
        r->media.push_back(format == "?" ? "" : format);
    r->status = f[7];
    r->indexed = r->searched = kToday;
    if (f[8] == "-") {
        // A "-" art field makes the release unlisted, and every archive route then answers 404 for
        // it.
        r->listed = false;
    } else {
        int number = 0;
        for (const std::string& text : SplitOn(f[8], ';')) {
            ArchiveImage image;
            image.number = ++number;
            // The id is 30000000000 + (hash % 100000000) * 100 + number, with number counting from
            // 1 in written order. For a hash % 100000000 of 12345678 and the first image, that
            // gives 31234567801.
            image.id = 30000000000LL + static_cast<long long>(Fnv(r->mbid) % 100000000) * 100 + number;
            if (!ReadImage(text, &image, why))
                return false;
            r->images.push_back(image);
        }
    }
    // Every field after the ninth must be a name=value pair, and the first bad one stops the read.
    for (size_t i = 9; i < f.size(); ++i)
        if (!ReadReleaseExtra(f[i], r, why))
            return false;
    // This runs last, so errors from the image and extra fields are reported first. The identifier
    // is checked for length only.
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
    // "-" means no image, and then the size and licence fields are not checked.
    if (f[5] != "-") {
        a->image = f[5];
        std::string e = Extension(a->image);
        if (e != "jpg" && e != "png" && e != "gif" && e != "svg") {
            *why = "an article's image is a jpg, png, gif or svg file";
            return false;
        }
        // sscanf must read both numbers, both must be positive, and the licence must be exactly
        // "free" or "nonfree".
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

bool ReadSize(const std::string& text, int* width, int* height)
{
    char tail = 0;
    // The %c turns any trailing text into a third conversion: "300x300" returns 2 and passes,
    // while "300x300px" returns 3 and fails.
    return std::sscanf(text.c_str(), "%dx%d%c", width, height, &tail) == 2 && *width > 0 && *height > 0;
}

bool ReadBoxart(const std::vector<std::string>& f, Boxart* b, std::string* why)
{
    if (f.size() != 4 || f[1].empty() || f[2].empty() || !ReadSize(f[3], &b->width, &b->height)) {
        *why = "expected boxart | folder | name | width x height";
        return false;
    }
    b->folder = f[1];
    b->name = f[2];
    // Box art wider than 512 px is refused.
    if (b->width > 512) {
        *why = "the collection keeps box art at most 512 px wide";
        return false;
    }
    return true;
}

bool ReadStoreItem(const std::vector<std::string>& f, StoreItem* item, std::string* why)
{
    if (f.size() != 9 || (f[2] != "album" && f[2] != "film") || !ReadSize(f[8], &item->width, &item->height)) {
        *why = "expected itunes | id | album or film | artist | title | released | genre | count | width x height";
        return false;
    }
    item->id = std::atoll(f[1].c_str());
    item->film = f[2] == "film";
    item->artist = f[3];
    item->title = f[4];
    item->released = f[5];
    item->genre = f[6];
    item->count = std::atoi(f[7].c_str());
    // released must be 20 characters ending in Z, a UTC time to the second.
    if (item->id <= 0 || item->title.empty() || item->released.size() != 20 || item->released.back() != 'Z') {
        *why = "an item needs an id, a title and a release time like 2004-08-02T07:00:00Z";
        return false;
    }
    return true;
}

bool ReadDeezerAlbum(const std::vector<std::string>& f, DeezerAlbum* a, std::string* why)
{
    // Exactly seven fields are needed, and the last must be "cover" or "-".
    if (f.size() != 7 || (f[6] != "cover" && f[6] != "-")) {
        *why = "expected deezer | id | artist | title | record type | tracks | cover or -";
        return false;
    }
    a->id = std::atoll(f[1].c_str());
    a->artist = f[2];
    a->title = f[3];
    a->recordType = f[4];
    a->tracks = std::atoi(f[5].c_str());
    a->cover = f[6] == "cover";
    if (a->id <= 0 || a->title.empty() || a->artist.empty()) {
        *why = "empty or malformed field";
        return false;
    }
    return true;
}

// Items whose words hold every word of the query, those whose title alone
// does first.
template <typename T>
std::vector<const T*> SearchWords(const std::vector<T>& items, const std::vector<std::string>& words)
{
    // Words match in any order, unlike phrases. Items whose title alone holds every word come
    // first, then those that need the artist too, each group in data order. An empty word list
    // finds nothing.
    std::vector<const T*> named, credited;
    if (words.empty())
        return named;
    for (const T& item : items) {
        std::vector<std::string> title = Tokens(item.title), all = Tokens(item.artist + " " + item.title);
        auto holds = [&words](const std::vector<std::string>& have) {
            for (const std::string& w : words)
                if (std::find(have.begin(), have.end(), w) == have.end())
                    return false;
            return true;
        };
        if (holds(title))
            named.push_back(&item);
        else if (holds(all))
            credited.push_back(&item);
    }
    named.insert(named.end(), credited.begin(), credited.end());
    return named;
}

// Compares against the capitalized names ReadImage stores, such as "Front".
bool HasType(const ArchiveImage& image, const char* type)
{
    return std::find(image.types.begin(), image.types.end(), type) != image.types.end();
}

} // namespace

// {Artist A, " feat. "}, {Artist B, ""} gives "Artist A feat. Artist B". The search and the
// release-group id both use this text.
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
    // All lists are cleared before reading. A failed load keeps the lines read so far, including
    // the failing entry.
    m_releases.clear();
    m_articles.clear();
    m_boxarts.clear();
    m_store.clear();
    m_deezer.clear();
    std::string line;
    // number counts every line, blank and comment lines too, so an error points at the file's own
    // line, as in "<path>:12: unknown field 'x'".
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
        } else if (fields[0] == "boxart") {
            Boxart b;
            ok = ReadBoxart(fields, &b, &why);
            // Box art is numbered by position from 1, counting box art lines only.
            b.number = static_cast<int>(m_boxarts.size()) + 1;
            m_boxarts.push_back(b);
        } else if (fields[0] == "itunes") {
            StoreItem item;
            ok = ReadStoreItem(fields, &item, &why);
            m_store.push_back(item);
        } else if (fields[0] == "deezer") {
            DeezerAlbum album;
            ok = ReadDeezerAlbum(fields, &album, &why);
            m_deezer.push_back(album);
        } else {
            why = "a line starts with release, article, boxart, itunes or deezer";
        }
        // Loading stops at the first bad line.
        if (!ok) {
            *error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

const Release* Services::FindRelease(const std::string& mbid) const
{
    // The first release with the identifier wins if the data repeats one.
    for (const Release& r : m_releases)
        if (r.mbid == mbid)
            return &r;
    return nullptr;
}

const StoreItem* Services::FindStoreItem(long long id) const
{
    for (const StoreItem& item : m_store)
        if (item.id == id)
            return &item;
    return nullptr;
}

const DeezerAlbum* Services::FindDeezerAlbum(const std::string& md5) const
{
    // Only albums with a cover are compared, so one without a cover is never found, whatever md5
    // is asked for.
    for (const DeezerAlbum& a : m_deezer)
        if (a.cover && a.Md5() == md5)
            return &a;
    return nullptr;
}

std::vector<const StoreItem*> Services::SearchStore(const std::string& term, bool films) const
{
    std::vector<const StoreItem*> hits;
    // Keeps the order of SearchWords and filters to albums or films after ranking.
    for (const StoreItem* item : SearchWords(m_store, Tokens(term)))
        if (item->film == films)
            hits.push_back(item);
    return hits;
}

std::vector<const DeezerAlbum*> Services::SearchDeezer(const std::string& q) const
{
    // Field prefixes such as "artist:" are replaced by a blank, keeping the character before them,
    // so `artist:"X" album:"Y"` searches the words x and y. "myalbum:" stays whole, because a
    // letter precedes "album".
    static const std::regex field(R"((^|[^A-Za-z])(artist|album|track|label):)");
    return SearchWords(m_deezer, Tokens(std::regex_replace(q, field, "$1 ")));
}

std::string DeezerAlbum::Md5() const
{
    // 32 hex digits from two hashes of the id, or "" without a cover.
    return cover ? Hex(Fnv("deezer " + std::to_string(id)), 16) + Hex(Fnv("cover " + std::to_string(id)), 16) : "";
}

std::vector<ScoredRelease> Services::SearchReleases(const std::string& query) const
{
    std::vector<std::vector<std::string>> terms = LuceneTerms(query);
    std::vector<ScoredRelease> named, credited;
    if (terms.empty())
        return named;
    // Releases named by every word come first, as the index ranks them.
    for (const Release& r : m_releases) {
        // Title matches score 100, 97, 94 and so on, and matches that need the credit score from
        // 72 down by 3. Two title hits and one credit hit give 100, 97 and 72.
        if (HasAll(Tokens(r.title), terms))
            named.push_back({&r, 100 - 3 * static_cast<int>(named.size())});
        else if (HasAll(Tokens(r.CreditText() + " " + r.title), terms))
            credited.push_back({&r, 72 - 3 * static_cast<int>(credited.size())});
    }
    named.insert(named.end(), credited.begin(), credited.end());
    return named;
}

std::vector<const Article*> Services::SearchArticles(const std::string& search) const
{
    std::vector<CirrusClause> clauses = CirrusQuery(search);
    std::vector<std::vector<std::string>> wanted;
    // Only positive word clauses rank a page by its title; template and negated clauses just
    // filter.
    for (const CirrusClause& c : clauses)
        if (c.templateName.empty() && !c.negated)
            wanted.push_back(c.words);
    std::vector<const Article*> named, mentioned;
    for (const Article& a : m_articles) {
        std::vector<std::string> text = Tokens(a.title + " " + a.words);
        bool holds = true;
        for (const CirrusClause& c : clauses) {
            // Every clause must hold. A word clause is a phrase in the title plus the words, and a
            // template clause compares normalized names with the infobox. A negated clause must
            // fail.
            bool has = c.templateName.empty() ? HasPhrase(text, c.words)
                                              : TemplateKey(c.templateName) == TemplateKey(a.infobox);
            holds = holds && has != c.negated;
        }
        if (holds)
            (HasAll(Tokens(a.title), wanted) ? named : mentioned).push_back(&a);
    }
    named.insert(named.end(), mentioned.begin(), mentioned.end());
    return named;
}

std::string ReleaseSearchAnswer(const std::vector<ScoredRelease>& hits, size_t offset, size_t limit)
{
    // Key order and the keys left out when empty as in metabrainz/mb-solr
    // mb-solr/src/test/resources/org/musicbrainz/search/solrwriter/release-list.json
    // and metabrainz/sir sir/wscompat/convert.py. Each release is written as
    // the search server of its "searched" day wrote it, so one answer shows
    // every form a client may still meet.
    Json releases = Json::array();
    // The page starts at offset and has at most limit releases. An offset past the end gives an
    // empty "releases" list while "count" still gives the total.
    for (size_t i = offset; i < hits.size() && i < offset + limit; ++i) {
        const Release& r = *hits[i].release;
        // sir 58487f1 (2017-10-15) dropped the credited name, d3e12fa
        // (2019-03-25) brought it back.
        bool creditNamed = r.searched < "2017-10-15" || r.searched >= "2019-03-25";
        Json credit = Json::array();
        for (const ArtistCredit& c : r.credit) {
            Json one = Json::object();
            if (creditNamed)
                one["name"] = c.name;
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
            // Each medium takes its own 4 bits of the hash, giving 9 to 15 tracks. The release's
            // track-count is their sum.
            int count = 9 + static_cast<int>((Fnv(r.mbid) >> (m * 4)) % 7);
            tracks += count;
            Json medium = {{"id", MadeUpMbid("medium " + r.mbid + std::to_string(m))}};
            if (!r.media[m].empty())
                medium["format"] = r.media[m];
            // Disc IDs are submitted for CDs only.
            medium["disc-count"] = r.media[m].find("CD") != std::string::npos ? 1 + static_cast<int>(m % 2) : 0;
            medium["track-count"] = count;
            media.push_back(medium);
        }
        Json group = {{"id", MadeUpMbid("group " + r.CreditText() + r.title)},
                      {"type-id", "f529b476-6e62-324f-b0aa-1f3e33d313fc"},
                      {"primary-type-id", "f529b476-6e62-324f-b0aa-1f3e33d313fc"},
                      {"title", r.title},
                      {"primary-type", "Album"}};
        // Live is checked first, so a bootleg soundtrack is marked Live.
        if (r.status == "Bootleg" || r.title.find("Live") != std::string::npos)
            group["secondary-types"] = {"Live"};
        else if (r.title.find("Soundtrack") != std::string::npos)
            group["secondary-types"] = {"Soundtrack"};

        Json release = {{"id", r.mbid}};
        // The Java search server wrote "score":"100" until
        // metabrainz/search-server 1cc9d5d (2018-06-05).
        if (r.searched < "2018-06-05")
            release["score"] = std::to_string(hits[i].score);
        else
            release["score"] = hits[i].score;
        release["status-id"] = MadeUpMbid("status " + r.status);
        release["count"] = r.media.size();
        release["title"] = r.title;
        release["status"] = r.status;
        release["text-representation"] = {{"language", "eng"}, {"script", "Latn"}};
        release["artist-credit"] = credit;
        release["release-group"] = group;
        if (!r.date.empty())
            release["date"] = r.date;
        if (!r.country.empty()) {
            release["country"] = r.country;
            Json event = {{"area",
                           {{"id", MadeUpMbid("area " + r.country)},
                            {"name", CountryName(r.country)},
                            {"sort-name", CountryName(r.country)},
                            {"iso-3166-1-codes", {r.country}}}}};
            // The event is rebuilt so that "date" comes before "area", since ordered_json keeps
            // insertion order.
            if (!r.date.empty())
                event = Json{{"date", r.date}, {"area", event["area"]}};
            release["release-events"] = Json::array({event});
        }
        if (r.hasBarcode)
            release["barcode"] = r.barcode;
        if (!r.labels.empty()) {
            Json infos = Json::array();
            for (const LabelInfo& l : r.labels) {
                Json info = Json::object();
                // Either side of a label entry may be missing, and an entry with both sides empty
                // is written as {}.
                if (!l.catalogNumber.empty())
                    info["catalog-number"] = l.catalogNumber;
                if (!l.label.empty())
                    info["label"] = {{"id", MadeUpMbid("label " + l.label)}, {"name", l.label}};
                infos.push_back(info);
            }
            release["label-info"] = infos;
        }
        release["track-count"] = tracks;
        release["media"] = media;
        if (!r.disambiguation.empty())
            release["disambiguation"] = r.disambiguation;
        releases.push_back(release);
    }
    // "count" is the total number of hits, not the size of the page.
    Json answer = {{"created", NowUtc()}, {"count", hits.size()}, {"offset", offset}, {"releases", releases}};
    return answer.dump();
}

std::string ArchiveListing(const Release& r, const std::string& base)
{
    // metabrainz/CAA-indexer lib/CoverArtArchive/Indexer/EventHandler/Index.pm
    // until 2024-03-28, metabrainz/artwork-indexer handlers_base.py since;
    // EraOf tells what changed when. The site speaks http only, so image
    // addresses keep its scheme where the Python indexer writes https; the
    // era's scheme shows in "release".
    const ListingEra era = EraOf(r.indexed);
    Json images = Json::array();
    bool frontGiven = false, backGiven = false;
    for (const ArchiveImage& image : r.images) {
        // Only one image of a release is "the" front, and one "the" back.
        bool front = HasType(image, "Front") && !frontGiven;
        bool back = HasType(image, "Back") && !backGiven;
        frontGiven = frontGiven || front;
        backGiven = backGiven || back;
        // Image addresses go through the redirect route, not straight to storage. Thumbnails are
        // always requested as .jpg.
        std::string address = base + kArchivePath + "release/" + r.mbid + "/" + std::to_string(image.id);
        Json thumbnails = Json::object();
        // The numbered sizes appear only from allSizes onward. "small" and "large" appear in every
        // era.
        if (era.allSizes) {
            thumbnails["250"] = address + "-250.jpg";
            thumbnails["500"] = address + "-500.jpg";
            thumbnails["1200"] = address + "-1200.jpg";
        }
        thumbnails["small"] = address + "-250.jpg";
        thumbnails["large"] = address + "-500.jpg";
        Json id = era.stringIds ? Json(std::to_string(image.id)) : Json(image.id);
        // The edit number comes from the id: 17000000 + id % 1000000.
        long edit = 17000000 + static_cast<long>(image.id % 1000000);
        // Early listings give every original a .jpg suffix, whatever file is stored.
        std::string original = address + "." + (era.realSuffix ? image.suffix : "jpg");
        // Before canonical JSON the keys came in Perl's hash order, here
        // one fixed order of its many.
        Json one = {{"types", image.types}, {"thumbnails", thumbnails}, {"image", original},
                    {"id", id},             {"edit", edit},             {"comment", image.comment},
                    {"approved", true},     {"front", front},           {"back", back}};
        images.push_back(one);
    }
    Json listing = {{"release", std::string(era.httpsRelease ? "https" : "http") + "://musicbrainz.org/release/" + r.mbid},
                    {"images", images}};
    std::string out;
    WriteJson(listing, {era.sortedKeys, era.python, era.python}, &out);
    return out;
}

std::string WikiImagePath(const Article& a)
{
    std::string folder = WikiFolder(a);
    // With the marker removed, an original lands at e.g.
    // "/upload/wikipedia/commons/a/ab/Name.jpg".
    folder.replace(folder.find("%THUMB%"), 7, "");
    return folder + a.image;
}

std::string WikiThumbPath(const Article& a, int size, int* width, int* height)
{
    // The original stands for a bitmap thumbnail that would not be smaller;
    // a drawing is rendered as PNG, enlarged if need be (mediawiki
    // tests/phpunit/includes/filerepo/file/FileTest.php, PageImages
    // includes/ApiQueryPageImages.php).
    int longest = std::max(a.width, a.height);
    // A bitmap whose longest side already fits the size is served as the original at its own size,
    // as is any size of 0 or less.
    if (size <= 0 || (longest <= size && !IsDrawing(a))) {
        *width = a.width;
        *height = a.height;
        return WikiImagePath(a);
    }
    // Rounded like the image scaler does, so the stated size is the drawn one.
    *width = static_cast<int>((2LL * a.width * size + longest) / (2LL * longest));
    *height = static_cast<int>((2LL * a.height * size + longest) / (2LL * longest));
    std::string folder = WikiFolder(a);
    folder.replace(folder.find("%THUMB%"), 7, "thumb/");
    // This gives ".../thumb/a/ab/Name.jpg/100px-Name.jpg". A drawing gets ".png" appended, as in
    // "100px-Logo.svg.png", which ContentTypeOf then reads as PNG.
    return folder + a.image + "/" + std::to_string(*width) + "px-" + a.image + (IsDrawing(a) ? ".png" : "");
}

std::string WikiSearchAnswer(const std::vector<const Article*>& hits, const WikiQuery& q, const std::string& base)
{
    // mediawiki includes/Api/ApiQuerySearch.php, ApiContinuationManager.php
    // and ApiQuery.php: no "query" key without hits, "index" for the rank.
    // Props named "a|b|c".
    auto wants = [&q](const char* prop) {
        for (const std::string& p : SplitOn(q.props, '|'))
            if (p == prop)
                return true;
        return false;
    };
    std::vector<std::pair<size_t, const Article*>> page; // index in the search, article
    // The index is the 1-based rank in the whole search, so offset 10 numbers the page 11, 12 and
    // so on.
    for (size_t i = q.offset; i < hits.size() && i < q.offset + q.limit; ++i)
        page.push_back({i + 1, hits[i]});
    Json answer = {{"batchcomplete", q.formatVersion == 2 ? Json(true) : Json("")}};
    // With offset 0, limit 10 and 25 hits, this continues at gsroffset 10. It is left out once the
    // page reaches the last hit.
    if (q.offset + q.limit < hits.size())
        answer["continue"] = {{"gsroffset", q.offset + q.limit}, {"continue", "gsroffset||"}};
    if (page.empty())
        return answer.dump();

    // The API lists the pages by page id; "index" keeps the search's order.
    std::sort(page.begin(), page.end(), [](const auto& a, const auto& b) { return a.second->pageid < b.second->pageid; });
    // Version 2 writes a list of pages, and version 1 writes an object keyed by each page id as a
    // string.
    Json pages = q.formatVersion == 2 ? Json::array() : Json::object();
    for (const auto& [index, a] : page) {
        Json p = {{"pageid", a->pageid}, {"ns", 0}, {"title", a->title}, {"index", index}};
        // Image props appear only for free images, unless pilicense=any was given.
        if (!a->image.empty() && (a->free || q.anyLicence)) {
            if (wants("thumbnail")) {
                int w = 0, h = 0;
                std::string path = WikiThumbPath(*a, q.thumbSize, &w, &h);
                // substr(1) drops the path's leading slash, because base already ends with one.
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

// Maps each request path the answers can write to a data file under the data folder. ServePicture
// and the download route answer 404 for any path not in the map.
std::map<std::string, std::string> ServedPictures(const Services& services)
{
    std::map<std::string, std::string> files;
    for (const Release& r : services.Releases()) {
        for (const ArchiveImage& image : r.images) {
            std::string stored = "/" + StorageFolder(r);
            std::string data = "services/caa/" + r.mbid + "-" + std::to_string(image.number);
            files[stored + ArchiveFileName(r, image, "")] = data + "." + image.suffix;
            // All three thumbnail sizes are mapped for every image, whatever the listing's era
            // shows.
            for (const char* size : {"250", "500", "1200"})
                files[stored + ArchiveFileName(r, image, size)] = data + "-" + size + ".jpg";
        }
    }
    for (const Article& a : services.Articles()) {
        if (a.image.empty())
            continue;
        std::string data = "services/wiki/" + std::to_string(a.pageid);
        files[WikiImagePath(a)] = data + "." + Extension(a.image);
        int w = 0, h = 0;
        // Only the 500 px thumbnail has a file. A thumbnail that is the original itself is not
        // added twice.
        std::string thumb = WikiThumbPath(a, 500, &w, &h);
        if (thumb != WikiImagePath(a))
            files[thumb] = data + "-thumb." + Extension(thumb);
    }
    return files;
}

std::string ContentTypeOf(const std::string& path)
{
    static const std::map<std::string, std::string> types = {
        {"jpg", "image/jpeg"},      {"png", "image/png"},     {"gif", "image/gif"},
        {"pdf", "application/pdf"}, {"svg", "image/svg+xml"}, {"json", "application/json"}};
    // The type follows the lower-cased extension, and any unknown extension gives
    // application/octet-stream.
    auto it = types.find(Extension(path));
    return it == types.end() ? "application/octet-stream" : it->second;
}

} // namespace demosite
