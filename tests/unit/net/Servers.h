#pragma once
// Loopback servers for the network tests: a cpp-httplib server, a raw TCP
// server for misbehaving peers, and a small forward proxy. 127.0.0.1 only.

#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A cpp-httplib server on a free loopback port, served on its own thread.
class HttpServer
{
public:
    HttpServer();
    ~HttpServer();
    httplib::Server& Http() { return m_server; }
    // Starts serving; register the handlers first.
    void Start();
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;
    // Requests that reached a handler.
    int Hits() const { return m_hits; }
    void CountHit() { ++m_hits; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_hits{0};
};

// Accepts connections on a free loopback port; each one is read up to the
// end of its request head and handed to the handler on a thread of its own.
class RawServer
{
public:
    using Handler = std::function<void(int fd, const std::string& head)>;
    // readHead false: the handler gets the connection at once (for
    // protocols where the server speaks first).
    explicit RawServer(Handler handler, bool readHead = true);
    ~RawServer();
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;
    int Connections() const { return m_connections; }
    // True once the server is shutting down; handlers that wait poll it.
    bool Stopping() const { return m_stop; }
    // Waits up to seconds for the server to stop; for handlers that hold a
    // connection open.
    void Hold(double seconds) const;

private:
    void Accept();
    Handler m_handler;
    bool m_readHead;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_workers;
};

// Writes all of data; false when the peer is gone.
bool SendAll(int fd, const std::string& data);

// A forward HTTP proxy: takes "GET http://host:port/path HTTP/1.x", asks the
// origin for "/path" and relays the answer. Records the request lines and
// the most connections it served at once.
class ForwardProxy
{
public:
    ForwardProxy();
    int Port() const { return m_server.Port(); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(Port()); }
    std::vector<std::string> RequestLines() const;
    int MostAtOnce() const { return m_most; }

private:
    void Serve(int fd, const std::string& head);
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
    std::atomic<int> m_active{0};
    std::atomic<int> m_most{0};
    RawServer m_server;
};

// A minimal passive-mode FTP server for one connection: anonymous login,
// CWD, EPSV, TYPE, SIZE and RETR of the one file at path ("/dir/name").
void ServeFtp(int fd, const std::string& path, const std::string& content);

// gzip (gzip framing) or deflate (zlib framing) of data.
std::string Compress(const std::string& data, bool gzip);
// A body of n bytes with every byte value but 0 in it (so it also reads
// back whole as text).
std::string Pattern(std::size_t n);
