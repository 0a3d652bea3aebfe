// Driver for bench/net/run.sh, which compares the fetches with curl and
// gzip in the same run. Modes:
//   net_bench serve PORTFILE GZFILE   loopback server: /plain/<bytes>, /gz
//   net_bench make-gz MIB OUT.gz      text-like data, gzip-compressed
//   net_bench host URL FILE           HostFetch to a file
//   net_bench update URL FILE         UpdateFetch to a file
//   net_bench decode IN.gz OUT        the fetches' decoder alone (1024-byte blocks)
// Every mode but serve prints "seconds maxrss_kib" on stdout.

#include "net/EncodedBody.h"
#include "net/OutputFile.h"
#include "plugin_host/HostFetch.h"
#include "plugin_host/Utf16.h"
#include "update_client/UpdateFetch.h"

#include <httplib.h>
#include <sys/resource.h>
#include <wx/init.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

long MaxRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Report(Clock::time_point start, bool ok)
{
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    printf("%.4f %ld\n", seconds, MaxRssKib());
    if (!ok)
        fprintf(stderr, "fetch failed\n");
}

int Serve(const char* portFile, const char* gzFile)
{
    static std::string block(1 << 20, 'x');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + (i * 31 + i / 977) % 26);
    std::string gz;
    {
        std::ifstream in(gzFile, std::ios::binary);
        gz.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    httplib::Server server;
    server.Get(R"(/plain/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        std::size_t size = std::stoull(req.matches[1]);
        res.set_content_provider(size, "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     std::size_t at = offset % block.size();
                                     std::size_t n = std::min(length, block.size() - at);
                                     return sink.write(block.data() + at, n);
                                 });
    });
    server.Get("/gz", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(gz, "application/octet-stream");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    {
        std::ofstream out(portFile);
        out << port << "\n";
    }
    server.listen_after_bind();
    return 0;
}

int MakeGz(int mib, const char* out)
{
    gzFile f = gzopen(out, "wb6");
    if (!f)
        return 1;
    static const char* words[] = {"cover", "front", "back", "inlay", "disc", "sleeve", "album", "game",
                                  "scan", "1998", "2004", "the", "of", "and", "PSX2", "XBox", "DVD"};
    std::mt19937 rng(42);
    std::string line;
    std::size_t total = static_cast<std::size_t>(mib) << 20, written = 0;
    while (written < total) {
        line.clear();
        while (line.size() < 70)
            line += std::string(words[rng() % (sizeof words / sizeof *words)]) + (rng() % 5 ? " " : ", ");
        line += std::to_string(rng() % 100000) + "\n";
        std::size_t n = std::min(line.size(), total - written);
        gzwrite(f, line.data(), static_cast<unsigned>(n));
        written += n;
    }
    gzclose(f);
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: see the top of net_bench.cpp\n");
        return 2;
    }
    std::string mode = argv[1];
    if (mode == "serve")
        return Serve(argv[2], argv[3]);
    if (mode == "make-gz")
        return MakeGz(atoi(argv[2]), argv[3]);

    wxInitializer init;
    auto start = Clock::now();
    bool ok = false;
    if (mode == "host") {
        std::u16string url = ToUtf16(argv[2]), save = ToUtf16(argv[3]);
        const char16_t* r = HostFetch(url.c_str(), nullptr, nullptr, 0, nullptr, save.c_str(), nullptr, 0);
        ok = std::u16string(r) == u"1";
        FreeHostStrings();
    } else if (mode == "update") {
        ok = UpdateFetch(argv[2], argv[3]) == "1";
    } else if (mode == "decode") {
        net::OutputFile out;
        if (!out.Create(argv[3]))
            return 1;
        auto put = [&](const char* data, std::size_t size) { return out.Write(data, size); };
        ok = net::DecodeFile(argv[2], 1024, put, nullptr) == net::DecodeResult::Ok;
        ok = out.Close() && ok;
    } else {
        return 2;
    }
    Report(start, ok);
    return ok ? 0 : 1;
}
