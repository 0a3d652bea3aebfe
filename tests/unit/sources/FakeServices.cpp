#include "tests/unit/sources/FakeServices.h"

FakeServices::FakeServices()
{
    m_server.Get("/ws/2/release/", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        Wait();
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_busy > 0) {
            --m_busy;
            res.status = 503;
            if (!m_retryAfter.empty())
                res.set_header("Retry-After", m_retryAfter);
            res.set_content("<html><body>Your requests are exceeding the allowable rate limit.</body></html>",
                            "text/html");
            return;
        }
        res.set_content(m_search, "application/json; charset=utf-8");
    });
    m_server.Get(R"(/caa/release/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        Wait();
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_listings.find(req.matches[1]);
        if (it == m_listings.end()) {
            res.status = 404;
            res.set_content("No cover art found for release " + std::string(req.matches[1]), "text/plain");
            return;
        }
        res.set_content(it->second, "application/json");
    });
    m_server.Get("/w/api.php", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        Wait();
        std::lock_guard<std::mutex> lock(m_lock);
        res.set_content(m_wiki, "application/json; charset=utf-8");
    });
    m_server.Get(R"(/img/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        Wait();
        res.status = 307;
        res.set_header("Location", Base() + "/r/" + std::string(req.matches[1]));
    });
    m_server.Get(R"(/r/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        Wait();
        res.status = 302;
        res.set_header("Location", "../store/" + std::string(req.matches[1]));
    });
    m_server.Get(R"(/store/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        Wait();
        res.set_content(ImageBytes(req.matches[1]), "image/jpeg");
    });
    m_server.Get("/loop/a", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.status = 302;
        res.set_header("Location", "/loop/b");
    });
    m_server.Get("/loop/b", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.status = 307;
        res.set_header("Location", "a");
    });
    m_server.Get("/gone", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.status = 404;
        res.set_header("Location", "/store/gone.jpg");
        res.set_content("<html><body>Not here</body></html>", "text/html");
    });
    m_server.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        int n = std::stoi(req.matches[1]);
        if (n == 0) {
            res.set_content(ImageBytes("hop"), "image/jpeg");
            return;
        }
        res.status = 302;
        res.set_header("Location", "/hop/" + std::to_string(n - 1));
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
}

FakeServices::~FakeServices()
{
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

void FakeServices::SetSearchAnswer(const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_search = body;
}

void FakeServices::SetBusy(int answers, const std::string& retryAfter)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_busy = answers;
    m_retryAfter = retryAfter;
}

void FakeServices::SetListing(const std::string& mbid, const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_listings[mbid] = body;
}

void FakeServices::SetWikiAnswer(const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_wiki = body;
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

std::string FakeServices::ImageBytes(const std::string& name)
{
    return std::string("\xFF\xD8\xFF\xE0\0\x10", 6) + name + std::string(1500, '\x5A') + std::string("\xFF\xD9", 2);
}

void FakeServices::Record(const httplib::Request& req)
{
    SeenRequest seen{req.path, req.target, req.params, req.get_header_value("User-Agent"),
                     std::chrono::steady_clock::now()};
    std::lock_guard<std::mutex> lock(m_lock);
    m_seen.push_back(std::move(seen));
}

void FakeServices::Wait() const
{
    std::chrono::milliseconds delay;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        delay = m_delay;
    }
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
}
