#pragma once
// The reference update server: every action of the update protocol over one
// release folder and one accounts database, mounted on a cpp-httplib server
// at ".../update.php".

#include "tools/update-server/Accounts.h"
#include "tools/update-server/Release.h"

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
    void Mount(httplib::Server& server);
    // One line per request (action and status, never the query, which holds
    // credentials) on stderr.
    void SetLogging(bool on) { m_log = on; }

    Accounts& GetAccounts() { return m_accounts; }

private:
    void Handle(const httplib::Request& req, httplib::Response& res);

    Release m_release;
    Accounts m_accounts;
    bool m_log = false;
};

} // namespace updsrv
