#pragma once
// The first bytes of small pictures of a given size, as the fakes serve them
// and the header tests read them.

#include <cstdint>
#include <string>

namespace picturebytes {

inline std::string Big16(uint32_t v)
{
    return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

inline std::string Big32(uint32_t v)
{
    return Big16(v >> 16) + Big16(v & 0xFFFF);
}

// A JFIF JPEG: its APP0, a comment holding note, a baseline frame header of
// width x height, then filler.
inline std::string Jpeg(uint32_t width, uint32_t height, const std::string& note, std::size_t filler = 1500)
{
    std::string b("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
    b += "\xFF\xFE" + Big16(static_cast<uint32_t>(note.size() + 2)) + note;
    b += std::string("\xFF\xC0\0\x11\x08", 5) + Big16(height) + Big16(width) +
         std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
    return b + std::string(filler, '\x5A');
}

// A PNG's signature and IHDR chunk (its CRC not computed), then note and filler.
inline std::string Png(uint32_t width, uint32_t height, const std::string& note, std::size_t filler = 600)
{
    return std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + Big32(width) + Big32(height) +
           std::string("\x08\x06\0\0\0\0\0\0\0", 9) + note + std::string(filler, '\x07');
}

} // namespace picturebytes
