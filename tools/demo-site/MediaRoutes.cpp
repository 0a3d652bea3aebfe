// The routes of the game box art collection and the two stores, all on the
// site's own port:
//   libretro/[<folder>/[Named_Boxarts/]]         Apache's folder index pages
//   libretro/<folder>/Named_Boxarts/<name>.png   the PNGs, with validators
//   itunes/search?term=&country=&media=&entity=&limit=
//   itunes/art/<id>/source/<W>x<H>bb.jpg         the artwork fitted in W x H
//   deezer/search/album?q=&index=&limit=
//   deezer/images/cover/<md5>/<W>x<H>-000000-80-0-0.jpg
//   deezer/album/<id>/image                      302 to the 500 px cover
#include "tools/demo-site/DemoSite.h"
#include "tools/demo-site/MediaServices.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace demosite {

namespace {

// Content type of the Deezer JSON answers.
const char kJsonType[] = "application/json; charset=utf-8";
// The iTunes answers carry a JavaScript type even though the body is JSON.
const char kAppleType[] = "text/javascript; charset=utf-8";

// Reads the whole file. *ok is false when it did not open or reading stopped before the end, and
// the bytes may then be partial.
std::string ReadFile(const std::string& path, bool* ok)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *ok = in.is_open() && (in.good() || in.eof());
    return bytes;
}

// Formats an HTTP date in GMT as Last-Modified needs. gmtime_r is used because handlers run on
// several threads at once.
std::string HttpDate(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

// Pictures fitted in a box, never enlarged: the drawn original when it
// fits, a size drawn at build time, or one ImageMagick draws now (kept for
// the next request).
class SizedPictures
{
public:
    // All stems are relative to this folder, which is the data folder.
    explicit SizedPictures(std::string folder) : m_folder(std::move(folder)) {}

    // stem: "services/itunes/<id>" with <stem>.jpg at width x height.
    bool Get(const std::string& stem, int width, int height, long boxW, long boxH, std::string* bytes)
    {
        // Example: with a 600x600 original, a 1000x1000 box returns the original unchanged, so it
        // is never enlarged. A 100x100 box, or a 1000x100 box that is too small in one dimension,
        // goes on to the sized copies.
        bool ok = false;
        if (boxW >= width && boxH >= height) {
            *bytes = ReadFile(m_folder + "/" + stem + ".jpg", &ok);
            return ok;
        }
        const std::string sized = stem + "-" + std::to_string(boxW) + "x" + std::to_string(boxH) + ".jpg";
        // The lock covers the cache lookup, the disk read and the convert run. Concurrent requests
        // for one size therefore draw it only once, but all drawing is done one at a time.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_drawn.find(sized);
        if (it != m_drawn.end()) {
            *bytes = it->second;
            return true;
        }
        *bytes = ReadFile(m_folder + "/" + sized, &ok);
        if (ok)
            return true;
        // Shell quoting: each ' becomes '\'' so the path stays one single-quoted argument whatever
        // it holds.
        std::string quoted;
        for (char c : m_folder + "/" + stem + ".jpg")
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        // ImageMagick's "-resize WxH" keeps the aspect ratio and fits the picture within the box.
        // The JPEG goes to standard output and error messages are discarded.
        std::string command = "convert '" + quoted + "' -resize " + std::to_string(boxW) + "x" + std::to_string(boxH) +
                              " -quality 85 jpg:- 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return false;
        bytes->clear();
        char buf[8192];
        for (size_t n; (n = fread(buf, 1, sizeof(buf), pipe)) > 0;)
            bytes->append(buf, n);
        // A non-zero exit or no output, for example when the original is missing, counts as
        // failure, and nothing is cached.
        if (pclose(pipe) != 0 || bytes->empty())
            return false;
        // The drawn copy is kept in memory for the life of the server, keyed by its sized file
        // name, and is looked up before the disk on later requests.
        m_drawn[sized] = *bytes;
        return true;
    }

private:
    std::string m_folder;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_drawn;
};

void ApacheNotFound(httplib::Response& res, int port)
{
    res.status = 404;
    res.set_content(ApacheNotFoundPage(port), "text/html; charset=iso-8859-1");
}

// Missing, non-numeric, trailing-text and negative values give the fallback: "10" gives 10, while
// "10x", "" and "-3" give the fallback.
long NumberOr(const httplib::Request& req, const char* name, long fallback)
{
    std::string text = req.get_param_value(name);
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end || v < 0 ? fallback : v;
}

} // namespace

// base is the absolute address that all links are built on and ends in "/". The services are
// captured by reference and must outlive the server. The shared SizedPictures stays alive as long
// as either picture handler.
void AddMediaRoutes(httplib::Server& server, const Services& services, const SiteOptions& options)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(options.port) + "/";
    const int port = options.port;
    auto sized = std::make_shared<SizedPictures>(options.dataFolder);

    // libretro's thumbnail server: Apache's folder index over the
    // collection (httplib has decoded the path, so raw and %-encoded names
    // both arrive as the file's name). Index pages carry no validators, as
    // mod_autoindex sends none by default; the PNGs carry Apache's.
    auto boxart = [&services, options, base, port](const httplib::Request& req, httplib::Response& res) {
        // The route pattern guarantees the path starts with "/libretro/". rest is what follows it:
        // "" for the root, "Sega/" for a folder, or "Sega/Named_Boxarts/x.png" for a picture.
        const std::string root = std::string("/") + kLibretroPath;
        std::string rest = req.path.substr(root.size());
        // The folder set is rebuilt on each request from the box art list; std::set keeps it
        // sorted and free of duplicates.
        std::set<std::string> folders;
        for (const Boxart& b : services.Boxarts())
            folders.insert(b.folder);
        // Stats the picture file, which is stored under its number rather than its shown name. It
        // returns false when the file is missing, so such entries are neither listed nor served.
        auto modified = [&options](const Boxart& b, struct stat* st) {
            return stat((options.dataFolder + "/services/libretro/" + std::to_string(b.number) + ".png").c_str(), st) == 0;
        };
        res.set_header("Server", "Apache");
        std::vector<IndexEntry> entries;
        size_t slash = rest.find('/');
        // With no slash, substr takes all of rest, so "Sega" names the folder and then takes the
        // redirect branch.
        std::string folder = rest.substr(0, slash);
        // Folders show when the collection was last written.
        struct stat collection {};
        // The stat result is not checked; when it fails, the zeroed struct gives the folders a
        // modification time of 0.
        stat((options.dataFolder + "/services/libretro").c_str(), &collection);
        // At the root, each folder is listed with size -1, which the index shows as "-".
        if (rest.empty()) {
            for (const std::string& f : folders)
                entries.push_back({f + "/", collection.st_mtime, -1});
        } else if (!folders.count(folder)) {
            // Any first segment that is not a known folder gets Apache's 404 page.
            return ApacheNotFound(res, port);
        } else if (slash == std::string::npos || rest == folder + "/Named_Boxarts") {
            // mod_dir: a folder without its slash moves to the address with one.
            res.status = 301;
            // Example: "/libretro/Sega" redirects to base + "libretro/Sega/". base ends in "/" and
            // kLibretroPath has no leading slash, so exactly one slash separates them.
            res.set_header("Location", base + ApacheEscapePath(std::string(kLibretroPath) + rest + "/"));
            return res.set_content("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>301 "
                                   "Moved Permanently</title>\n</head><body>\n<h1>Moved Permanently</h1>\n</body></html>\n",
                                   "text/html; charset=iso-8859-1");
        } else if (rest == folder + "/") {
            // A folder holds only the Named_Boxarts subfolder, dated like the collection.
            entries.push_back({"Named_Boxarts/", collection.st_mtime, -1});
        } else if (rest == folder + "/Named_Boxarts/") {
            // Lists the pictures of this folder that exist on disk, with their own dates and
            // sizes.
            for (const Boxart& b : services.Boxarts()) {
                struct stat st {};
                if (b.folder == folder && modified(b, &st))
                    entries.push_back({b.name + ".png", st.st_mtime, static_cast<long long>(st.st_size)});
            }
        } else {
            // Only an exact "<folder>/Named_Boxarts/<name>.png" matches. Any other path under the
            // folder falls through to the 404 below.
            const std::string prefix = folder + "/Named_Boxarts/";
            for (const Boxart& b : services.Boxarts()) {
                struct stat st {};
                if (b.folder != folder || rest != prefix + b.name + ".png" || !modified(b, &st))
                    continue;
                // Apache's FileETag MTime Size: "<size>-<mtime in µs>" in hex.
                char etag[64];
                // Example: a 6699-byte file with mtime 1 s and 500000 ns gives "\"1a2b-f4371\"",
                // the size and the microseconds in lowercase hex.
                std::snprintf(etag, sizeof(etag), "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_size),
                              static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000ull +
                                  static_cast<unsigned long long>(st.st_mtim.tv_nsec / 1000));
                res.set_header("Last-Modified", HttpDate(st.st_mtime));
                res.set_header("ETag", etag);
                res.set_header("Accept-Ranges", "bytes");
                std::tm since{};
                const std::string ims = req.get_header_value("If-Modified-Since");
                // If-None-Match takes precedence whenever it is present, even when it does not
                // match, and If-Modified-Since is then ignored. Otherwise the picture is unchanged
                // when the parsed date is not earlier than the file's whole-second mtime.
                bool unchanged = req.has_header("If-None-Match")
                                     ? req.get_header_value("If-None-Match") == etag
                                     : !ims.empty() && strptime(ims.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &since) &&
                                           timegm(&since) >= st.st_mtime;
                if (unchanged) {
                    // The 304 keeps the validators set above and sends no body.
                    res.status = 304;
                    return;
                }
                bool ok = false;
                std::string bytes =
                    ReadFile(options.dataFolder + "/services/libretro/" + std::to_string(b.number) + ".png", &ok);
                if (!ok) {
                    res.status = 500;
                    return res.set_content("Cannot read the file.", "text/plain");
                }
                return res.set_content(bytes, "image/png");
            }
            return ApacheNotFound(res, port);
        }
        res.set_content(AutoindexPage(req.path, entries), "text/html;charset=UTF-8");
    };
    // Matches any path under "/libretro/"; the bare "/libretro" without the slash does not reach
    // this handler.
    server.Get(R"(/libretro/.*)", boxart);

    // The iTunes Search API: Apple's layout under a JavaScript type, 400
    // with the parameter named for a store front it does not know.
    server.Get("/itunes/search", [&services, base](const httplib::Request& req, httplib::Response& res) {
        StoreCountry country;
        // A missing country means the US store. Lookup ignores case, and an unknown code gets a
        // 400 naming "country".
        if (!FindStoreCountry(req.has_param("country") ? req.get_param_value("country") : "US", &country)) {
            res.status = 400;
            return res.set_content(ItunesParameterError("country"), kAppleType);
        }
        // The -1 fallback means that a given limit which is empty, non-numeric, negative or zero
        // is refused. An absent limit becomes 50, and larger values are capped at 200.
        long limit = NumberOr(req, "limit", -1);
        if (req.has_param("limit") && limit < 1) {
            res.status = 400;
            return res.set_content(ItunesParameterError("limit"), kAppleType);
        }
        limit = req.has_param("limit") ? std::min(limit, 200L) : 50;
        // media picks the kind and entity narrows it: albums for
        // media=music&entity=album, films for media=movie.
        const std::string media = req.get_param_value("media"), entity = req.get_param_value("entity");
        // Examples: no media or entity asks for both kinds; media=music&entity=album gives albums
        // only; media=movie gives films only; media=music&entity=song gives neither and so an
        // empty list.
        bool albums = (media.empty() || media == "all" || media == "music") && (entity.empty() || entity == "album");
        bool films = (media.empty() || media == "all" || media == "movie") && (entity.empty() || entity == "movie");
        std::vector<const StoreItem*> items;
        const std::string term = req.get_param_value("term");
        // Albums come first and films are appended after them, so the limit cuts films off before
        // albums.
        if (albums)
            items = services.SearchStore(term, false);
        if (films)
            for (const StoreItem* item : services.SearchStore(term, true))
                items.push_back(item);
        if (items.size() > static_cast<size_t>(limit))
            items.resize(static_cast<size_t>(limit));
        res.set_content(ItunesSearchAnswer(items, country, base), kAppleType);
    });
    // Any box, as <W>x<H>bb[-Q].jpg or <W>x<H>-<Q>.jpg.
    server.Get(R"(/itunes/art/([0-9]+)/source/([0-9]{1,6})x([0-9]{1,6})(?:bb(?:-[0-9]+)?|-[0-9]+)\.jpg)",
               [&services, sized](const httplib::Request& req, httplib::Response& res) {
                   // The id is all digits by the route pattern. An unknown id gets an empty 404.
                   const StoreItem* item = services.FindStoreItem(std::atoll(req.matches[1].str().c_str()));
                   long w = std::atol(req.matches[2].str().c_str()), h = std::atol(req.matches[3].str().c_str());
                   std::string bytes;
                   // A zero width or height is refused. The item's own size is passed so that a
                   // box at least that large returns the stored original.
                   if (!item || w < 1 || h < 1 ||
                       !sized->Get("services/itunes/" + std::to_string(item->id), item->width, item->height, w, h,
                                   &bytes)) {
                       res.status = 404;
                       return res.set_content("", "text/plain");
                   }
                   res.set_content(bytes, "image/jpeg");
               });

    // Deezer's API: errors are objects in a 200.
    auto deezerSearch = [&services, base](const httplib::Request& req, httplib::Response& res) {
        // Every Deezer search answer carries these headers, errors included.
        res.set_header("Server", "Apache");
        res.set_header("Access-Control-Allow-Origin", "*");
        const std::string q = req.get_param_value("q");
        // A q that is missing, empty or only blanks and tabs gets an error object with code 600,
        // still under status 200.
        if (q.find_first_not_of(" \t") == std::string::npos)
            return res.set_content(DeezerError("InvalidQueryException", "Invalid query", 600), kJsonType);
        // index defaults to 0 and limit to 25. Invalid numbers fall back to these, and the limit
        // is then clamped to 1..100.
        long index = NumberOr(req, "index", 0), limit = NumberOr(req, "limit", 25);
        res.set_content(DeezerSearchAnswer(services.SearchDeezer(q), q, static_cast<size_t>(index),
                                           static_cast<size_t>(std::max(1L, std::min(limit, 100L))), base),
                        kJsonType);
    };
    // The search answers the same with and without a trailing slash.
    server.Get("/deezer/search/album", deezerSearch);
    server.Get("/deezer/search/album/", deezerSearch);
    // The stored Deezer covers are taken to be 1000x1000, so any box of that size or larger
    // returns the stored file.
    server.Get(R"(/deezer/images/cover/([0-9a-f]{32})/([0-9]{1,5})x([0-9]{1,5})(?:-[0-9a-f]{6}-[0-9]+-[0-9]+-[0-9]+)?\.jpg)",
               [&services, sized](const httplib::Request& req, httplib::Response& res) {
                   const DeezerAlbum* album = services.FindDeezerAlbum(req.matches[1].str());
                   long w = std::atol(req.matches[2].str().c_str()), h = std::atol(req.matches[3].str().c_str());
                   std::string bytes;
                   if (!album || w < 1 || h < 1 ||
                       !sized->Get("services/deezer/" + std::to_string(album->id), 1000, 1000, w, h, &bytes)) {
                       res.status = 404;
                       return res.set_content("", "text/plain");
                   }
                   res.set_content(bytes, "image/jpeg");
               });
    // The album's "cover" address sends to its cover; every other path of
    // the API answers as it does for what it does not have.
    server.Get(R"(/deezer/(.*))", [&services, base](const httplib::Request& req, httplib::Response& res) {
        // The pattern is compiled once, on first use.
        static const std::regex image(R"(album/([0-9]+)/image)");
        std::smatch m;
        const std::string rest = req.matches[1].str();
        res.set_header("Server", "Apache");
        // Only albums with a cover redirect. A matching path for an album without one falls
        // through to the "no data" answer.
        if (std::regex_match(rest, m, image)) {
            for (const DeezerAlbum& a : services.DeezerAlbums())
                if (a.cover && std::to_string(a.id) == m[1].str())
                    return res.set_redirect(DeezerCoverAddress(base, a, 500), 302);
        }
        // The images live on a plain file server.
        if (rest.rfind("images/", 0) == 0) {
            res.status = 404;
            return res.set_content("", "text/plain");
        }
        // Every other path answers with the DataException object and code 800, under status 200.
        res.set_content(DeezerError("DataException", "no data", 800), kJsonType);
    });
}

} // namespace demosite
