#pragma once
// Calls the loopback tests make on a loaded source plug-in, and reading back
// what it saved.

#include "plugin_host/PluginManager.h"

#include <cstdint>
#include <cstdio>
#include <ostream>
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

// What Get_Hit_Size tells of one part; known is its result.
struct HitSize
{
    bool known;
    uint32_t width, height, atMost;
    std::u16string type;
    bool operator==(const HitSize& o) const
    {
        return known == o.known && width == o.width && height == o.height && atMost == o.atMost && type == o.type;
    }
    friend std::ostream& operator<<(std::ostream& out, const HitSize& s)
    {
        out << (s.known ? "known " : "unknown ") << s.width << "x" << s.height << " at most " << s.atMost << " ";
        for (char16_t c : s.type)
            out << static_cast<char>(c);
        return out;
    }
};

// Get_Hit_Size of one part; the outputs start as marks that a call which
// writes nothing leaves in place.
inline HitSize SizeOf(PluginFunctions* fn, uint32_t index, uint32_t part, bool fetch)
{
    uint32_t width = 7, height = 7, atMost = 7;
    const char16_t* type = u"mark";
    const bool known = fn->Get_Hit_Size(index, part, fetch ? 1 : 0, &width, &height, &atMost, &type) != 0;
    return {known, width, height, atMost, type ? std::u16string(type) : u"(null)"};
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
