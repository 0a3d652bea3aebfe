#pragma once
// The iTunes Search service with its artwork server, and Deezer's API with
// its image server, in one loopback HTTP server that records every request.
// Paths, each answering as the real one does:
//
//  /itunes/search?term=..&media=..&entity=..   the album answer for
//        media=music&entity=album, the film answer for media=movie&entity=movie,
//        the empty answer for anything else; text/javascript
//  /art/<path>/<file>      the store's artwork: any name, a JPEG naming it
//  /deezer/search/album?q=..   the album answer; application/json
//  /dz/images/cover/<md5>/<file>   Deezer's covers, a JPEG naming the path
//
// Answers queued for a service go out first, one per request, before its
// usual answer (a throttled store, a busy API, an error object).

#include <httplib.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct StoreRequest
{
    std::string path;
    std::string target;      // path and query as sent
    httplib::Params params;  // decoded query
    std::string userAgent;
    std::chrono::steady_clock::time_point at;
    std::string range;       // the Range header; "" without one
};

struct QueuedAnswer
{
    int status = 200;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
};

class FakeStores
{
public:
    FakeStores();
    ~FakeStores();

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string ITunesEndpoint() const { return Base() + "/itunes/search"; }
    std::string DeezerBase() const { return Base() + "/deezer/"; }
    std::string ArtBase() const { return Base() + "/art/"; }
    std::string DeezerImages() const { return Base() + "/dz/"; }
    // A fixture with its {ART} and {DZ} pointing here.
    std::string Here(const std::string& fixture) const;

    void SetAlbums(const std::string& body);
    void SetFilms(const std::string& body);
    void SetDeezerAlbums(const std::string& body);
    void QueueITunes(const QueuedAnswer& answer);
    void QueueDeezer(const QueuedAnswer& answer);

    // The store's throttle: 403, an empty body, no Retry-After, the headers
    // of a recorded one (app-store-scraper issue 194, 2023).
    static QueuedAnswer Throttled();
    // An unknown country: 400 with the store's error object.
    static QueuedAnswer CountryError();
    // An answer in a 200 as the services send them: the store's
    // text/javascript, Deezer's application/json.
    static QueuedAnswer StoreOk(const std::string& body);
    static QueuedAnswer DeezerOk(const std::string& body);
    // A status with Retry-After (none when empty) and a short text body.
    static QueuedAnswer Busy(int status, const std::string& retryAfter);

    std::vector<StoreRequest> Seen(const std::string& pathPrefix = std::string()) const;
    void ClearSeen();

    // The bytes served for a picture path: a JPEG naming the path, of the
    // size its last segment asks ("3000x3000bb.jpg", "1000x1000-0-0.jpg"),
    // the store's artwork at most 1400 px a side; 640 x 640 when unnamed.
    static std::string ImageBytes(const std::string& path);

private:
    void Record(const httplib::Request& req);
    // The next queued answer of queue into res; false when none is queued.
    bool Dequeue(std::deque<QueuedAnswer>& queue, httplib::Response& res);

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_lock;
    std::string m_albums, m_films, m_deezer;
    std::deque<QueuedAnswer> m_itunesQueue, m_deezerQueue;
    std::vector<StoreRequest> m_seen;
};
