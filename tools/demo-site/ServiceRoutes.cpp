// The routes of the three open services the demo site stands in for, all on
// the site's own port:
//   ws/2/release/?query=...&fmt=json     the music database's release search
//   caa/release/<mbid>[/]                307 to archive/download/mbid-<mbid>/index.json
//   caa/release/<mbid>/<id>[-size].<ext> 307 to archive/download/mbid-<mbid>/<file>
//   archive/download/mbid-<mbid>/<file>  302 to archive/storage/ia…/<n>/items/...
//   archive/storage/...                  the listing (index.json) and the pictures
//   w/api.php?action=query&...           the encyclopedia's search with page images
//   upload/wikipedia/...                 the encyclopedia's pictures
#include "tools/demo-site/DemoSite.h"
#include "tools/demo-site/Services.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>

namespace demosite {

namespace {

// Used for every JSON answer here except the archive listing, which is sent as plain
// "application/json".
const char kJsonType[] = "application/json; charset=utf-8";

// Lower case only, as the redirect service checks it.
bool IsMbid(const std::string& s)
{
    // The identifier needs 36 characters: dashes at positions 8, 13, 18 and 23, and lower-case hex
    // digits everywhere else.
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isdigit(static_cast<unsigned char>(s[i])) && (s[i] < 'a' || s[i] > 'f'))
            return false;
    }
    return true;
}

// A whole number from low to high, or fallback when the parameter is absent;
// false when it is present but not such a number.
bool NumberParam(const httplib::Request& req, const char* name, long low, long high, long fallback, long* out)
{
    if (!req.has_param(name)) {
        *out = fallback;
        return true;
    }
    std::string text = req.get_param_value(name);
    char* end = nullptr;
    // strtol reads base 10. A non-null *end rejects trailing text such as "10x", and an empty text
    // is refused on its own because strtol would read it as 0. A value above high is clamped, not
    // refused: limit=500 with a high of 100 gives 100, while limit=0 with a low of 1 fails.
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < low)
        return false;
    *out = std::min(v, high);
    return true;
}

// The body is {"error", "help"} in that order, because ordered_json keeps insertion order. The
// status is whatever the caller passes.
void MusicError(httplib::Response& res, int status, const std::string& text)
{
    res.status = status;
    nlohmann::ordered_json e = {{"error", text}, {"help", "For usage, please see: https://musicbrainz.org/development/mmd"}};
    res.set_content(e.dump(), kJsonType);
}

// The code goes into both the header and the body. res.status is never set here.
void WikiError(httplib::Response& res, const std::string& code, const std::string& info)
{
    // The API answers its errors with status 200 and says so in a header.
    res.set_header("MediaWiki-API-Error", code);
    nlohmann::ordered_json e = {
        {"error", {{"code", code}, {"info", info}, {"docref", "See https://en.wikipedia.org/w/api.php for API usage."}}},
        {"servedby", "demo-site"}};
    res.set_content(e.dump(), kJsonType);
}

// Escapes the five HTML-special characters so that text from the request shows as text in the
// error page. Every other byte, UTF-8 included, is copied unchanged.
std::string HtmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// The redirect service's errors are werkzeug's HTML pages (pallets/werkzeug
// src/werkzeug/exceptions.py, get_body).
void RedirectError(httplib::Response& res, int status, const std::string& message)
{
    // Callers pass only 404 or 400. Any other status would still get the title "Bad Request".
    const std::string name = status == 404 ? "Not Found" : "Bad Request";
    res.status = status;
    res.set_content("<!doctype html>\n<html lang=en>\n<title>" + std::to_string(status) + " " + name +
                        "</title>\n<h1>" + name + "</h1>\n<p>" + HtmlEscape(message) + "</p>\n",
                    "text/html; charset=utf-8");
}

// The redirect service's 307: an absolute Location and "See: <it>" as the body.
void Redirect(httplib::Response& res, const std::string& location)
{
    res.status = 307;
    res.set_header("Location", location);
    res.set_content("See: " + location + "\n", "text/plain; charset=utf-8");
}

// Only paths that are keys of the map are served, each from its mapped file under the data folder.
// Any other path is a 404, whatever exists on disk.
void ServePicture(const httplib::Request& req, httplib::Response& res, const std::map<std::string, std::string>& pictures,
                  const SiteOptions& options)
{
    auto it = pictures.find(req.path);
    if (it == pictures.end()) {
        res.status = 404;
        return res.set_content("Not Found", "text/plain");
    }
    std::ifstream in(options.dataFolder + "/" + it->second, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened or fails mid-read leaves the stream neither good nor at
    // end-of-file, which gives 500. A read that stops at end-of-file is a success.
    if (!in.good() && !in.eof()) {
        res.status = 500;
        return res.set_content("Cannot read the file.", "text/plain");
    }
    // The type comes from the data file's extension, not from the request path.
    res.set_content(bytes, ContentTypeOf(it->second));
}

} // namespace

// services is captured by reference, so it must outlive the server. base is copied into each
// handler, and the pictures map is shared through its pointer.
void AddServiceRoutes(httplib::Server& server, const Services& services, const SiteOptions& options)
{
    // Every redirect and every address in an answer is built from this absolute base on the
    // loopback address and the configured port.
    const std::string base = "http://127.0.0.1:" + std::to_string(options.port) + "/";
    // Built once from the loaded services and held in a shared_ptr, so the handlers that copy the
    // pointer keep the map alive after this function returns.
    auto pictures = std::make_shared<const std::map<std::string, std::string>>(ServedPictures(services));

    auto releaseSearch = [&services](const httplib::Request& req, httplib::Response& res) {
        std::string accept = req.get_header_value("Accept");
        // JSON is given when fmt=json is set or the Accept header mentions application/json.
        // Anything else gets a 400.
        if (req.get_param_value("fmt") != "json" && accept.find("application/json") == std::string::npos)
            return MusicError(res, 400, "This demo answers in JSON only: add fmt=json.");
        std::string query = req.get_param_value("query");
        // A query that is empty or only spaces and tabs counts as blank.
        if (query.find_first_not_of(" \t") == std::string::npos)
            return MusicError(res, 400,
                              "You submitted a blank search query. You must include a non-blank 'query=' parameter "
                              "with your search.");
        long limit = 0, offset = 0;
        // limit defaults to 25 and is clamped to 100, and offset defaults to 0 and is clamped to
        // 1000000. A bad value in either gives the same 400.
        if (!NumberParam(req, "limit", 1, 100, 25, &limit) || !NumberParam(req, "offset", 0, 1000000, 0, &offset))
            return MusicError(res, 400, "Invalid limit or offset.");
        res.set_content(ReleaseSearchAnswer(services.SearchReleases(query), offset, limit), kJsonType);
    };
    // With and without the trailing slash, both paths reach the same handler.
    server.Get("/ws/2/release/", releaseSearch);
    server.Get("/ws/2/release", releaseSearch);

    // The archive's redirect service (metabrainz/artwork-redirect
    // artwork_redirect/request.py and server.py): every answer, errors too,
    // may be read by any web page.
    server.Get(R"(/caa/([^/]*)/([^/]*)(/.*)?)", [&services, base](const httplib::Request& req, httplib::Response& res) {
        // The header is set before any check, so errors carry it too.
        res.set_header("Access-Control-Allow-Origin", "*");
        // matches[3] holds the leading slash, or is empty when the path stops at the identifier.
        // Erasing that slash makes "<mbid>/" mean the listing, the same as "<mbid>".
        std::string entity = req.matches[1].str(), mbid = req.matches[2].str(), rest = req.matches[3].str();
        if (!rest.empty())
            rest.erase(0, 1);
        // The checks run in a fixed order, each with its own status and message: entity,
        // identifier form, image name, then whether the release exists.
        if (entity != "release" && entity != "release-group")
            return RedirectError(res, 400, "Only the following entities are supported: release, release-group");
        if (!IsMbid(mbid))
            return RedirectError(res, 400, "invalid MBID specified");
        std::smatch image;
        // The name is front, back or a numeric id, optionally followed by -250, -500 or -1200,
        // then any single extension. "front-500.png" gives image[1] = "front" and image[2] =
        // "500".
        static const std::regex imageName(R"((front|back|[0-9]+)(?:-(250|500|1200))?(?:\.[A-Za-z0-9]+)?)");
        bool isImage = std::regex_match(rest, image, imageName);
        if (entity == "release-group") {
            // The demo's releases belong to no group with art.
            if (!rest.empty() && (!isImage || image[1].str() != "front")) {
                res.status = 400;
                return res.set_content(rest + " not supported for release groups.", "text/plain");
            }
            return RedirectError(res, 404, "No cover art found for release group " + mbid);
        }
        const Release* r = services.FindRelease(mbid);
        // A malformed image name is refused before the release is looked up, so it gets 400 even
        // for an unknown identifier.
        if (!rest.empty() && !isImage)
            return RedirectError(res, 400, rest + " does not not contain a valid cover image id");
        // An unlisted release answers like an unknown one.
        if (!r || !r->listed)
            return RedirectError(res, 404, "No cover art found for release " + mbid);
        // The listing: to the index.json of the release's item.
        if (rest.empty())
            return Redirect(res, base + kDownloadPath + "mbid-" + mbid + "/index.json");
        // An image or its thumbnail, whatever extension was asked for.
        std::string which = image[1].str();
        // "front" and "back" pick the first image with that type, which is the same one the
        // listing marks front or back. A number must equal an image id exactly.
        const ArchiveImage* found = nullptr;
        for (const ArchiveImage& one : r->images) {
            bool front = which == "front" && std::count(one.types.begin(), one.types.end(), "Front");
            bool back = which == "back" && std::count(one.types.begin(), one.types.end(), "Back");
            if (front || back || which == std::to_string(one.id)) {
                found = &one;
                break;
            }
        }
        if (!found && (which == "front" || which == "back"))
            return RedirectError(res, 404, "No " + which + " cover image found for release with identifier " + mbid);
        if (!found)
            return RedirectError(res, 404, "cover image with id " + which + " not found");
        // image[2] is the thumbnail size or empty. The requested extension is dropped, because
        // ArchiveFileName uses jpg for thumbnails and the original's suffix otherwise.
        Redirect(res, base + kDownloadPath + "mbid-" + mbid + "/" + ArchiveFileName(*r, *found, image[2].str()));
    });

    // archive.org: the download address of an item's file answers 302 to the
    // server that stores it. How that answer's body looks was never recorded;
    // this one has none.
    server.Get(R"(/archive/download/mbid-([^/]+)/([^/]+))",
               [&services, pictures, base](const httplib::Request& req, httplib::Response& res) {
                   const Release* r = services.FindRelease(req.matches[1].str());
                   std::string file = req.matches[2].str();
                   // Only index.json and the files the picture map holds in this release's storage
                   // folder are redirected, so every redirect target can be served.
                   if (!r || !r->listed ||
                       (file != "index.json" && !pictures->count("/" + StorageFolder(*r) + file))) {
                       res.status = 404;
                       return res.set_content("Item not found", "text/plain");
                   }
                   // set_redirect writes the Location header with status 302.
                   res.set_redirect(base + StorageFolder(*r) + file, 302);
               });

    // The storage: the listing the indexer wrote and the drawn files, never
    // a path the client made up.
    server.Get(R"(/archive/storage/.+)", [&services, pictures, base, options](const httplib::Request& req,
                                                                              httplib::Response& res) {
        // The listing path: the server and number folders, then items/mbid-<id>/index.json.
        static const std::regex index(R"(/archive/storage/[^/]+/[^/]+/items/mbid-([^/]+)/index\.json)");
        std::smatch m;
        if (std::regex_match(req.path, m, index)) {
            const Release* r = services.FindRelease(m[1].str());
            // The whole path must equal the release's own storage folder. The same item under
            // another server or number folder falls through to ServePicture, which answers 404.
            if (r && r->listed && req.path == "/" + StorageFolder(*r) + "index.json")
                return res.set_content(ArchiveListing(*r, base), "application/json");
        }
        // Everything else, including an index.json that failed the checks above, is looked up in
        // the picture map.
        ServePicture(req, res, *pictures, options);
    });
    // The encyclopedia's originals and its 500 px thumbnails come from the same map.
    server.Get(R"(/upload/wikipedia/.+)", [pictures, options](const httplib::Request& req, httplib::Response& res) {
        ServePicture(req, res, *pictures, options);
    });

    server.Get("/w/api.php", [&services, base](const httplib::Request& req, httplib::Response& res) {
        // This check answers with a plain 400 before any of the API-style errors below.
        if (req.get_param_value("format") != "json") {
            res.status = 400;
            return res.set_content("This demo answers format=json only.", "text/plain");
        }
        if (req.get_param_value("action") != "query")
            return WikiError(res, "badvalue", "Unrecognized value for parameter \"action\": " +
                                                  req.get_param_value("action") + ".");
        if (req.get_param_value("generator") != "search")
            return WikiError(res, "badvalue", "This demo knows generator=search only.");
        WikiQuery q;
        q.search = req.get_param_value("gsrsearch");
        if (q.search.empty())
            return WikiError(res, "missingparam", "The \"gsrsearch\" parameter must be set.");
        long limit = 0, offset = 0, version = 0, thumb = 0;
        std::string limitText = req.get_param_value("gsrlimit");
        // "max" stands for the top of 500. A number above 500 is clamped, and a number below 1 or
        // a non-number gives badinteger with the text quoted.
        if (limitText == "max")
            limit = 500;
        else if (!NumberParam(req, "gsrlimit", 1, 500, 10, &limit))
            return WikiError(res, "badinteger", "Invalid value \"" + limitText + "\" for integer parameter \"gsrlimit\".");
        // gsroffset is 0 to 10000 and defaults to 0. formatversion is 1 or 2 and defaults to 1.
        // pithumbsize defaults to 50 and is clamped to 10000.
        if (!NumberParam(req, "gsroffset", 0, 10000, 0, &offset) ||
            !NumberParam(req, "formatversion", 1, 2, 1, &version) ||
            !NumberParam(req, "pithumbsize", 1, 10000, 50, &thumb))
            return WikiError(res, "badinteger", "Invalid value for an integer parameter.");
        q.limit = limit;
        q.offset = offset;
        q.formatVersion = static_cast<int>(version);
        q.thumbSize = static_cast<int>(thumb);
        // pilicense=any also lets nonfree images show. Otherwise only free ones get image props.
        q.anyLicence = req.get_param_value("pilicense") == "any";
        if (req.has_param("piprop"))
            q.props = req.get_param_value("piprop");
        bool pageImages = false;
        // Splits prop on "|" and tests each piece. "info|pageimages" sets the flag on its second
        // piece, and without "pageimages" no image props are written at all.
        for (size_t at = 0, next; at != std::string::npos; at = next == std::string::npos ? next : next + 1) {
            next = req.get_param_value("prop").find('|', at);
            pageImages = pageImages || req.get_param_value("prop").substr(at, next - at) == "pageimages";
        }
        if (!pageImages)
            q.props.clear();
        // Every article lives in the main namespace.
        std::string spaces = req.has_param("gsrnamespace") ? req.get_param_value("gsrnamespace") : "0";
        std::vector<const Article*> hits;
        // Wrapping the list in bars finds "0" only as a whole item, so "0|4" and "4|0" search
        // while "10" does not. "*" means every namespace. Without the main namespace the answer is
        // still well formed, just empty.
        if (("|" + spaces + "|").find("|0|") != std::string::npos || spaces == "*")
            hits = services.SearchArticles(q.search);
        // WikiSearchAnswer cuts the page by offset and limit and adds "continue" when more hits
        // remain.
        res.set_content(WikiSearchAnswer(hits, q, base), kJsonType);
    });
}

} // namespace demosite
