#pragma once
// MusicBrainz, the Cover Art Archive with archive.org behind it, and the
// MediaWiki API with its upload server, in one loopback HTTP server that
// records every request. The services' paths, each answering as the real
// one does:
//
//  /ws/2/release/?query=...   the release search; while "busy", 503 with the
//                             database's JSON error (and Retry-After if set)
//  /caa/release/<mbid>[/]     307 to /archive/download/mbid-<mbid>/index.json,
//                             body "See: <address>"; 404 page when the
//                             archive has nothing for the release
//  /caa/release/<mbid>/<id>[-250|-500|-1200].<ext>
//                             307 to /archive/download/mbid-<mbid>/
//                             mbid-<mbid>-<id>[_thumb<size>].<ext>
//  /archive/download/<item>/<file>   302 to /ia801507/30/items/<item>/<file>
//  /ia801507/30/items/<item>/<file>  the listing (index.json) or the picture
//  /w/api.php?...             the MediaWiki query
//  /upload/<path>             the wiki's pictures
//
// and for the redirect rules themselves:
//  /loop/a -> /loop/b -> a        a redirect loop
//  /hop/<n> -> /hop/<n-1> ...     n redirects before /hop/0 answers
//  /gone                          404 that names a Location all the same

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct SeenRequest
{
    std::string path;
    std::string target;      // path and query as sent
    httplib::Params params;  // decoded query
    std::string userAgent;
    std::chrono::steady_clock::time_point at;
    std::string range;       // the Range header; "" without one
};

class FakeServices
{
public:
    FakeServices();
    ~FakeServices();

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string MusicBrainzBase() const { return Base() + "/ws/2/"; }
    std::string CoverArtBase() const { return Base() + "/caa/"; }
    std::string WikipediaApi() const { return Base() + "/w/api.php"; }
    std::string UploadBase() const { return Base() + "/upload/"; }
    // s with the fixtures' "{CAA}" and "{IMG}" pointing here.
    std::string Here(const std::string& s) const;

    void SetSearchAnswer(const std::string& body);
    // 503 answers before the search answers; retryAfter "" sends none.
    void SetBusy(int answers, const std::string& retryAfter);
    void SetListing(const std::string& mbid, const std::string& body);
    // The archive's first hop answers 503 this often before it redirects.
    void SetListingBusy(const std::string& mbid, int answers);
    // The storage never answers this listing until the fake goes.
    void SetListingHangs(const std::string& mbid);
    // The archive stores image id as this kind of file, whatever the
    // listing called it; its redirect names the real suffix.
    void SetStoredSuffix(const std::string& id, const std::string& suffix);
    // The answer to any search, and to one search text (gsrsearch).
    void SetWikiAnswer(const std::string& body);
    void SetWikiAnswerFor(const std::string& search, const std::string& body);
    // Every answer waits this long first.
    void SetDelay(std::chrono::milliseconds delay);

    std::vector<SeenRequest> Seen(const std::string& pathPrefix = std::string()) const;
    void ClearSeen();
    // Requests the server is holding right now.
    int Holding() const;

    // The bytes stored under a file name: a PDF's signature for those, else
    // a PNG's or JPEG's header of the picture's size: 1650 x 1600 for an
    // original, a thumbnail scaled to fit its 1200, 500 or 250 px.
    static std::string ImageBytes(const std::string& name);

private:
    void Record(const httplib::Request& req);
    void Wait() const;
    void Hold();

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_lock;
    std::condition_variable m_released;
    bool m_closing = false;
    int m_holding = 0;
    std::string m_search, m_wiki;
    std::map<std::string, std::string> m_wikiFor;
    std::map<std::string, std::string> m_listings;
    std::map<std::string, int> m_listingBusy;
    std::set<std::string> m_hanging;
    std::map<std::string, std::string> m_suffixes;
    int m_busy = 0;
    std::string m_retryAfter;
    std::chrono::milliseconds m_delay{0};
    std::vector<SeenRequest> m_seen;
};
