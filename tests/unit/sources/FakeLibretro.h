#pragma once
// The libretro thumbnail server in a loopback HTTP server that records every
// request. Its paths, as the real server answers them:
//
//  /<folder>/Named_Boxarts/           the folder's index page (Apache's
//                                     autoindex table); 404 for a folder
//                                     it does not have
//  /<folder>/Named_Boxarts/<name>.png the picture; 404 for another name
//
// The path is %-decoded before the lookup, so both a fully encoded name and
// one with raw "(", ")" and "," find the file. The index page carries no
// validators unless asked (mod_autoindex sends none by default); with them,
// a matching If-None-Match or If-Modified-Since gets a 304.

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LibretroRequest
{
    std::string path;          // decoded
    std::string target;        // as sent
    std::string ifNoneMatch;
    std::string ifModifiedSince;
    std::string userAgent;
    int status = 0;
    bool hadBody = false;
    std::string range;         // the Range header; "" without one
};

class FakeLibretro
{
public:
    FakeLibretro();
    ~FakeLibretro();

    // The server's base address, without the trailing slash.
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // The PNG files of a folder's Named_Boxarts (names without ".png").
    void SetFolder(const std::string& folder, const std::vector<std::string>& names);
    // The page itself, for pages no Apache would write.
    void SetPage(const std::string& folder, const std::string& page);
    // Index pages with ETag and Last-Modified (changed with every SetFolder).
    void SendValidators(bool on);
    // The folder's index page answers status instead (0: as usual): 400 as
    // the server says of a folder that is off limits, 521 as its CDN when
    // the server is down, 5xx.
    void SetListStatus(const std::string& folder, int status);

    std::vector<LibretroRequest> Seen() const;
    // The requests for index pages only.
    std::vector<LibretroRequest> ListRequests() const;
    void ClearSeen();

    // The bytes served for a picture: a PNG's signature and header (512 x
    // 456), then the name.
    static std::string PngBytes(const std::string& name);
    // The page Apache 2.4 writes for a folder holding these PNG files.
    static std::string ApachePage(const std::string& folder, const std::vector<std::string>& names);

private:
    struct Folder
    {
        std::string page;
        std::map<std::string, bool> files;
        int version = 0;
        int status = 0;
    };

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_lock;
    std::map<std::string, Folder> m_folders;
    bool m_validators = false;
    int m_versions = 0;
    std::vector<LibretroRequest> m_seen;
};
