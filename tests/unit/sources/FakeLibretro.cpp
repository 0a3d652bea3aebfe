#include "tests/unit/sources/FakeLibretro.h"

#include "tests/support/ListenOnThread.h"
#include "tests/unit/sources/PictureBytes.h"

namespace {

const char kBoxarts[] = "/Named_Boxarts/";

// As Apache's ap_os_escape_path: everything but letters, digits and
// "$-_.+!*'(),:;@&=/~" %-encoded (spaces and UTF-8 bytes among them).
std::string EscapePath(const std::string& s)
{
    static const char hex[] = "0123456789abcdef";
    static const std::string keep = "$-_.+!*'(),:;@&=/~";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            keep.find(static_cast<char>(c)) != std::string::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// As ap_escape_html: < > & and the double quote.
std::string EscapeHtml(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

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
    // Apache 2.4 mod_autoindex with FancyIndexing and HTMLTable, the page
    // that clients of thumbnails.libretro.com (libretrofuzz's
    // downloadgamenames(), and "?F=2" requests elsewhere) read; the link
    // text is cut at the default NameWidth of 23 characters.
    const std::string dir = "/" + folder + "/Named_Boxarts";
    std::string page =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html>\n <head>\n  <title>Index of " +
        EscapeHtml(dir) + "</title>\n </head>\n <body>\n<h1>Index of " + EscapeHtml(dir) +
        "</h1>\n  <table>\n"
        "   <tr><th valign=\"top\"><img src=\"/icons/blank.gif\" alt=\"[ICO]\"></th><th><a href=\"?C=N;O=D\">Name</a>"
        "</th><th><a href=\"?C=M;O=A\">Last modified</a></th><th><a href=\"?C=S;O=A\">Size</a></th><th><a "
        "href=\"?C=D;O=A\">Description</a></th></tr>\n"
        "   <tr><th colspan=\"5\"><hr></th></tr>\n"
        "<tr><td valign=\"top\"><img src=\"/icons/back.gif\" alt=\"[PARENTDIR]\"></td><td><a href=\"" +
        EscapeHtml(EscapePath("/" + folder + "/")) +
        "\">Parent Directory</a></td><td>&nbsp;</td><td align=\"right\">  - </td><td>&nbsp;</td></tr>\n";
    for (const std::string& name : names) {
        const std::string file = name + ".png";
        // A colon in the first segment would read as a scheme.
        std::string href = EscapePath(file);
        if (file.find(':') != std::string::npos)
            href = "./" + href;
        const std::string text = file.size() > 23 ? file.substr(0, 20) + "..&gt;" : EscapeHtml(file);
        page += "<tr><td valign=\"top\"><img src=\"/icons/image2.gif\" alt=\"[IMG]\"></td><td><a href=\"" +
                EscapeHtml(href) + "\">" + text +
                "</a></td><td align=\"right\">2025-04-09 11:54  </td><td align=\"right\">547K</td><td>&nbsp;</td></tr>\n";
    }
    page += "   <tr><th colspan=\"5\"><hr></th></tr>\n</table>\n</body></html>\n";
    return page;
}

FakeLibretro::FakeLibretro()
{
    m_server.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        LibretroRequest seen{req.path, req.target, req.get_header_value("If-None-Match"),
                             req.get_header_value("If-Modified-Since"), req.get_header_value("User-Agent"),
                             0, false, req.get_header_value("Range")};
        std::lock_guard<std::mutex> lock(m_lock);
        res.status = 200;
        const std::size_t at = req.path.find(kBoxarts);
        auto folder = at == std::string::npos ? m_folders.end() : m_folders.find(req.path.substr(1, at - 1));
        const std::string file = at == std::string::npos ? std::string() : req.path.substr(at + sizeof kBoxarts - 1);
        if (folder != m_folders.end() && file.empty()) {
            const Folder& f = folder->second;
            if (m_validators) {
                res.set_header("ETag", Etag(f.version));
                res.set_header("Last-Modified", HttpDate(f.version));
            }
            if (m_validators && (seen.ifNoneMatch == Etag(f.version) ||
                                 (seen.ifNoneMatch.empty() && seen.ifModifiedSince == HttpDate(f.version)))) {
                res.status = 304;
            } else {
                res.set_content(f.page, "text/html;charset=UTF-8");
            }
        } else if (folder != m_folders.end() && file.size() > 4 && folder->second.files.count(file)) {
            res.set_header("Accept-Ranges", "bytes");
            res.set_content(PngBytes(file.substr(0, file.size() - 4)), "image/png");
        } else {
            // Apache's stock page; readers go by the status alone.
            res.status = 404;
            res.set_content("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>404 Not "
                            "Found</title>\n</head><body>\n<h1>Not Found</h1>\n<p>The requested URL was not found "
                            "on this server.</p>\n</body></html>\n",
                            "text/html; charset=iso-8859-1");
        }
        seen.status = res.status;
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
