#include "tests/support/BuildTree.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace {

std::string ProgramFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    return std::filesystem::path(std::string(path, n)).parent_path().string();
}

} // namespace

const char* BuildTreePath(const char* relative)
{
    static std::mutex lock;
    static std::set<std::string> paths;   // nodes never move: the texts stay valid
    static const std::filesystem::path folder = ProgramFolder();
    const std::string path = (folder / relative).lexically_normal().string();
    std::lock_guard<std::mutex> guard(lock);
    return paths.insert(path).first->c_str();
}
