#include "tools/update-server/UpdateServer.h"

#include <httplib.h>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace updsrv {

namespace {

const char kProgram[] = "sleevefind";
const char kText[] = "text/plain; charset=ISO-8859-1";
const char kBinary[] = "application/octet-stream";
const char kLoginRefused[] = "Wrong account name or password";
const char kTooManyLogins[] = "Too many failed logins; please try again in a minute";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Decode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Client text for the log: printable ASCII as it is, every other byte (and the
// backslash) escaped, so a request cannot drive the terminal or forge lines.
std::string LogSafe(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += ch;
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Streams "1" and then the bytes of an open file.
void SendFile(httplib::Response& res, const std::string& path, bool withStatus)
{
    std::shared_ptr<FILE> file(fopen(path.c_str(), "rb"), [](FILE* f) {
        if (f)
            fclose(f);
    });
    struct stat st;
    if (!file || fstat(fileno(file.get()), &st) != 0) {
        res.status = 404;
        return;
    }
    res.status = 200;
    const size_t head = withStatus ? 1 : 0;
    const size_t total = static_cast<size_t>(st.st_size) + head;
    res.set_content_provider(total, kBinary, [file, head](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset < head) {
            sink.write("1", 1);
            return true;
        }
        char buf[65536];
        const size_t want = length < sizeof(buf) ? length : sizeof(buf);
        const ssize_t got = pread(fileno(file.get()), buf, want, static_cast<off_t>(offset - head));
        if (got <= 0)
            return false;
        sink.write(buf, static_cast<size_t>(got));
        return true;
    });
}

} // namespace

std::map<std::string, std::string> ParseQuery(const std::string& target)
{
    std::map<std::string, std::string> query;
    const size_t q = target.find('?');
    if (q == std::string::npos)
        return query;
    std::string rest = target.substr(q + 1);
    const size_t hash = rest.find('#');
    if (hash != std::string::npos)
        rest.resize(hash);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t amp = rest.find('&', start);
        if (amp == std::string::npos)
            amp = rest.size();
        const std::string pair = rest.substr(start, amp - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            const std::string key = Decode(pair.substr(0, eq));
            const std::string value = eq == std::string::npos ? std::string() : Decode(pair.substr(eq + 1));
            query.emplace(key, value); // the first of a repeated name counts
        }
        start = amp + 1;
    }
    return query;
}

bool UpdateServer::Open(const std::string& releaseFolder, const std::string& database, std::string* error)
{
    return m_release.Load(releaseFolder, error) && m_accounts.Open(database, error);
}

void UpdateServer::Mount(httplib::Server& server)
{
    // Headers and body leave in separate writes; with Nagle's algorithm the
    // body of every answer on a kept-alive connection would wait for the
    // client's delayed ACK. Accepted sockets take the option from the
    // listening one, so this must come before binding.
    server.set_tcp_nodelay(true);
    server.Get(R"((.*)/update\.php)", [this](const httplib::Request& req, httplib::Response& res) {
        Handle(req, res);
        if (m_log) {
            const auto q = ParseQuery(req.target);
            const auto action = q.find("action");
            const auto file = q.find("filename");
            std::string line = "update-server: " + (action == q.end() ? std::string("?") : LogSafe(action->second));
            if (file != q.end())
                line += " " + LogSafe(file->second);
            m_log(line + " -> " + std::to_string(res.status));
        }
    });
}

std::string UpdateServer::ClientAddress(const httplib::Request& req) const
{
    const std::string& peer = req.remote_addr;
    const bool loopback = peer == "::1" || peer.rfind("127.", 0) == 0 || peer.rfind("::ffff:127.", 0) == 0;
    if (m_trustProxy && loopback && req.has_header("X-Real-IP"))
        return req.get_header_value("X-Real-IP");
    return peer;
}

Accounts::Login UpdateServer::LogIn(const httplib::Request& req, const std::string& name, const std::string& digest,
                                    std::string* refusal)
{
    *refusal = kLoginRefused;
    // Empty credentials guess nothing; they are refused without counting.
    if (name.empty() || digest.empty())
        return Accounts::Login::Refused;
    const std::string address = ClientAddress(req);
    if (m_limiter.Locked(name, address)) {
        *refusal = kTooManyLogins;
        return Accounts::Login::Refused;
    }
    const Accounts::Login login = m_accounts.Check(name, digest);
    if (login == Accounts::Login::Refused)
        m_limiter.Failed(name, address);
    return login;
}

void UpdateServer::Handle(const httplib::Request& req, httplib::Response& res)
{
    const std::map<std::string, std::string> q = ParseQuery(req.target);
    auto get = [&q](const char* key) {
        const auto it = q.find(key);
        return it == q.end() ? std::string() : it->second;
    };
    auto text = [&res](const std::string& body) {
        res.status = 200;
        res.set_content(body, kText);
    };
    const std::string action = get("action");

    std::string refusal;
    if (action == "trylogin") {
        switch (LogIn(req, get("username"), get("password"), &refusal)) {
        case Accounts::Login::Refused: return text("0" + refusal);
        case Accounts::Login::Accepted: return text("1");
        case Accounts::Login::Admitted: return text("3");
        }
    }
    if (action == "createlogin") {
        Accounts::NewAccount a;
        a.name = get("username");
        a.password = get("password");
        a.confirmation = get("password again");
        a.friendlyName = get("friendlyname");
        a.email = get("email");
        a.needCredits = get("need credits");
        a.siteLayout = get("site layout");
        const std::string refusal = m_accounts.Create(a);
        return text(refusal.empty() ? std::string("1") : "0" + refusal);
    }

    if (get("program") != kProgram) {
        res.status = 404;
        return;
    }
    if (action == "check")
        return text(m_release.CheckAnswer());
    if (action == "checkupdater" || action == "updateupdater") {
        const ReleaseFile* u = m_release.Updater();
        if (u == nullptr) {
            res.status = 404;
            return;
        }
        if (action == "checkupdater")
            return text(m_release.DigestOf(*u));
        return SendFile(res, m_release.PathOf(*u), false);
    }

    // The rest name a file; only names the manifest publishes are looked up,
    // so a request never builds a path of its own.
    const ReleaseFile* f = m_release.Find(get("filename"));
    if (action == "md5") {
        if (f == nullptr) {
            res.status = 404;
            return;
        }
        return text(m_release.DigestOf(*f));
    }
    if (action == "changes") {
        if (f == nullptr)
            return text("0Unknown file");
        Version local;
        if (!Version::Parse(get("local_version"), &local))
            local = Version();
        return text("1" + m_release.ChangeRecords(*f, local));
    }
    if (action == "download") {
        const Accounts::Login login = LogIn(req, get("username"), get("password"), &refusal);
        if (login == Accounts::Login::Refused)
            return text("0" + refusal);
        if (f == nullptr)
            return text("0Unknown file");
        if (f->Restricted() && login != Accounts::Login::Admitted)
            return text("0This file is only available to admitted accounts");
        return SendFile(res, m_release.PathOf(*f), true);
    }
    res.status = 400;
    res.set_content("unknown action", kText);
}

} // namespace updsrv
