#pragma once
// The reference update server as a real process on loopback, over a release
// folder and database of the test's own.

#include <wx/string.h>

#include <string>
#include <sys/types.h>
#include <vector>

class ServerProcess
{
public:
    // Starts the server on a free port; Ok() tells whether it answered with its address in time.
    // extraArgs follow the defaults (a later "--port N" wins).
    ServerProcess(const wxString& releaseFolder, const wxString& database, const wxString& logFile,
                  const std::vector<std::string>& extraArgs = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Ok() const { return m_port > 0; }
    int Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }
    // "http://127.0.0.1:PORT/", the clients' base address.
    wxString Base() const;
    // How many requests of an action the server has logged so far.
    int CountRequests(const wxString& action) const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    wxString m_log;
};

// Runs the server's admin command ("admit"/"revoke") on database; true on exit 0.
bool RunServerAdmin(const wxString& command, const wxString& database, const wxString& account);

// Runs a program to its end with a bounded wait; its stdout and stderr are returned.
struct RunResult {
    int exitCode = -1;
    std::string out, err;
};
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                     int timeoutSeconds = 60);
