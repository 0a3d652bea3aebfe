#pragma once
// nginx as a real process in front of the reference update server, with the
// configuration tools/update-server/README.md documents, on loopback ports
// it picks free, and a self-signed certificate made for the test.

#include "tests/support/TempDir.h"

#include <string>
#include <sys/types.h>

class Nginx
{
public:
    // Proxies to the server on backendPort; Ok() tells whether it listens.
    Nginx(const TempDir& dir, int backendPort);
    ~Nginx();
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    bool Ok() const { return m_port > 0; }
    // Why it is not Ok.
    const std::string& Problem() const { return m_problem; }
    int Port() const { return m_port; }
    // "https://127.0.0.1:PORT/update.php?"
    std::string Script() const;
    // The certificate clients trust.
    const std::string& Certificate() const { return m_cert; }
    // The address nginx connects to the server from (the README's proxy_bind).
    static std::string ProxyAddress();

private:
    bool Start(const std::string& config, int port);

    std::string m_dir, m_cert, m_problem;
    pid_t m_pid = -1;
    int m_port = 0;
};

// A free TCP port on 127.0.0.1 at the time of asking.
int FreeLoopbackPort();
// Memory the process holds (VmRSS), in KiB; -1 when unknown.
long ResidentKiB(pid_t pid);
