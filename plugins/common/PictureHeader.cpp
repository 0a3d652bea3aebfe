#include "plugins/common/PictureHeader.h"

#include <cstring>

namespace sources {

namespace {

uint32_t Big16(const unsigned char* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Big32(const unsigned char* p) { return (Big16(p) << 16) | Big16(p + 2); }
uint32_t Little16(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t Little24(const unsigned char* p) { return Little16(p) | (uint32_t(p[2]) << 16); }

bool StartsWith(const unsigned char* bytes, std::size_t size, std::size_t at, const char* text, std::size_t length)
{
    return size >= at + length && std::memcmp(bytes + at, text, length) == 0;
}

bool Sized(PictureHeader* out, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return false;
    out->width = width;
    out->height = height;
    return true;
}

bool ReadPng(const unsigned char* b, std::size_t size, PictureHeader* out)
{
    // The signature, then IHDR, always the first chunk.
    if (!StartsWith(b, size, 12, "IHDR", 4) || size < 24)
        return false;
    const uint32_t width = Big32(b + 16), height = Big32(b + 20);
    // The format's limit: a larger value marks a broken file.
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return false;
    return Sized(out, width, height);
}

bool ReadGif(const unsigned char* b, std::size_t size, PictureHeader* out)
{
    if (size < 10)
        return false;
    // The logical screen, which the frames are drawn on.
    return Sized(out, Little16(b + 6), Little16(b + 8));
}

bool IsFrameHeader(unsigned char marker)
{
    // DHT (C4), JPG (C8) and DAC (CC) share the range but carry no size.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool ReadJpeg(const unsigned char* b, std::size_t size, PictureHeader* out)
{
    std::size_t at = 2;
    for (;;) {
        if (at >= size || b[at] != 0xFF)
            return false;
        // Any number of fill bytes may come before a marker.
        while (at < size && b[at] == 0xFF)
            ++at;
        if (at >= size)
            return false;
        const unsigned char marker = b[at++];
        // Markers without a segment: TEM, RST0-7, a stray SOI.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        // The end, or the scan: no frame header came before it.
        if (marker == 0xD9 || marker == 0xDA || marker == 0x00)
            return false;
        if (size - at < 2)
            return false;
        const std::size_t length = Big16(b + at);
        if (length < 2)
            return false;
        if (IsFrameHeader(marker)) {
            // length, precision, lines, samples per line.
            if (length < 7 || size - at < 7)
                return false;
            // Zero lines: the height comes later in a DNL segment.
            return Sized(out, Big16(b + at + 5), Big16(b + at + 3));
        }
        if (size - at < length)
            return false;
        at += length;
    }
}

bool ReadWebp(const unsigned char* b, std::size_t size, PictureHeader* out)
{
    // RIFF, its size, WEBP, then the first chunk's name and size at 12.
    if (StartsWith(b, size, 12, "VP8 ", 4)) {
        // A key frame's tag (3 bytes), its start code, then 14-bit sizes.
        if (size < 30 || b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A)
            return false;
        return Sized(out, Little16(b + 26) & 0x3FFF, Little16(b + 28) & 0x3FFF);
    }
    if (StartsWith(b, size, 12, "VP8L", 4)) {
        // The signature byte, then width - 1 and height - 1 in 14 bits each.
        if (size < 25 || b[20] != 0x2F)
            return false;
        const uint32_t bits = uint32_t(b[21]) | (uint32_t(b[22]) << 8) | (uint32_t(b[23]) << 16) |
                              (uint32_t(b[24]) << 24);
        return Sized(out, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (StartsWith(b, size, 12, "VP8X", 4)) {
        // Flags and three reserved bytes, then the canvas's width - 1 and
        // height - 1 in 24 bits each.
        if (size < 30)
            return false;
        return Sized(out, Little24(b + 24) + 1, Little24(b + 27) + 1);
    }
    return false;
}

} // namespace

bool ReadPictureHeader(const unsigned char* bytes, std::size_t size, PictureHeader* out)
{
    *out = PictureHeader();
    if (!bytes)
        return false;
    if (StartsWith(bytes, size, 0, "\x89PNG\r\n\x1A\n", 8)) {
        out->type = "png";
        return ReadPng(bytes, size, out);
    }
    if (StartsWith(bytes, size, 0, "GIF87a", 6) || StartsWith(bytes, size, 0, "GIF89a", 6)) {
        out->type = "gif";
        return ReadGif(bytes, size, out);
    }
    if (StartsWith(bytes, size, 0, "\xFF\xD8\xFF", 3)) {
        out->type = "jpg";
        return ReadJpeg(bytes, size, out);
    }
    if (StartsWith(bytes, size, 0, "RIFF", 4) && StartsWith(bytes, size, 8, "WEBP", 4)) {
        out->type = "webp";
        return ReadWebp(bytes, size, out);
    }
    return false;
}

bool ReadPictureHeader(const std::string& bytes, PictureHeader* out)
{
    return ReadPictureHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
}

} // namespace sources
