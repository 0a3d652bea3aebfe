#pragma once
// The reference update server: every action of the update protocol over one
// release folder and one accounts database, mounted on a cpp-httplib server
// at ".../update.php".

#include "tools/update-server/Accounts.h"
#include "tools/update-server/LoginLimiter.h"
#include "tools/update-server/Release.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>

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

    // Behind a reverse proxy on this machine: the client's address is the
    // X-Real-IP header of requests that come from loopback.
    void SetTrustProxy(bool on) { m_trustProxy = on; }

    Accounts& GetAccounts() { return m_accounts; }
    LoginLimiter& GetLoginLimiter() { return m_limiter; }

private:
    void Handle(const httplib::Request& req, httplib::Response& res);
    std::string ClientAddress(const httplib::Request& req) const;
    // Checks a login through the failed-login limit; *refusal gets the
    // message for a refused one.
    Accounts::Login LogIn(const httplib::Request& req, const std::string& name, const std::string& digest,
                          std::string* refusal);

    Release m_release;
    Accounts m_accounts;
    LoginLimiter m_limiter;
    std::atomic<bool> m_trustProxy{false};
    LogSink m_log;
};

} // namespace updsrv
