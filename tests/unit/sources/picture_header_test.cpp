// The picture header reader on small hand-made byte strings: each format's
// own layout, JPEGs with segments before their frame header, and bytes cut
// short or made up to mislead.

#include "plugins/common/PictureHeader.h"
#include "tests/unit/sources/PictureBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using picturebytes::Big16;
using picturebytes::Big32;
using sources::PictureHeader;
using sources::ReadPictureHeader;

// Writes the low 16 bits least significant byte first, the order GIF and RIFF use; Little16(320)
// gives the bytes 0x40 then 0x01.
std::string Little16(uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// Three bytes, low first, so only values up to 0xFFFFFF survive; the extended WebP case writes
// 69999 this way.
std::string Little24(uint32_t v)
{
    return Little16(v & 0xFFFF) + std::string(1, static_cast<char>((v >> 16) & 0xFF));
}

// Four bytes, built as the low half then the high half, each through Little16.
std::string Little32(uint32_t v)
{
    return Little16(v & 0xFFFF) + Little16(v >> 16);
}

// Each int is cut to one char, so 0xFF becomes the byte 0xFF without a cast at every call.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// A JPEG segment: its marker, its length, its data.
std::string Segment(int marker, const std::string& data)
{
    // The big-endian length counts its own two bytes but not the marker, so empty data gives
    // length 2 and a segment of four bytes.
    return Bytes({0xFF, marker}) + Big16(static_cast<uint32_t>(data.size() + 2)) + data;
}

// After a precision byte the frame data holds height before width, then one component's entry:
// nine data bytes, a segment of 13 bytes in all.
std::string Frame(int marker, uint32_t width, uint32_t height)
{
    return Segment(marker, Bytes({8}) + Big16(height) + Big16(width) + Bytes({1, 1, 0x11, 0}));
}

// Every hand-made JPEG case below opens with these two marker bytes.
const std::string kSoi = Bytes({0xFF, 0xD8});

// The six-byte signature, both sizes low byte first, three more bytes, then zeros so the header is
// not the whole input.
std::string Gif(uint32_t width, uint32_t height)
{
    return "GIF89a" + Little16(width) + Little16(height) + Bytes({0xF7, 0, 0}) + std::string(20, '\0');
}

// The RIFF size counts "WEBP" and the chunk but not its own first eight bytes; the chunk itself
// starts at byte 12.
std::string Riff(const std::string& chunk)
{
    return "RIFF" + Little32(static_cast<uint32_t>(chunk.size() + 4)) + "WEBP" + chunk;
}

std::string WebpLossy(uint32_t width, uint32_t height)
{
    // A key frame's tag, its start code, then sizes whose top two bits scale.
    const std::string frame = Bytes({0x50, 0x42, 0x01, 0x9D, 0x01, 0x2A}) + Little16(width | 0x4000) +
                              Little16(height | 0x8000) + std::string(10, '\0');
    // The chunk name and size take bytes 12 to 19, so the frame starts at byte 20: three tag
    // bytes, then the start code at bytes 23 to 25.
    return Riff("VP8 " + Little32(static_cast<uint32_t>(frame.size())) + frame);
}

std::string WebpLossless(uint32_t width, uint32_t height)
{
    // Width less one fills bits 0 to 13 and height less one starts at bit 14; for width 16384 the
    // low field is 16383, all 14 bits set, the widest this layout holds.
    const uint32_t bits = (width - 1) | ((height - 1) << 14) | (1u << 28);
    // The signature byte comes first, so in the whole RIFF it sits at byte 20, just after the
    // chunk name and size.
    const std::string data = Bytes({0x2F}) + Little32(bits) + std::string(8, '\0');
    return Riff("VP8L" + Little32(static_cast<uint32_t>(data.size())) + data);
}

std::string WebpExtended(uint32_t width, uint32_t height)
{
    // Both sizes are stored less one in 24 bits; 70000 becomes 69999, past 16 bits, so a reader
    // keeping only two bytes would give a wrong height.
    const std::string data = Bytes({0x10, 0, 0, 0}) + Little24(width - 1) + Little24(height - 1);
    // The VP8X chunk is declared as ten bytes; an ALPH chunk follows so the input does not end
    // right at the header.
    return Riff("VP8X" + Little32(10) + data + "ALPH" + Little32(4) + std::string(4, '\0'));
}

// One input and what reading it must give; every refused case expects width and height of zero.
struct Case
{
    const char* what;
    std::string bytes;
    // What ReadPictureHeader must return for these bytes.
    bool read;
    uint32_t width, height;
    // Expected even on refusal: a PNG past its limit still reports "png", while bytes of no known
    // format report an empty type.
    const char* type;
};

std::vector<Case> Cases()
{
    // Over 3000 data bytes, so the frame in the case using it starts past byte 3000 and is reached
    // only by skipping by the length field.
    const std::string exif = Segment(0xE1, "Exif" + std::string(2, '\0') + std::string(3000, 'e'));
    // Two table segments that sit before the frame in the JPEG cases below.
    const std::string tables = Segment(0xDB, std::string(65, 'q')) + Segment(0xC4, std::string(30, 'h'));
    return {
        {"png", picturebytes::Png(1650, 1600, "x"), true, 1650, 1600, "png"},
        {"png at the format's limit", picturebytes::Png(0x7FFFFFFF, 1, ""), true, 0x7FFFFFFF, 1, "png"},
        {"png past the format's limit", picturebytes::Png(0x80000000u, 1, ""), false, 0, 0, "png"},
        {"png without IHDR first",
         std::string("\x89PNG\r\n\x1A\n\0\0\0\rIDAT", 16) + Big32(10) + Big32(10), false, 0, 0, "png"},
        {"png of zero width", picturebytes::Png(0, 5, ""), false, 0, 0, "png"},
        {"gif89a", Gif(320, 200), true, 320, 200, "gif"},
        {"gif87a", "GIF87a" + Little16(65535) + Little16(1) + std::string(4, '\0'), true, 65535, 1, "gif"},
        {"gif of zero height", Gif(10, 0), false, 0, 0, "gif"},
        {"jfif baseline", picturebytes::Jpeg(1200, 1165, "thumb"), true, 1200, 1165, "jpg"},
        {"exif, tables and a comment before the frame",
         kSoi + exif + tables + Segment(0xFE, "made here") + Frame(0xC0, 3000, 2000), true, 3000, 2000, "jpg"},
        {"progressive", kSoi + Segment(0xE0, "JFIF") + tables + Frame(0xC2, 640, 480), true, 640, 480, "jpg"},
        {"lossless, arithmetic", kSoi + Frame(0xCB, 17, 19), true, 17, 19, "jpg"},
        // DHT, JPG and DAC share the range but are no frame; the size read
        // from one of them would be made up.
        {"DHT, JPG and DAC skipped",
         kSoi + Frame(0xC4, 9, 9) + Frame(0xC8, 9, 9) + Frame(0xCC, 9, 9) + Frame(0xC1, 800, 600), true, 800, 600,
         "jpg"},
        {"fill bytes and markers without a segment",
         kSoi + Bytes({0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xD0}) + Frame(0xC0, 50, 60), true, 50, 60, "jpg"},
        {"many small segments", kSoi + [] {
             // Twenty thousand empty comment segments of four bytes each put the frame 80002 bytes
             // in; the case reads only if the walk goes through all of them.
             std::string s;
             for (int i = 0; i < 20000; ++i)
                 s += Segment(0xFE, "");
             return s;
         }() + Frame(0xC0, 7, 8),
         true, 7, 8, "jpg"},
        {"lines named later (DNL)", kSoi + Frame(0xC0, 100, 0), false, 0, 0, "jpg"},
        {"scan before any frame", kSoi + Segment(0xDA, "scan") + Frame(0xC0, 5, 5), false, 0, 0, "jpg"},
        {"end before any frame", kSoi + Bytes({0xFF, 0xD9}) + Frame(0xC0, 5, 5), false, 0, 0, "jpg"},
        {"a segment running past the bytes", kSoi + Bytes({0xFF, 0xE1, 0xFF, 0xFF}) + Frame(0xC0, 5, 5), false, 0,
         0, "jpg"},
        {"a segment length below two", kSoi + Bytes({0xFF, 0xE0, 0, 1}) + Frame(0xC0, 5, 5), false, 0, 0, "jpg"},
        {"a frame header too short", kSoi + Segment(0xC0, Bytes({8, 0, 5})), false, 0, 0, "jpg"},
        {"no marker where one belongs", kSoi + Segment(0xE0, "JFIF") + "JFIF" + Frame(0xC0, 5, 5), false, 0, 0,
         "jpg"},
        {"a stuffed zero outside a scan", kSoi + Bytes({0xFF, 0x00}) + Frame(0xC0, 5, 5), false, 0, 0, "jpg"},
        {"webp lossy, scale bits left out", WebpLossy(550, 368), true, 550, 368, "webp"},
        {"webp lossy without its start code", [] {
             std::string b = WebpLossy(550, 368);
             // Byte 24 is the second byte of the start code in WebpLossy's layout, so the frame no
             // longer begins as the format requires.
             b[24] = 0x02;
             return b;
         }(),
         false, 0, 0, "webp"},
        {"webp lossless", WebpLossless(16384, 1), true, 16384, 1, "webp"},
        {"webp lossless without its signature", [] {
             std::string b = WebpLossless(20, 20);
             // Byte 20 is the lossless chunk's signature byte; the RIFF and the chunk name stay
             // whole, so only that byte makes the refusal.
             b[20] = 0x2E;
             return b;
         }(),
         false, 0, 0, "webp"},
        {"webp extended, sizes past 16 bits", WebpExtended(20000, 70000), true, 20000, 70000, "webp"},
        {"webp of an unknown chunk", Riff("VP9 " + Little32(20) + std::string(20, '\0')), false, 0, 0, "webp"},
        {"riff of another kind", "RIFF" + Little32(20) + "WAVEfmt " + std::string(20, '\0'), false, 0, 0, ""},
        {"pdf", "%PDF-1.4\n" + std::string(40, 'p'), false, 0, 0, ""},
        {"html error page", "<html><body>Not Found</body></html>", false, 0, 0, ""},
        {"nothing", "", false, 0, 0, ""},
    };
}

// Sizes are checked on refusals too, so a failed read must leave width and height at zero and
// still set the type its case expects.
TEST(PictureHeader, ReadsEachFormatAndRefusesWhatIsNoSize)
{
    for (const Case& c : Cases()) {
        PictureHeader header;
        EXPECT_EQ(ReadPictureHeader(c.bytes, &header), c.read) << c.what;
        EXPECT_EQ(header.width, c.width) << c.what;
        EXPECT_EQ(header.height, c.height) << c.what;
        EXPECT_EQ(header.type, c.type) << c.what;
    }
}

// Cut anywhere, a header gives its own size or none, never another one.
TEST(PictureHeader, BytesCutShortGiveTheSizeOrNone)
{
    // Only inputs that read in full have a size that a cut could give back wrongly.
    for (const Case& c : Cases()) {
        if (!c.read)
            continue;
        // Each cut its own copy, so reading past it shows under a sanitizer;
        // every cut of a small header, a few hundred of a large one.
        const std::size_t step = std::max<std::size_t>(1, c.bytes.size() / 400);
        for (std::size_t n = 0; n < c.bytes.size(); n += step) {
            // n starts at 0, so empty input is tried, and stops short of the full length, which
            // the first test already reads.
            const std::vector<unsigned char> cut(c.bytes.begin(), c.bytes.begin() + static_cast<long>(n));
            PictureHeader header;
            if (ReadPictureHeader(cut.data(), cut.size(), &header)) {
                EXPECT_EQ(header.width, c.width) << c.what << " cut at " << n;
                EXPECT_EQ(header.height, c.height) << c.what << " cut at " << n;
            } else {
                // A refused cut must not leave any width behind, even a partly read one.
                EXPECT_EQ(header.width, 0u) << c.what << " cut at " << n;
            }
        }
    }
    PictureHeader header;
    // A null pointer with a nonzero size must be refused rather than read.
    EXPECT_FALSE(ReadPictureHeader(nullptr, 100, &header));
    // A frame header is enough without what follows it.
    const std::string jpeg = picturebytes::Jpeg(10, 20, "", 0);
    // Ten bytes short still reads and eleven short does not, so the two lines fix exactly how many
    // trailing bytes the reader can do without.
    ASSERT_TRUE(ReadPictureHeader(jpeg.substr(0, jpeg.size() - 10), &header));
    EXPECT_EQ(header.width, 10u);
    EXPECT_FALSE(ReadPictureHeader(jpeg.substr(0, jpeg.size() - 11), &header));
    // Twenty bytes tell a PNG, not yet its size.
    EXPECT_FALSE(ReadPictureHeader(picturebytes::Png(5, 5, "").substr(0, 20), &header));
    // The signature alone is enough to set the type, though the read is refused.
    EXPECT_EQ(header.type, "png");
}

} // namespace
