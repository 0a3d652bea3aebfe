#include "tests/support/BuildTree.h"

#include "platform/ProgramFolder.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

const char* BuildTreePath(const char* relative)
{
    static std::mutex lock;
    static std::set<std::string> paths;   // nodes never move: the texts stay valid
    static const std::filesystem::path folder(GetProgramFolder().fn_str().data());
    const std::string path = (folder / relative).lexically_normal().string();
    std::lock_guard<std::mutex> guard(lock);
    return paths.insert(path).first->c_str();
}
