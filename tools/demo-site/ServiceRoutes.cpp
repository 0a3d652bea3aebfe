// The routes of the three open services the demo site stands in for, all on
// the site's own port:
//   ws/2/release/?query=...&fmt=json    the music database's release search
//   caa/release/<mbid>                  the cover archive's listing of a release
//   caa/release/<mbid>/<id>[-size].jpg  307 to archive/download/..., which
//                                       answers 302 to archive/storage/items/...
//   w/api.php?action=query&...          the encyclopedia's search with page images
//   upload/wikipedia/...                the encyclopedia's pictures
#include "tools/demo-site/DemoSite.h"
#include "tools/demo-site/Services.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

namespace demosite {

namespace {

const char kJsonType[] = "application/json; charset=utf-8";

bool IsMbid(const std::string& s)
{
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i])))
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
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < low)
        return false;
    *out = std::min(v, high);
    return true;
}

void MusicError(httplib::Response& res, int status, const std::string& text)
{
    res.status = status;
    nlohmann::ordered_json e = {{"error", text}, {"help", "For usage, please see: https://musicbrainz.org/development/mmd"}};
    res.set_content(e.dump(), kJsonType);
}

void WikiError(httplib::Response& res, const std::string& code, const std::string& info)
{
    // The API answers its errors with status 200 and says so in a header.
    res.set_header("MediaWiki-API-Error", code);
    nlohmann::ordered_json e = {
        {"error", {{"code", code}, {"info", info}, {"docref", "See https://en.wikipedia.org/w/api.php for API usage."}}},
        {"servedby", "demo-site"}};
    res.set_content(e.dump(), kJsonType);
}

void ServeFile(httplib::Response& res, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        res.status = 500;
        res.set_content("Cannot read the file.", "text/plain");
        return;
    }
    res.set_content(bytes, "image/jpeg");
}

} // namespace

void AddServiceRoutes(httplib::Server& server, const Services& services, const SiteOptions& options)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(options.port) + "/";
    auto pictures = std::make_shared<const std::map<std::string, std::string>>(ServedPictures(services));

    auto releaseSearch = [&services](const httplib::Request& req, httplib::Response& res) {
        std::string accept = req.get_header_value("Accept");
        if (req.get_param_value("fmt") != "json" && accept.find("application/json") == std::string::npos)
            return MusicError(res, 400, "This demo answers in JSON only: add fmt=json.");
        std::string query = req.get_param_value("query");
        if (query.find_first_not_of(" \t") == std::string::npos)
            return MusicError(res, 400, "You must specify a query.");
        long limit = 0, offset = 0;
        if (!NumberParam(req, "limit", 1, 100, 25, &limit) || !NumberParam(req, "offset", 0, 1000000, 0, &offset))
            return MusicError(res, 400, "Invalid limit or offset.");
        res.set_content(ReleaseSearchAnswer(services.SearchReleases(query), offset, limit), kJsonType);
    };
    server.Get("/ws/2/release/", releaseSearch);
    server.Get("/ws/2/release", releaseSearch);

    server.Get(R"(/caa/release/([^/]+)/?)", [&services, base](const httplib::Request& req, httplib::Response& res) {
        std::string mbid = req.matches[1].str();
        if (!IsMbid(mbid)) {
            res.status = 400;
            return res.set_content("invalid MBID specified", "text/plain");
        }
        const Release* r = services.FindRelease(mbid);
        if (!r || !r->listed) {
            res.status = 404;
            return res.set_content("No cover art found for release " + mbid, "text/plain");
        }
        res.set_content(ArchiveListing(*r, base), "application/json");
    });

    // An image of a listing (or the front or back one): first to the archive's
    // download address, like the real archive does.
    server.Get(R"(/caa/release/([^/]+)/(front|back|[0-9]+)(?:-(250|500|1200))?(?:\.jpg)?)",
               [&services, base](const httplib::Request& req, httplib::Response& res) {
                   const Release* r = services.FindRelease(req.matches[1].str());
                   std::string which = req.matches[2].str();
                   const ArchiveImage* found = nullptr;
                   if (r && r->listed) {
                       for (const ArchiveImage& image : r->images) {
                           auto has = [&image](const char* t) {
                               return std::find(image.types.begin(), image.types.end(), t) != image.types.end();
                           };
                           bool front = which == "front" && has("Front");
                           bool back = which == "back" && has("Back");
                           if (front || back || which == std::to_string(image.id)) {
                               found = &image;
                               break;
                           }
                       }
                   }
                   if (!found) {
                       res.status = 404;
                       return res.set_content("Not found", "text/plain");
                   }
                   res.set_redirect(base + kDownloadPath + "mbid-" + r->mbid + "/" +
                                        ArchiveFileName(*r, *found, req.matches[3].str()),
                                    307);
               });

    server.Get(R"(/archive/download/(mbid-[0-9a-f-]+)/([^/]+))",
               [pictures, base](const httplib::Request& req, httplib::Response& res) {
                   std::string stored = std::string(kStoragePath) + req.matches[1].str() + "/" + req.matches[2].str();
                   if (!pictures->count("/" + stored)) {
                       res.status = 404;
                       return res.set_content("Item not found", "text/plain");
                   }
                   res.set_redirect(base + stored, 302);
               });

    // The bytes: only the drawn pictures, never a path the client made up.
    auto servePicture = [pictures, options](const httplib::Request& req, httplib::Response& res) {
        auto it = pictures->find(req.path);
        if (it == pictures->end()) {
            res.status = 404;
            return res.set_content("Not Found", "text/plain");
        }
        ServeFile(res, options.dataFolder + "/" + it->second);
    };
    server.Get(R"(/archive/storage/items/.+)", servePicture);
    server.Get(R"(/upload/wikipedia/.+)", servePicture);

    server.Get("/w/api.php", [&services, base](const httplib::Request& req, httplib::Response& res) {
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
        if (limitText == "max")
            limit = 500;
        else if (!NumberParam(req, "gsrlimit", 1, 500, 10, &limit))
            return WikiError(res, "badinteger", "Invalid value \"" + limitText + "\" for integer parameter \"gsrlimit\".");
        if (!NumberParam(req, "gsroffset", 0, 10000, 0, &offset) ||
            !NumberParam(req, "formatversion", 1, 2, 1, &version) ||
            !NumberParam(req, "pithumbsize", 1, 10000, 50, &thumb))
            return WikiError(res, "badinteger", "Invalid value for an integer parameter.");
        q.limit = limit;
        q.offset = offset;
        q.formatVersion = static_cast<int>(version);
        q.thumbSize = static_cast<int>(thumb);
        q.anyLicence = req.get_param_value("pilicense") == "any";
        if (req.has_param("piprop"))
            q.props = req.get_param_value("piprop");
        bool pageImages = false;
        for (size_t at = 0, next; at != std::string::npos; at = next == std::string::npos ? next : next + 1) {
            next = req.get_param_value("prop").find('|', at);
            pageImages = pageImages || req.get_param_value("prop").substr(at, next - at) == "pageimages";
        }
        if (!pageImages)
            q.props.clear();
        // Every article lives in the main namespace.
        std::string spaces = req.has_param("gsrnamespace") ? req.get_param_value("gsrnamespace") : "0";
        std::vector<const Article*> hits;
        if (("|" + spaces + "|").find("|0|") != std::string::npos || spaces == "*")
            hits = services.SearchArticles(q.search);
        res.set_content(WikiSearchAnswer(hits, q, base), kJsonType);
    });
}

} // namespace demosite
