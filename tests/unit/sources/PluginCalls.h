#pragma once
// Calls the loopback tests make on a loaded source plug-in, and reading back
// what it saved.

#include "plugin_host/PluginManager.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct FoundHit
{
    std::u16string name;
    uint32_t parts;
    bool operator==(const FoundHit& o) const { return name == o.name && parts == o.parts; }
};

// Every hit of one search, through Find_First and Find_Next.
inline std::vector<FoundHit> SearchAll(PluginFunctions* fn, const char16_t* title, uint32_t category)
{
    std::vector<FoundHit> hits;
    const char16_t* name = nullptr;
    uint32_t parts = 0;
    for (bool more = fn->Find_First(title, category, &name, &parts); more; more = fn->Find_Next(&name, &parts))
        hits.push_back({name, parts});
    return hits;
}

// The file's bytes; "" when it cannot be read.
inline std::string ReadFileBytes(const std::string& path)
{
    std::string bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return bytes;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), in)) > 0)
        bytes.append(buf, n);
    std::fclose(in);
    return bytes;
}
