#pragma once
// MusicBrainz, the Cover Art Archive, the MediaWiki API and an image store
// with redirects, in one loopback HTTP server that records every request.
//
//  /ws/2/release/?query=...      the release search (503 with Retry-After
//                                while "busy")
//  /caa/release/<mbid>           a listing, 404 for an unknown release
//  /w/api.php?...                the MediaWiki query
//  /img/<name>  307 -> /r/<name>  302 -> ../store/<name> (relative)  200
//  /loop/a -> /loop/b -> a        a redirect loop
//  /hop/<n> -> /hop/<n-1> ...     n redirects before /hop/0 answers
//  /gone                          404 that names a Location all the same

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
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

    void SetSearchAnswer(const std::string& body);
    // 503 answers before the search answers; retryAfter "" sends none.
    void SetBusy(int answers, const std::string& retryAfter);
    void SetListing(const std::string& mbid, const std::string& body);
    void SetWikiAnswer(const std::string& body);
    // Every answer waits this long first.
    void SetDelay(std::chrono::milliseconds delay);

    std::vector<SeenRequest> Seen(const std::string& pathPrefix = std::string()) const;
    void ClearSeen();

    // The bytes the store serves for a name.
    static std::string ImageBytes(const std::string& name);

private:
    void Record(const httplib::Request& req);
    void Wait() const;

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_lock;
    std::string m_search, m_wiki;
    std::map<std::string, std::string> m_listings;
    int m_busy = 0;
    std::string m_retryAfter;
    std::chrono::milliseconds m_delay{0};
    std::vector<SeenRequest> m_seen;
};
