#pragma once
// The demo site's stand-ins for libretro's thumbnail server (an Apache 2.4
// folder index over the collection's PNGs), the iTunes Search API and
// Deezer's album search, in the shapes the real services send
// (the made-up data comes from services.txt, Services.h).

#include "tools/demo-site/Services.h"

#include <ctime>
#include <string>
#include <vector>

namespace demosite {

// The address parts of the site, under its base "http://127.0.0.1:<port>/".
extern const char kLibretroPath[]; // "libretro/": the thumbnail server's root
extern const char kItunesPath[];   // "itunes/": search and art/<id>/source/<W>x<H>bb.jpg
extern const char kDeezerPath[];   // "deezer/": the API and images/cover/<md5>/<W>x<H>-....jpg

// One row of a folder index.
struct IndexEntry {
    std::string name; // a folder's ends with "/"
    std::time_t modified = 0;
    long long size = -1; // -1 for a folder
};

// Apache 2.4 mod_autoindex with FancyIndexing and HTMLTable, default
// NameWidth, sorted by name: the page for path (decoded, from "/", ending
// in "/").
std::string AutoindexPage(const std::string& path, std::vector<IndexEntry> entries);
// Apache's 404 page.
std::string ApacheNotFoundPage(int port);
// A path as Apache's ap_os_escape_path writes it into an href.
std::string ApacheEscapePath(const std::string& path);
// A size as apr_strfsize writes it ("547K", "9.5K", "512 ").
std::string ApacheSize(long long bytes);

// A store front the iTunes Search API knows.
struct StoreCountry {
    std::string code;     // two letters as asked, upper case
    std::string iso3;     // "country" in its answers
    std::string currency;
};
// False for a country the API answers 400 to.
bool FindStoreCountry(const std::string& asked, StoreCountry* country);
// The folder of an item's artwork: <base>itunes/art/<id>/source/.
std::string ItunesArtFolder(const std::string& base, const StoreItem& item);
// search?term=... with the given items, in Apple's layout.
std::string ItunesSearchAnswer(const std::vector<const StoreItem*>& items, const StoreCountry& country,
                               const std::string& base);
// The 400 answer for an invalid parameter, e.g. "country".
std::string ItunesParameterError(const std::string& key);

// cover_small ... cover_xl: <base>deezer/images/cover/<md5>/<size>x<size>-000000-80-0-0.jpg.
std::string DeezerCoverAddress(const std::string& base, const DeezerAlbum& album, int size);
// search/album?q=...: a page of hits from index on.
std::string DeezerSearchAnswer(const std::vector<const DeezerAlbum*>& hits, const std::string& q, size_t index,
                               size_t limit, const std::string& base);
// An error object as Deezer sends it in a 200; code < 0 leaves "code" out.
std::string DeezerError(const std::string& type, const std::string& message, int code);

} // namespace demosite
