#pragma once
// The libretro thumbnail collection: the folders each category searches, the
// addresses of a folder's box art, the reader of the server's folder index
// page, and the matching of typed words against the collection's file names.

#include "plugin_host/plugin_api.h"

#include <cstddef>
#include <string>
#include <vector>

namespace libretro {

constexpr std::size_t kMaxHits = 50;
// A hostile page cannot make the list grow without end.
constexpr std::size_t kMaxNames = 100000;
constexpr std::size_t kMaxNameBytes = 1024;

// The collection's folders of a category ("Sony - PlayStation 2"); Game Boy
// has three. Empty for a category the collection lacks or several at once.
std::vector<std::string> Folders(SfCategoryMask category);

// LIBRETRO_THUMBNAILS_URL or the collection's server, with a trailing slash.
std::string BaseAddress();
// <base><folder>/Named_Boxarts/ with the folder %-encoded.
std::string ListAddress(const std::string& base, const std::string& folder);
// <base><folder>/Named_Boxarts/<name>.png, folder and name %-encoded.
std::string PictureAddress(const std::string& base, const std::string& folder, const std::string& name);

// The names (without ".png") of the PNG files a folder index page links to,
// in page order, each once: Apache's autoindex table or an nginx-style <pre>
// list. Names come from the hrefs (the link text may be cut short), entities
// decoded first, then %XX. Sort links, parent and sub-folders, absolute
// links and other files are left out. False when the page is no folder
// index (no PNG link and no "Index of" heading), e.g. a proxy's error page.
bool ReadFileList(const std::string& page, std::vector<std::string>* names);

// A file name prepared for matching, so a list is prepared once.
struct PreparedName
{
    std::vector<std::string> title;   // the words before the first "(" or "[", article moved to the front
    std::vector<std::string> tags;    // the words of the region/version groups
    std::string squashed;             // the title's words run together
};
PreparedName PrepareName(const std::string& name);

// The typed words prepared the same way.
struct PreparedWords
{
    std::vector<std::string> words;
};
PreparedWords PrepareWords(const std::string& typed);

// How well a name answers the words; lower compares better. matched is false
// when no word is found in it at all.
struct MatchScore
{
    bool matched = false;
    int missing = 0;      // words found nowhere
    int inTags = 0;       // words found only in the region/version groups
    int loose = 0;        // words found only inside a longer word or across words
    int notExact = 1;     // 0 when the title is the words themselves
    int extra = 0;        // title words beyond the typed ones
};
MatchScore Match(const PreparedWords& words, const PreparedName& name);
bool Better(const MatchScore& a, const MatchScore& b);

// A folder's names with each one prepared for matching.
struct NameList
{
    std::vector<std::string> names;
    std::vector<PreparedName> prepared;
};
NameList PrepareList(std::vector<std::string> names);

// Where a match is: which list, which name in it.
struct Place
{
    std::size_t list;
    std::size_t index;
};

// The best matches for typed over all the lists together, best first (then
// by name), at most limit.
std::vector<Place> BestMatches(const std::string& typed, const std::vector<const NameList*>& lists,
                               std::size_t limit = kMaxHits);

} // namespace libretro
