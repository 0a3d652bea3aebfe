/*
 * Answers the update clients' requests at any path ending in /update.php, choosing the work by the
 * query's action parameter. Mount installs one route whose handler fills a Context through Handle
 * and then writes log lines from it. Handle first fixes the client address and limiter key through
 * ClientAddress. It then serves logins and account creation through LogIn, m_limiter and
 * m_accounts, and release data, digests and files through m_release. Login, creation, change and
 * download answers start with "1" (or "3" for an admitted login) on success and "0" plus a message
 * on refusal. The trusted proxy set is shared between requests under m_proxyLock.
 */
#include "tools/update-server/UpdateServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace updsrv {

namespace {

const char kText[] = "text/plain; charset=ISO-8859-1";
const char kBinary[] = "application/octet-stream";
const char kLoginRefused[] = "Wrong account name or password";
const char kTooManyLogins[] = "Too many failed logins; please try again in a minute";
const char kTooManyAtOnce[] = "Too many logins at once; please try again in a moment";
const char kTooManyCreations[] = "Too many attempts from your address; please try again in a minute";
const char kCreationFailed[] = "The account could not be created now; please try again later";

// An address as one text per address: IPv4 dotted, IPv6 in its shortest
// form, an IPv4-mapped IPv6 address as IPv4. *v6 tells which family.
bool NormaliseAddress(const std::string& text, std::string* out, in6_addr* v6)
{
    in_addr a4{};
    char buf[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, text.c_str(), &a4) == 1) {
        *out = inet_ntop(AF_INET, &a4, buf, sizeof(buf));
        // An all-zero *v6 marks an IPv4 result, so LimitKey uses the dotted text as it is.
        memset(v6, 0, sizeof(*v6));
        return true;
    }
    in6_addr a6{};
    if (inet_pton(AF_INET6, text.c_str(), &a6) != 1)
        return false;
    // A mapped address such as ::ffff:a.b.c.d becomes a.b.c.d, so a client counts the same whether
    // it arrived over IPv4 or as a mapped address.
    if (IN6_IS_ADDR_V4MAPPED(&a6)) {
        memcpy(&a4, &a6.s6_addr[12], 4);
        *out = inet_ntop(AF_INET, &a4, buf, sizeof(buf));
        memset(v6, 0, sizeof(*v6));
        return true;
    }
    *out = inet_ntop(AF_INET6, &a6, buf, sizeof(buf));
    *v6 = a6;
    return true;
}

// One IPv6 client holds a whole /64: the limit counts the prefix.
std::string LimitKey(const std::string& address, const in6_addr& v6)
{
    static const in6_addr none{};
    if (memcmp(&v6, &none, sizeof(none)) == 0)
        return address;
    in6_addr prefix = v6;
    // Clearing the low 8 bytes keeps the /64 prefix. For example, a:b:c:d:e:f:g:h gives the key
    // "a:b:c:d::/64".
    memset(&prefix.s6_addr[8], 0, 8);
    char buf[INET6_ADDRSTRLEN];
    return std::string(inet_ntop(AF_INET6, &prefix, buf, sizeof(buf))) + "/64";
}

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
        // A '%' needs two more characters. A short or non-hex escape such as "%4" at the end or
        // "%zz" is kept as it stands, and '+' is never turned into a space.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For example, "%41" adds 'A', and "%00" adds a NUL byte to the text.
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
        // Escaping the backslash keeps the escapes unambiguous. A client's literal backslash-x-0-a
        // becomes a doubled backslash, while a real newline becomes the four characters "\x0a".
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
    // The shared_ptr keeps the file open while the content provider lambda holds a copy, after
    // this function has returned, and closes it once.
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
    // The leading "1" is the success mark the download answer shares with the text answers. The
    // updater is sent without it.
    const size_t head = withStatus ? 1 : 0;
    const size_t total = static_cast<size_t>(st.st_size) + head;
    res.set_content_provider(total, kBinary, [file, head](size_t offset, size_t length, httplib::DataSink& sink) {
        // Offsets count from the start of the body. The call at offset 0 writes only the mark;
        // later calls read the file at offset minus head.
        if (offset < head) {
            sink.write("1", 1);
            return true;
        }
        char buf[65536];
        // pread reads at an explicit position, so the shared descriptor needs no seek. Each call
        // sends at most 64 KiB, and returning false on end of file or a read error ends the body.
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
    // Everything after the first '?' and before any '#' is split at '&'. Empty pairs are skipped,
    // and a pair without '=' gets an empty value. For example,
    // "?action=md5&&filename=a%20b&action=x" gives action "md5" and filename "a b".
    const size_t q = target.find('?');
    if (q == std::string::npos)
        return query;
    std::string rest = target.substr(q + 1);
    const size_t hash = rest.find('#');
    if (hash != std::string::npos)
        rest.resize(hash);
    size_t start = 0;
    // The <= lets the last pair, after the final '&' or with no '&' at all, be read. Setting start
    // to amp + 1 then passes the end.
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
    // The accounts database is opened only after the release folder has loaded.
    return m_release.Load(releaseFolder, error) && m_accounts.Open(database, error);
}

bool UpdateServer::SetTrustedProxies(const std::vector<std::string>& addresses, std::string* error)
{
    std::set<std::string> trusted;
    for (const std::string& a : addresses) {
        std::string normal;
        in6_addr v6;
        // Entries are stored in the same normal form ClientAddress compares against, so
        // ::ffff:a.b.c.d and a.b.c.d name the same proxy.
        if (!NormaliseAddress(a, &normal, &v6)) {
            *error = "\"" + a + "\" is not an IP address";
            return false;
        }
        trusted.insert(normal);
    }
    // The whole set is replaced under the lock, so a request sees either the old set or the new
    // one. An invalid entry returns before this point and leaves the current set unchanged.
    std::lock_guard<std::mutex> lock(m_proxyLock);
    m_trustedProxies = trusted;
    return true;
}

void UpdateServer::Mount(httplib::Server& server)
{
    // Headers and body leave in separate writes; with Nagle's algorithm the
    // body of every answer on a kept-alive connection would wait for the
    // client's delayed ACK. Accepted sockets take the option from the
    // listening one, so this must come before binding.
    server.set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, with which a second
    // server starts on the same port and the two answer in turns.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // The pattern accepts any prefix before /update.php, so the same handler answers wherever the
    // clients' path places it.
    server.Get(R"((.*)/update\.php)", [this](const httplib::Request& req, httplib::Response& res) {
        Context ctx;
        Handle(req, res, ctx);
        // Logging comes after Handle so the line carries the status and outcome it set. The query
        // is parsed again because Handle keeps its map to itself.
        if (m_log) {
            const auto q = ParseQuery(req.target);
            const auto action = q.find("action");
            const auto file = q.find("filename");
            std::string line = "update-server: " + (action == q.end() ? std::string("?") : LogSafe(action->second));
            if (file != q.end())
                line += " " + LogSafe(file->second);
            line += " -> " + std::to_string(res.status);
            if (!ctx.outcome.empty())
                line += " from " + LogSafe(ctx.address) + ": " + ctx.outcome;
            m_log(line);
            for (const std::string& event : ctx.events)
                m_log("update-server: " + event);
        }
    });
}

bool UpdateServer::ClientAddress(const httplib::Request& req, Context& ctx) const
{
    std::string peer = req.remote_addr;
    // The remote address of a link-local IPv6 peer can end in a "%zone" suffix, which inet_pton
    // does not accept.
    peer = peer.substr(0, peer.find('%')); // an IPv6 zone
    in6_addr v6;
    if (!NormaliseAddress(peer, &ctx.address, &v6)) {
        // An address that still does not parse is used as it stands, for both the log and the
        // limiter key, and the request goes on.
        ctx.address = ctx.key = req.remote_addr;
        return true;
    }
    bool trusted;
    {
        std::lock_guard<std::mutex> lock(m_proxyLock);
        trusted = m_trustedProxies.count(ctx.address) != 0;
    }
    if (trusted) {
        // Exactly one header, holding one address and nothing else.
        const std::string proxyAddress = ctx.address;
        // A trusted proxy must send exactly one X-Real-IP that parses. Otherwise ctx.address is
        // put back to the proxy's for the log, and false makes Handle answer 400. On success v6
        // describes the forwarded address, so the key below is the client's.
        if (req.get_header_value_count("X-Real-IP") != 1 ||
            !NormaliseAddress(req.get_header_value("X-Real-IP"), &ctx.address, &v6)) {
            ctx.address = proxyAddress;
            return false;
        }
    }
    ctx.key = LimitKey(ctx.address, v6);
    return true;
}

void UpdateServer::NoteLocks(const LoginLimiter::Locks& locks, const std::string& account, Context& ctx) const
{
    const std::string minutes = std::to_string(LoginLimiter::kLock.count()) + " s";
    if (locks.account)
        ctx.events.push_back((account.empty() ? std::string("lock-out of a name without an account")
                                              : "lock-out of account " + LogSafe(account)) +
                             " for " + minutes + " (last failure from " + LogSafe(ctx.address) + ")");
    if (locks.address)
        ctx.events.push_back("lock-out of address " + LogSafe(ctx.key) + " for " + minutes);
    if (locks.creations)
        ctx.events.push_back("no more accounts from address " + LogSafe(ctx.key) + " for " + minutes);
}

UpdateServer::Outcome UpdateServer::LogIn(const std::string& name, const std::string& digest, Context& ctx)
{
    // Empty or malformed credentials guess nothing (no account has such a
    // name or digest); they are refused without hashing or counting.
    if (name.empty() || name.size() > Accounts::kMaxNameBytes || !Accounts::IsCleanText(name) ||
        !Accounts::IsDigest(digest)) {
        ctx.outcome = "refused (malformed)";
        return Outcome::Refused;
    }
    Accounts::Stored account;
    // The lookup comes before the limiter, so a database failure becomes a 503 without touching
    // any counter.
    const Accounts::Lookup lookup = m_accounts.Find(name, &account);
    if (lookup == Accounts::Lookup::Failed) {
        ctx.outcome = "account database failed";
        return Outcome::Failed;
    }
    const bool known = lookup == Accounts::Lookup::Found;
    // The name the database matched is the one counted.
    const std::string key = known ? account.name : name;
    // Known and unknown names alike pass through Begin, Verify and Failed. A guessed name is
    // therefore counted and answered like a wrong password.
    switch (m_limiter.Begin(key, ctx.key)) {
    case LoginLimiter::Admission::Locked: ctx.outcome = "refused (locked out)"; return Outcome::Locked;
    case LoginLimiter::Admission::Full: ctx.outcome = "refused (too many at once)"; return Outcome::Full;
    case LoginLimiter::Admission::Go: break;
    }
    const Accounts::Login login = m_accounts.Verify(known ? &account : nullptr, digest);
    if (login == Accounts::Login::Accepted || login == Accounts::Login::Admitted) {
        // Withdraw gets the same name and address key that Begin got.
        m_limiter.Withdraw(key, ctx.key);
        ctx.outcome = "login accepted";
        return login == Accounts::Login::Admitted ? Outcome::Admitted : Outcome::Accepted;
    }
    // Only a known account is named in the lock-out event; for an unknown name NoteLocks writes a
    // generic text.
    NoteLocks(m_limiter.Failed(key, ctx.key), known ? account.name : std::string(), ctx);
    ctx.outcome = "refused";
    return Outcome::Refused;
}

bool UpdateServer::AnswerRefusal(Outcome outcome, httplib::Response& res)
{
    const char* message = nullptr;
    switch (outcome) {
    case Outcome::Accepted:
    case Outcome::Admitted: return false;
    case Outcome::Refused: message = kLoginRefused; break;
    case Outcome::Locked: message = kTooManyLogins; break;
    case Outcome::Full: message = kTooManyAtOnce; break;
    case Outcome::Failed:
        // The server's fault, not the user's: no refusal, nothing counted.
        res.status = 503;
        res.set_header("Retry-After", "10");
        res.set_content("The account database is not available; please try again later", kText);
        return true;
    }
    // Refusals go out as status 200 with "0" and a message; only a database failure uses an HTTP
    // error status.
    res.status = 200;
    res.set_content(std::string("0") + message, kText);
    return true;
}

void UpdateServer::Handle(const httplib::Request& req, httplib::Response& res, Context& ctx)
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

    // The address comes first, since every action, account creation included, needs ctx.key for
    // the limiter and ctx.address for the log.
    if (!ClientAddress(req, ctx)) {
        ctx.outcome = "refused: the proxy sent no valid X-Real-IP";
        res.status = 400;
        res.set_content("A request through the proxy must carry the client's address in X-Real-IP", kText);
        return;
    }
    if (action == "trylogin") {
        const Outcome login = LogIn(get("username"), get("password"), ctx);
        if (!AnswerRefusal(login, res))
            text(login == Outcome::Admitted ? "3" : "1");
        return;
    }
    if (action == "createlogin") {
        LoginLimiter::Locks locks;
        // The address limit is checked before any field is read, and its locks are logged with no
        // account name.
        const LoginLimiter::Admission admission = m_limiter.Create(ctx.key, &locks);
        NoteLocks(locks, std::string(), ctx);
        if (admission != LoginLimiter::Admission::Go) {
            ctx.outcome = "account not created (address limit)";
            return text(std::string("0") + kTooManyCreations);
        }
        Accounts::NewAccount a;
        a.name = get("username");
        a.password = get("password");
        a.confirmation = get("password again");
        a.friendlyName = get("friendlyname");
        a.email = get("email");
        a.needCredits = get("need credits");
        a.siteLayout = get("site layout");
        std::string message;
        switch (m_accounts.Create(a, &message)) {
        case Accounts::Creation::Created: ctx.outcome = "account created"; return text("1");
        // Answered as a new name, so the answer never tells which names have
        // accounts; the caller learns of the clash at the first login.
        case Accounts::Creation::Taken: ctx.outcome = "account name taken, nothing changed"; return text("1");
        case Accounts::Creation::Refused: ctx.outcome = "account not created"; return text("0" + message);
        case Accounts::Creation::Failed: ctx.outcome = "account database failed"; return text(std::string("0") + kCreationFailed);
        }
    }

    // Every action from here on needs the program parameter to equal kProgramId; a different or
    // missing value gets a bare 404.
    if (get("program") != kProgramId) {
        res.status = 404;
        return;
    }
    if (action == "check")
        return text(m_release.CheckAnswer());
    if (action == "releaselist") {
        std::string bytes, why;
        switch (m_release.SignedList(&bytes, &why)) {
        case Release::ListState::Missing: res.status = 404; return;
        // A list that no longer matches the published files is withheld with 503 and logged, not
        // served.
        case Release::ListState::Stale:
            ctx.events.push_back(std::string(kReleaseListName) + " is not served: " + LogSafe(why) +
                                 "; sign the release again");
            res.status = 503;
            res.set_content("The release list does not match the published files", kText);
            return;
        case Release::ListState::Ok: res.status = 200; res.set_content(bytes, "text/plain; charset=UTF-8"); return;
        }
    }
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
        // A local version that does not parse is reset to a default Version before ChangeRecords
        // is asked.
        if (!Version::Parse(get("local_version"), &local))
            local = Version();
        return text("1" + m_release.ChangeRecords(*f, local));
    }
    if (action == "download") {
        // Credentials are checked before the file name, so an unknown file is reported only to a
        // caller who logged in, and a failed database answers 503.
        const Outcome login = LogIn(get("username"), get("password"), ctx);
        if (AnswerRefusal(login, res))
            return;
        if (f == nullptr)
            return text("0Unknown file");
        // Restricted files need an Admitted login; an Accepted one gets a refusal text instead of
        // the file.
        if (f->Restricted() && login != Outcome::Admitted)
            return text("0This file is only available to admitted accounts");
        return SendFile(res, m_release.PathOf(*f), true);
    }
    res.status = 400;
    res.set_content("unknown action", kText);
}

} // namespace updsrv
