#pragma once
// Turns fuzz input into the 16-bit text the plug-in receives: normally one
// character per byte, as the host decodes pages; when the first byte is odd,
// pairs of bytes as 16-bit units, to reach characters beyond Latin-1.

#include <cstddef>
#include <cstdint>
#include <string>

inline std::u16string FuzzText(const uint8_t* data, size_t size)
{
    std::u16string text;
    if (size == 0)
        return text;
    if (data[0] & 1) {
        for (size_t i = 1; i + 1 < size; i += 2)
            text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    } else {
        for (size_t i = 1; i < size; ++i)
            text += static_cast<char16_t>(data[i]);
    }
    return text;
}
