// Arbitrary bytes as a thumbnail server's folder index page, its first line
// the typed words: the names read and the matches ranked over them.

#include "plugins/libretro/LibretroIndex.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t line = bytes.find('\n');
    const std::string typed = line == std::string::npos ? std::string() : bytes.substr(0, line);
    const std::string page = line == std::string::npos ? bytes : bytes.substr(line + 1);

    std::vector<std::string> names;
    const bool listing = libretro::ReadFileList(page, &names);
    if ((!listing && !names.empty()) || names.size() > libretro::kMaxNames)
        abort();
    std::set<std::string> seen;
    for (const std::string& name : names) {
        if (name.empty() || name.size() > libretro::kMaxNameBytes || !seen.insert(name).second)
            abort();
        for (unsigned char c : name)
            if (c < 0x20 || c == 0x7F || c == '/')
                abort();
    }

    const libretro::NameList list = libretro::PrepareList(names);
    const libretro::PreparedWords words = libretro::PrepareWords(typed);
    const std::vector<libretro::Place> best = libretro::BestMatches(typed, {&list});
    if (best.size() > libretro::kMaxHits)
        abort();
    for (std::size_t i = 0; i < best.size(); ++i) {
        if (best[i].list != 0 || best[i].index >= names.size())
            abort();
        const libretro::MatchScore s = libretro::Match(words, list.prepared[best[i].index]);
        if (!s.matched)
            abort();
        if (i > 0 && libretro::Better(s, libretro::Match(words, list.prepared[best[i - 1].index])))
            abort();
    }
    return 0;
}
