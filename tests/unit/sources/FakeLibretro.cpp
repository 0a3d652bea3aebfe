#include "tests/unit/sources/FakeLibretro.h"

#include "tests/support/ListenOnThread.h"
#include "tests/unit/sources/PictureBytes.h"
#include "tools/demo-site/MediaServices.h"

namespace {

const char kBoxarts[] = "/Named_Boxarts/";

std::string HttpDate(int version)
{
    // A fixed day per list version is all a client may compare.
    char buf[64];
    snprintf(buf, sizeof buf, "Wed, %02d Apr 2025 11:54:00 GMT", 1 + version % 28);
    return buf;
}

std::string Etag(int version)
{
    return "\"5d2-63256c1e" + std::to_string(version) + "\"";
}

} // namespace

std::string FakeLibretro::PngBytes(const std::string& name)
{
    return picturebytes::Png(512, 456, name);
}

std::string FakeLibretro::ApachePage(const std::string& folder, const std::vector<std::string>& names)
{
    // The demo site's Apache 2.4 autoindex page (its comments say where each
    // detail comes from), the page clients of thumbnails.libretro.com read.
    std::vector<demosite::IndexEntry> entries;
    for (const std::string& name : names)
        entries.push_back({name + ".png", 1744199640, 560123});   // 2025-04-09 11:54, "547K"
    return demosite::AutoindexPage("/" + folder + "/Named_Boxarts/", std::move(entries));
}

FakeLibretro::FakeLibretro()
{
    m_server.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        LibretroRequest seen{req.path, req.target, req.get_header_value("If-None-Match"),
                             req.get_header_value("If-Modified-Since"), req.get_header_value("User-Agent"),
                             0, false, req.get_header_value("Range")};
        std::lock_guard<std::mutex> lock(m_lock);
        const std::size_t at = req.path.find(kBoxarts);
        auto folder = at == std::string::npos ? m_folders.end() : m_folders.find(req.path.substr(1, at - 1));
        const std::string file = at == std::string::npos ? std::string() : req.path.substr(at + sizeof kBoxarts - 1);
        if (folder != m_folders.end() && file.empty() && folder->second.status != 0) {
            // libretrofuzz's handling (research notes 1.5): 400 "off limits"
            // (its commit 6900a06), 521 the CDN's page when the server is
            // down; the bodies are not recorded and nobody reads them.
            res.status = folder->second.status;
            res.set_content("<html><body>" + std::to_string(res.status) + "</body></html>", "text/html");
        } else if (folder != m_folders.end() && file.empty()) {
            const Folder& f = folder->second;
            if (m_validators) {
                res.set_header("ETag", Etag(f.version));
                res.set_header("Last-Modified", HttpDate(f.version));
            }
            if (m_validators && (seen.ifNoneMatch == Etag(f.version) ||
                                 (seen.ifNoneMatch.empty() && seen.ifModifiedSince == HttpDate(f.version)))) {
                res.status = 304;
            } else {
                res.status = 200;
                res.set_content(f.page, "text/html;charset=UTF-8");
            }
        } else if (folder != m_folders.end() && file.size() > 4 && folder->second.files.count(file)) {
            // A static file as Apache serves one (research notes 1.5: validators
            // and Accept-Ranges on the PNGs; no recording of this server's
            // answer to a ranged request was found). The status is left to
            // the test server: 206 for a Range, 200 otherwise; its
            // Content-Range names the range asked, not cut to the file (the
            // plug-in reads neither).
            res.set_header("Accept-Ranges", "bytes");
            res.set_header("Last-Modified", "Wed, 09 Apr 2025 11:54:00 GMT");
            res.set_header("ETag", "\"88b-6324f7c0e1a00\"");
            res.set_content(PngBytes(file.substr(0, file.size() - 4)), "image/png");
        } else {
            // Apache's stock page; readers go by the status alone.
            res.status = 404;
            res.set_content(demosite::ApacheNotFoundPage(m_port), "text/html; charset=iso-8859-1");
        }
        seen.status = res.status >= 0 ? res.status : req.ranges.empty() ? 200 : 206;
        seen.hadBody = !res.body.empty();
        m_seen.push_back(std::move(seen));
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = ListenOnThread(m_server);
}

FakeLibretro::~FakeLibretro()
{
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

void FakeLibretro::SetFolder(const std::string& folder, const std::vector<std::string>& names)
{
    Folder f;
    f.page = ApachePage(folder, names);
    for (const std::string& n : names)
        f.files[n + ".png"] = true;
    std::lock_guard<std::mutex> lock(m_lock);
    f.version = ++m_versions;
    m_folders[folder] = std::move(f);
}

void FakeLibretro::SetPage(const std::string& folder, const std::string& page)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Folder& f = m_folders[folder];
    f.page = page;
    f.version = ++m_versions;
}

void FakeLibretro::SetListStatus(const std::string& folder, int status)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_folders[folder].status = status;
}

void FakeLibretro::SendValidators(bool on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_validators = on;
}

std::vector<LibretroRequest> FakeLibretro::Seen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_seen;
}

std::vector<LibretroRequest> FakeLibretro::ListRequests() const
{
    std::vector<LibretroRequest> lists;
    for (const LibretroRequest& r : Seen())
        if (r.path.size() >= sizeof kBoxarts - 1 &&
            r.path.compare(r.path.size() - (sizeof kBoxarts - 1), sizeof kBoxarts - 1, kBoxarts) == 0)
            lists.push_back(r);
    return lists;
}

void FakeLibretro::ClearSeen()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_seen.clear();
}
