#pragma once
// Lowercase hexadecimal text of bytes, as digests and keys are written.
// Header only, so the tools can use it without the platform library.

#include <cstddef>
#include <string>

inline std::string HexOf(const unsigned char* bytes, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}
