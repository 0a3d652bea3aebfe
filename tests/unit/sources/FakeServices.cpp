/*
 * Runs one loopback httplib server that imitates the release search, the cover-art redirect chain
 * down to archive storage, the wiki API with its upload host, and a few routes that test redirect
 * rules. Each handler records its request through Record, and most then sleep through Wait. Test
 * setters change the shared answers under m_lock, and handlers read them under the same lock. A
 * cover-art listing takes three hops: /caa/release, then /archive/download, then storage. Each
 * hop's Location is built from Base(), which reads m_port. A hanging listing parks a worker thread
 * in Hold until the destructor sets m_closing and wakes it.
 */
#include "tests/unit/sources/FakeServices.h"

#include "tests/support/ListenOnThread.h"
#include "tests/unit/sources/Fixtures.h"
#include "tests/unit/sources/PictureBytes.h"

namespace {

// The storage node that archive.org hands a download to (its 302, seen in
// qsniyg/maxurl#583: https://ia801507.us.archive.org/30/items/mbid-...).
const char kStorage[] = "/ia801507/30/items/";

// The archive's redirect service (metabrainz/artwork-redirect, server.py
// Request.redirect; its tests expect "307 TEMPORARY REDIRECT" and this body).
void ArchiveRedirect(httplib::Response& res, const std::string& location)
{
    // 307 keeps the request method across the redirect, unlike the storage hop's 302; the body
    // repeats the target and ends with a newline.
    res.status = 307;
    res.set_header("Location", location);
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_content("See: " + location + "\n", "text/plain; charset=utf-8");
}

// The service's error pages come from werkzeug (request.py's messages).
void ArchiveError(httplib::Response& res, int status, const std::string& title, const std::string& text)
{
    // The title joins number and title while the h1 carries the title alone, e.g. 404 and "Not
    // Found" give <title>404 Not Found</title> and <h1>Not Found</h1>.
    res.status = status;
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_content("<!doctype html>\n<html lang=en>\n<title>" + std::to_string(status) + " " + title +
                        "</title>\n<h1>" + title + "</h1>\n<p>" + text + "</p>\n",
                    "text/html; charset=utf-8");
}

bool EndsWith(const std::string& s, const std::string& end)
{
    // The size check comes first so the unsigned subtraction never wraps; EndsWith("a.png",
    // ".png") compares the last 4 characters.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace

FakeServices::FakeServices()
{
    // Room for held requests and the helpers' parallel listings.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(32); };

    // Only the path is matched and the query is never read, so every search gets the same m_search
    // body.
    m_server.Get("/ws/2/release/", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        // Wait runs before the lock is taken, so a long delay does not block setters or other
        // handlers.
        Wait();
        std::lock_guard<std::mutex> lock(m_lock);
        // m_busy counts down once per request: SetBusy(2, "1") gives two 503s with Retry-After: 1,
        // then the third request gets m_search.
        if (m_busy > 0) {
            --m_busy;
            // The rate limiter's answer: the text as old musicbrainz-server
            // WS/2.pm gave it; the X-RateLimit headers and the Retry-After of
            // the openresty in front are known only from clients' reports
            // (2025-26), no recording of the service's own.
            res.status = 503;
            res.set_header("Server", "openresty");
            res.set_header("X-RateLimit-Zone", "ws ip=127.0.0.1");
            res.set_header("X-RateLimit-Limit", "1");
            res.set_header("X-RateLimit-Remaining", "0");
            if (!m_retryAfter.empty())
                res.set_header("Retry-After", m_retryAfter);
            res.set_content("{\"error\":\"Your requests are exceeding the allowable rate limit. Please see "
                            "http://wiki.musicbrainz.org/XMLWebService for more information.\"}",
                            "application/json; charset=utf-8");
            return;
        }
        res.set_content(m_search, "application/json; charset=utf-8");
    });

    // A listing: to archive.org, never the JSON itself.
    m_server.Get(R"(/caa/release/([0-9a-f-]{36})/?)", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        Wait();
        const std::string mbid = req.matches[1];
        std::lock_guard<std::mutex> lock(m_lock);
        // operator[] inserts a zero entry for an unknown mbid, which then reads as not busy.
        if (m_listingBusy[mbid] > 0) {
            --m_listingBusy[mbid];
            // The redirect service has no limiter of its own (artwork-redirect);
            // a 503 comes from the nginx in front of it, as nginx's stock page.
            res.status = 503;
            res.set_content("<html>\r\n<head><title>503 Service Temporarily Unavailable</title></head>\r\n"
                            "<body>\r\n<center><h1>503 Service Temporarily Unavailable</h1></center>\r\n"
                            "<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
                            "text/html");
            return;
        }
        // A hanging mbid needs no listing; it still gets the redirect, so the client reaches the
        // storage hop where Hold parks it. An mbid in neither set gets the 404 page.
        if (!m_listings.count(mbid) && !m_hanging.count(mbid))
            return ArchiveError(res, 404, "Not Found", "No cover art found for release " + mbid);
        ArchiveRedirect(res, Base() + "/archive/download/mbid-" + mbid + "/index.json");
    });
    m_server.Get(R"(/caa/release/([0-9a-f-]{36})/([0-9]+)(-250|-500|-1200)?\.(jpg|png|gif|pdf))",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     Record(req);
                     Wait();
                     // size is empty when no -250, -500 or -1200 part was sent; otherwise it keeps
                     // the leading dash, which substr(1) drops below.
                     const std::string mbid = req.matches[1], id = req.matches[2], size = req.matches[3];
                     std::string suffix = req.matches[4];
                     {
                         std::lock_guard<std::mutex> lock(m_lock);
                         // A suffix set with SetStoredSuffix replaces the one in the request,
                         // keyed by image id alone and not by release.
                         if (m_suffixes.count(id))
                             suffix = m_suffixes[id];
                     }
                     // As the redirect service does (request.py): the stored
                     // suffix for the original, JPEG for every thumbnail.
                     const std::string file = "mbid-" + mbid + "-" + id +
                                              (size.empty() ? "." + suffix : "_thumb" + size.substr(1) + ".jpg");
                     // /caa/release/<mbid>/7-500.png redirects to mbid-<mbid>-7_thumb500.jpg;
                     // /caa/release/<mbid>/7.jpg with stored suffix png redirects to
                     // mbid-<mbid>-7.png.
                     ArchiveRedirect(res, Base() + "/archive/download/mbid-" + mbid + "/" + file);
                 });
    m_server.Get(R"(/archive/download/(mbid-[0-9a-f-]{36})/([^/]+))",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     Record(req);
                     Wait();
                     // Item and file names pass through unchanged to the fixed storage prefix, so
                     // one more request reaches the bytes.
                     res.status = 302;
                     res.set_header("Location",
                                    Base() + kStorage + std::string(req.matches[1]) + "/" + std::string(req.matches[2]));
                 });
    m_server.Get(R"(/ia801507/30/items/mbid-([0-9a-f-]{36})/([^/]+))",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     Record(req);
                     Wait();
                     const std::string mbid = req.matches[1], file = req.matches[2];
                     // Any file but index.json is served as picture bytes, typed by suffix; a
                     // thumbnail name ends in .jpg and so gets image/jpeg.
                     if (file != "index.json")
                         return res.set_content(ImageBytes(file), EndsWith(file, ".png")   ? "image/png"
                                                                  : EndsWith(file, ".pdf") ? "application/pdf"
                                                                                           : "image/jpeg");
                     // The lock is taken and released in its own scope because Hold locks m_lock
                     // itself, and a std::mutex locked twice on one thread deadlocks.
                     bool hangs;
                     {
                         std::lock_guard<std::mutex> lock(m_lock);
                         hangs = m_hanging.count(mbid) > 0;
                     }
                     // The held request returns with no content set once the destructor wakes it.
                     if (hangs)
                         return Hold();
                     std::lock_guard<std::mutex> lock(m_lock);
                     auto it = m_listings.find(mbid);
                     // A listing reached without SetListing gets a plain 404 here, not the
                     // redirect service's HTML page.
                     if (it == m_listings.end()) {
                         res.status = 404;
                         return res.set_content("Not Found", "text/html");
                     }
                     res.set_content(it->second, "application/json");
                 });

    m_server.Get("/w/api.php", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        Wait();
        std::lock_guard<std::mutex> lock(m_lock);
        // A text set with SetWikiAnswerFor wins; any other gsrsearch value falls back to m_wiki.
        auto it = m_wikiFor.find(req.get_param_value("gsrsearch"));
        res.set_content(it != m_wikiFor.end() ? it->second : m_wiki, "application/json; charset=utf-8");
    });
    // The last path segment, up to any '?', names the picture, so ImageBytes sizes it from that
    // file name.
    m_server.Get(R"(/upload/.*/([^/?]+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        Wait();
        const std::string file = req.matches[1];
        res.set_content(ImageBytes(file), EndsWith(file, ".png") ? "image/png" : "image/jpeg");
    });

    // The redirect-rule routes never call Wait, so SetDelay does not slow them.
    m_server.Get("/loop/a", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.status = 302;
        res.set_header("Location", "/loop/b");
    });
    m_server.Get("/loop/b", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.status = 307;
        // The relative "a" resolves against /loop/b to /loop/a, closing the loop.
        res.set_header("Location", "a");
    });
    m_server.Get("/gone", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.status = 404;
        // The Location points at /hop/0, which serves a picture, so a client that followed it
        // would turn this 404 into a success.
        res.set_header("Location", "/hop/0");
        res.set_content("<html><body>Not here</body></html>", "text/html");
    });
    m_server.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        // /hop/3 redirects to /hop/2, then /hop/1, then /hop/0, which serves hop.jpg: three
        // redirects before the picture.
        int n = std::stoi(req.matches[1]);
        if (n == 0) {
            res.set_content(ImageBytes("hop.jpg"), "image/jpeg");
            return;
        }
        res.status = 302;
        res.set_header("Location", "/hop/" + std::to_string(n - 1));
        res.set_content("See: /hop/" + std::to_string(n - 1) + "\n", "text/plain");
    });
    // A free port is picked on the loopback address; every route must be registered before
    // listening starts on the thread.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = ListenOnThread(m_server);
}

FakeServices::~FakeServices()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // m_closing is set under the lock so a waiting Hold cannot miss the change between its
        // predicate check and its wait.
        m_closing = true;
    }
    m_released.notify_all();
    // Waking held requests first lets their worker threads return, so the server can stop and its
    // listening thread can be joined.
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string FakeServices::Here(const std::string& s) const
{
    return fixtures::WithAddresses(s, CoverArtBase(), UploadBase());
}

void FakeServices::SetSearchAnswer(const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_search = body;
}

void FakeServices::SetBusy(int answers, const std::string& retryAfter)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A new call replaces any remaining count rather than adding to it.
    m_busy = answers;
    m_retryAfter = retryAfter;
}

void FakeServices::SetListing(const std::string& mbid, const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_listings[mbid] = body;
}

void FakeServices::SetListingBusy(const std::string& mbid, int answers)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_listingBusy[mbid] = answers;
}

void FakeServices::SetListingHangs(const std::string& mbid)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Nothing removes an mbid from the set, so it hangs for the fake's whole lifetime.
    m_hanging.insert(mbid);
}

void FakeServices::SetStoredSuffix(const std::string& id, const std::string& suffix)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_suffixes[id] = suffix;
}

void FakeServices::SetWikiAnswer(const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_wiki = body;
}

void FakeServices::SetWikiAnswerFor(const std::string& search, const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_wikiFor[search] = body;
}

void FakeServices::SetDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_delay = delay;
}

std::vector<SeenRequest> FakeServices::Seen(const std::string& pathPrefix) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<SeenRequest> out;
    // Any path that starts with pathPrefix matches; the default empty prefix returns every
    // request, in arrival order.
    for (const SeenRequest& s : m_seen)
        if (s.path.compare(0, pathPrefix.size(), pathPrefix) == 0)
            out.push_back(s);
    return out;
}

void FakeServices::ClearSeen()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_seen.clear();
}

int FakeServices::Holding() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_holding;
}

// The archive's storage and the wiki's upload server answer a ranged
// request as the test server does (206; its Content-Range names the range
// asked, not cut to the file): no recording of either was found (archive.org
// is sent ranges by its own client, jjjake/internetarchive#776).
std::string FakeServices::ImageBytes(const std::string& name)
{
    // PDF is checked first so a .pdf name never reaches the JPEG default; its bytes are a
    // signature, the name, then 1500 filler bytes.
    if (EndsWith(name, ".pdf"))
        return "%PDF-1.4\n" + name + std::string(1500, '\x5A');
    if (EndsWith(name, ".png"))
        return picturebytes::Png(1650, 1600, name, 1500);
    // Sides are tried largest first and the height scales by integer division: _thumb500. gives
    // 500 x 484, since 500 * 1600 = 800000 and 800000 / 1650 = 484.
    for (uint32_t side : {1200u, 500u, 250u})
        if (name.find("_thumb" + std::to_string(side) + ".") != std::string::npos)
            return picturebytes::Jpeg(side, side * 1600 / 1650, name);
    // Any other name, an original JPEG, gets the full 1650 x 1600.
    return picturebytes::Jpeg(1650, 1600, name);
}

void FakeServices::Record(const httplib::Request& req)
{
    // The snapshot, with its steady-clock time, is built before the lock, which is held only for
    // the push.
    SeenRequest seen{req.path, req.target, req.params, req.get_header_value("User-Agent"),
                     std::chrono::steady_clock::now(), req.get_header_value("Range")};
    std::lock_guard<std::mutex> lock(m_lock);
    m_seen.push_back(std::move(seen));
}

void FakeServices::Wait() const
{
    // The delay is copied under the lock and slept outside it, so a sleeping handler blocks nobody
    // else.
    std::chrono::milliseconds delay;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        delay = m_delay;
    }
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
}

void FakeServices::Hold()
{
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_holding;
    // The wait releases m_lock while parked, so Holding() and the setters still run; the predicate
    // guards against spurious wakeups, and m_holding counts the parked requests.
    m_released.wait(lock, [this] { return m_closing; });
    --m_holding;
}
