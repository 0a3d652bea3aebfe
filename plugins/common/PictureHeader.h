#pragma once
// The size and type of a picture read from its first bytes, as a ranged
// request brings them: PNG, GIF, JPEG and WebP. Only the bytes given are
// read, whatever the lengths inside them claim.

#include <cstddef>
#include <cstdint>
#include <string>

namespace sources {

struct PictureHeader
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::string type;   // "png", "gif", "jpg", "webp"; empty when the bytes are none of them
};

// Reads the first bytes of a picture. The type is filled as soon as the
// signature tells it; the result is true only when the width and height
// were read too (both non-zero). A JPEG is read up to its frame header
// (SOF0-SOF15 but DHT, JPG and DAC), past any segments before it.
bool ReadPictureHeader(const unsigned char* bytes, std::size_t size, PictureHeader* out);
bool ReadPictureHeader(const std::string& bytes, PictureHeader* out);

} // namespace sources
