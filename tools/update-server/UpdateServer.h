#pragma once
// The reference update server: every action of the update protocol over one
// release folder and one accounts database, mounted on a cpp-httplib server
// at ".../update.php".

#include "tools/update-server/Accounts.h"
#include "tools/update-server/LoginLimiter.h"
#include "tools/update-server/Release.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace updsrv {

// Query values as the clients send them: "%XX" decoded, "+" kept as it is
// (the clients escape a space as "%20" and send "+" unescaped).
std::map<std::string, std::string> ParseQuery(const std::string& target);

class UpdateServer
{
public:
    bool Open(const std::string& releaseFolder, const std::string& database, std::string* error);
    // Before the server binds its port.
    void Mount(httplib::Server& server);
    // One line per request (action, file and status, never the query, which
    // holds credentials), without its line end; none when the sink is empty.
    using LogSink = std::function<void(const std::string& line)>;
    void SetLog(LogSink sink) { m_log = std::move(sink); }

    // Requests from these addresses come through a reverse proxy: they count
    // for the address in their X-Real-IP header, and without a valid one they
    // are refused. False (with *error) for a text that is no address.
    bool SetTrustedProxies(const std::vector<std::string>& addresses, std::string* error);

    Accounts& GetAccounts() { return m_accounts; }
    Release& GetRelease() { return m_release; }
    LoginLimiter& GetLoginLimiter() { return m_limiter; }

private:
    // What the log tells of one request beyond its action.
    struct Context {
        std::string address; // the client's, shown
        std::string key;     // what the address limit counts: the address, or an IPv6 client's /64
        std::string outcome;
        std::vector<std::string> events;
    };
    void Handle(const httplib::Request& req, httplib::Response& res, Context& ctx);
    bool ClientAddress(const httplib::Request& req, Context& ctx) const;
    enum class Outcome { Accepted, Admitted, Refused, Locked, Full, Failed };
    // Checks a login through the failed-login limit.
    Outcome LogIn(const std::string& name, const std::string& digest, Context& ctx);
    // Answers a login that did not go through; false when it did.
    static bool AnswerRefusal(Outcome outcome, httplib::Response& res);
    void NoteLocks(const LoginLimiter::Locks& locks, const std::string& account, Context& ctx) const;

    Release m_release;
    Accounts m_accounts;
    LoginLimiter m_limiter;
    mutable std::mutex m_proxyLock;
    std::set<std::string> m_trustedProxies;
    LogSink m_log;
};

} // namespace updsrv
