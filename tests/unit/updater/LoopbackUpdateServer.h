#pragma once
// The reference update server in the test's process on loopback, over a
// release folder and accounts database of the test's own. It counts the
// requests of each action and can hold the first request of one action:
// onHold runs on the server's thread, then the answer waits until the
// server goes (or five seconds pass).

#include "tests/support/TempDir.h"
#include "tools/update-server/UpdateServer.h"

#include <wx/arrstr.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Files of the release and program folders. WriteBytes makes the folder.
void WriteBytes(const wxString& path, const std::string& bytes);
// The file's bytes, or "<missing>".
std::string ReadBytes(const wxString& path);
bool CopyInto(const wxString& from, const wxString& to);
// Every file below folder whose name says it is a staging or half-made file.
wxArrayString LeftOvers(const wxString& folder);

namespace httplib {
class Server;
}

class LoopbackUpdateServer
{
public:
    // Serves the release folder and points the clients at the server
    // (SLEEVEFIND_UPDATE_SERVER) while it lives.
    LoopbackUpdateServer(const wxString& release, const wxString& database);
    ~LoopbackUpdateServer();
    LoopbackUpdateServer(const LoopbackUpdateServer&) = delete;
    LoopbackUpdateServer& operator=(const LoopbackUpdateServer&) = delete;

    bool Ok() const { return m_ok && m_port > 0; }
    void Hold(const std::string& action, std::function<void()> onHold);
    int Count(const std::string& action);
    bool Admit(const std::string& account);

private:
    updsrv::UpdateServer m_update;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_ok = false;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_ending = false;
    std::string m_heldAction;
    std::function<void()> m_onHold;
    std::map<std::string, int> m_counts;
    std::unique_ptr<ScopedEnv> m_env;
};
