#include "tests/unit/sources/FakeStores.h"

#include "tests/support/ListenOnThread.h"
#include "tests/unit/sources/PictureBytes.h"
#include "tests/unit/sources/StoreFixtures.h"

#include <algorithm>
#include <cstdio>

namespace {

// As the store serves it (a PHP test recorded in 2026: "JSON under a
// text/javascript content type"); a Rust test serves its 400 the same way.
const char kStoreType[] = "text/javascript; charset=utf-8";
// deezer-python's cassettes.
const char kDeezerType[] = "application/json; charset=utf-8";

// The headers of every API answer in deezer-python@f6672de2
// tests/cassettes/TestClient.test_search_albums.yaml (recorded 2021-10).
void DeezerHeaders(httplib::Response& res)
{
    res.set_header("Server", "Apache");
    res.set_header("Vary", "Accept-Encoding");
    res.set_header("Access-Control-Allow-Credentials", "true");
    res.set_header("Access-Control-Allow-Headers",
                   "X-Requested-With, Content-Type, Authorization, Origin, Accept, Accept-Encoding");
    res.set_header("Access-Control-Allow-Methods", "POST, GET, OPTIONS, DELETE, PUT");
    res.set_header("Access-Control-Expose-Headers", "Location");
    res.set_header("Access-Control-Max-Age", "86400");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Host", "blm-web-140");
    res.set_header("x-org", "FR");
}

} // namespace

FakeStores::FakeStores()
{
    m_albums = m_films = storefixtures::EmptyStoreAnswer();
    m_deezer = R"({"data":[],"total":0})";

    m_server.Get("/itunes/search", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        std::lock_guard<std::mutex> lock(m_lock);
        if (Dequeue(m_itunesQueue, res))
            return;
        const std::string media = req.get_param_value("media"), entity = req.get_param_value("entity");
        const std::string& body = media == "music" && entity == "album"   ? m_albums
                                  : media == "movie" && entity == "movie" ? m_films
                                                                          : storefixtures::EmptyStoreAnswer();
        res.set_content(body, kStoreType);
    });
    m_server.Get("/deezer/search/album", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        std::lock_guard<std::mutex> lock(m_lock);
        // Error objects and the quota come as 200s with the same headers.
        DeezerHeaders(res);
        if (Dequeue(m_deezerQueue, res))
            return;
        res.set_content(m_deezer, kDeezerType);
    });
    // No recording of how the store's artwork host or Deezer's image host
    // answer a ranged request was found: the test server answers one with
    // 206 (its Content-Range names the range asked, not cut to the file),
    // and the plug-ins also read a 200 with the whole picture.
    m_server.Get(R"(/(art|dz)/.+)", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.set_header("Accept-Ranges", "bytes");
        res.set_content(ImageBytes(req.path), "image/jpeg");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = ListenOnThread(m_server);
}

FakeStores::~FakeStores()
{
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string FakeStores::Here(const std::string& fixture) const
{
    return storefixtures::WithStoreAddresses(fixture, ArtBase(), DeezerImages());
}

void FakeStores::SetAlbums(const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_albums = body;
}

void FakeStores::SetFilms(const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_films = body;
}

void FakeStores::SetDeezerAlbums(const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_deezer = body;
}

void FakeStores::QueueITunes(const QueuedAnswer& answer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_itunesQueue.push_back(answer);
}

void FakeStores::QueueDeezer(const QueuedAnswer& answer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_deezerQueue.push_back(answer);
}

QueuedAnswer FakeStores::Throttled()
{
    QueuedAnswer a;
    a.status = 403;
    a.headers = {{"x-responding-instance", "MZStoreServices:2006625:::"},
                 {"apple-timing-app", "2 ms"},
                 {"access-control-allow-origin", "*"},
                 {"x-apple-lokamai-no-cache", "true"},
                 {"cache-control", "max-age=0, no-cache, no-store"},
                 {"pragma", "no-cache"},
                 {"x-cache", "TCP_MISS from a2-0-0-0.deploy.akamaitechnologies.com (AkamaiGHost/22.0.0)"},
                 {"expires", "Wed, 09 Apr 2025 11:54:00 GMT"},
                 {"connection", "close"}};
    return a;
}

QueuedAnswer FakeStores::CountryError()
{
    QueuedAnswer a;
    a.status = 400;
    a.body = storefixtures::CountryErrorAnswer();
    a.contentType = kStoreType;
    return a;
}

QueuedAnswer FakeStores::StoreOk(const std::string& body)
{
    QueuedAnswer a;
    a.body = body;
    a.contentType = kStoreType;
    return a;
}

QueuedAnswer FakeStores::DeezerOk(const std::string& body)
{
    QueuedAnswer a;
    a.body = body;
    a.contentType = kDeezerType;
    return a;
}

// Not recorded for either service (only the store's 403 is, and Deezer's
// front servers' 403/404/502/503/504 appear only in deezer-python's
// src/deezer/exceptions.py, without bodies): a plain 429 or 503, as any
// front server may send.
QueuedAnswer FakeStores::Busy(int status, const std::string& retryAfter)
{
    QueuedAnswer a;
    a.status = status;
    a.body = "Too Many Requests";
    a.contentType = "text/plain";
    if (!retryAfter.empty())
        a.headers.push_back({"Retry-After", retryAfter});
    return a;
}

std::vector<StoreRequest> FakeStores::Seen(const std::string& pathPrefix) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<StoreRequest> out;
    for (const StoreRequest& s : m_seen)
        if (s.path.compare(0, pathPrefix.size(), pathPrefix) == 0)
            out.push_back(s);
    return out;
}

void FakeStores::ClearSeen()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_seen.clear();
}

std::string FakeStores::ImageBytes(const std::string& path)
{
    uint32_t width = 640, height = 640;
    const std::string segment = path.substr(path.rfind('/') + 1);
    unsigned w = 0, h = 0;
    char after = 0;
    // "<W>x<H>bb.jpg", "<W>x<H>bb-85.jpg", "100000x100000-999.jpg" (research
    // notes 2.5: the forms clients ask for).
    if (std::sscanf(segment.c_str(), "%6ux%6u%c", &w, &h, &after) == 3 && w > 0 && h > 0) {
        width = w;
        height = h;
    }
    if (path.compare(0, 5, "/art/") == 0) {
        // The store fits its picture into the box asked for and sends at
        // most the size it has: a film's poster is portrait (pasted answers
        // name sources like RGB72_1400x2100), an album's cover square. The
        // source sizes are made up; that the box caps nothing is a guess
        // that every client report agrees with.
        const bool film = path.find("/Video") != std::string::npos;
        const double sourceW = 1400, sourceH = film ? 2100 : 1400;
        const double scale = std::min({1.0, width / sourceW, height / sourceH});
        width = static_cast<uint32_t>(sourceW * scale + 0.5);
        height = static_cast<uint32_t>(sourceH * scale + 0.5);
    }
    return picturebytes::Jpeg(width, height, path);
}

void FakeStores::Record(const httplib::Request& req)
{
    StoreRequest seen{req.path, req.target, req.params, req.get_header_value("User-Agent"),
                      std::chrono::steady_clock::now(), req.get_header_value("Range")};
    std::lock_guard<std::mutex> lock(m_lock);
    m_seen.push_back(std::move(seen));
}

bool FakeStores::Dequeue(std::deque<QueuedAnswer>& queue, httplib::Response& res)
{
    if (queue.empty())
        return false;
    const QueuedAnswer a = queue.front();
    queue.pop_front();
    res.status = a.status;
    for (const auto& h : a.headers)
        res.set_header(h.first, h.second);
    if (!a.body.empty())
        res.set_content(a.body, a.contentType);
    return true;
}
