// Md5OfFile against md5sum on one file in /tmp, measured alternately in the
// same run (best of several, file already in the page cache), reported as
// the ratio of their throughputs. The file is removed afterwards.
#include "platform/Md5.h"

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string RunMd5sum(const std::string& path, double* seconds)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string cmd = "md5sum '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char out[128] = {0};
    if (p == nullptr || fgets(out, sizeof(out), p) == nullptr) {
        if (p)
            pclose(p);
        return std::string();
    }
    pclose(p);
    *seconds = Seconds(start);
    return std::string(out, 32);
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    const long mib = argc > 1 ? atol(argv[1]) : 1024;
    if (mib <= 0) {
        fprintf(stderr, "usage: bench_md5_file [size in MiB]\n");
        return 2;
    }
    char path[] = "/tmp/sleevefind-md5-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        perror("mkstemp");
        return 1;
    }
    int status = 0;
    {
        std::vector<unsigned char> block(1 << 20);
        std::mt19937_64 rng(42);
        for (long i = 0; i < mib && status == 0; ++i) {
            for (size_t j = 0; j < block.size(); j += 8) {
                const uint64_t v = rng();
                std::copy(reinterpret_cast<const unsigned char*>(&v), reinterpret_cast<const unsigned char*>(&v) + 8,
                          block.begin() + j);
            }
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                perror("write");
                status = 1;
            }
        }
        close(fd);
    }
    if (status == 0) {
        double warm = 0;
        RunMd5sum(path, &warm); // into the page cache
        double ours = 1e9, theirs = 1e9;
        std::string ourDigest, theirDigest;
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            ourDigest = std::string(Md5OfFile(path).utf8_str());
            ours = std::min(ours, Seconds(start));
            double t = 0;
            theirDigest = RunMd5sum(path, &t);
            theirs = std::min(theirs, t);
        }
        if (ourDigest.empty() || ourDigest != theirDigest) {
            fprintf(stderr, "digests differ: Md5OfFile %s, md5sum %s\n", ourDigest.c_str(), theirDigest.c_str());
            status = 1;
        } else {
            const double mb = static_cast<double>(mib);
            printf("file: %ld MiB\n", mib);
            printf("Md5OfFile: %.3f s (%.0f MiB/s)\n", ours, mb / ours);
            printf("md5sum:    %.3f s (%.0f MiB/s)\n", theirs, mb / theirs);
            printf("Md5OfFile throughput / md5sum throughput: %.2f (goal >= 0.90)\n", theirs / ours);
        }
    }
    unlink(path);
    return status;
}
