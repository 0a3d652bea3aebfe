#include "platform/FileVersion.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>

#include <vector>

namespace {

std::vector<unsigned char> ReadAll(const char* path)
{
    wxFFile f(path, "rb");
    std::vector<unsigned char> data(static_cast<size_t>(f.Length()));
    f.Read(data.data(), data.size());
    return data;
}

TEST(FileVersion, ReadsTheSectionTheBuildWrote)
{
    EXPECT_EQ(ReadFileVersionText(FV_SEARCHER), "2.3.4");
    EXPECT_EQ(ReadFileVersionText(FV_UPDATER), "1.2.0");
    EXPECT_EQ(ReadFileVersionText(FV_NONE), "");
    EXPECT_EQ(ReadFileVersionText(PLUGIN_NONE), ""); // ELF, but no such section
    TempDir dir;
    WriteTextFile(dir.File("script"), "#!/bin/sh\n");
    EXPECT_EQ(ReadFileVersionText(dir.File("script")), "");
    EXPECT_EQ(ReadFileVersionText(dir.File("missing")), "");
    EXPECT_EQ(ReadFileVersionText(dir.Path()), "");
}

TEST(FileVersion, DamagedImagesReadAsNoVersion)
{
    std::vector<unsigned char> image = ReadAll(FV_SEARCHER);
    ASSERT_EQ(ReadFileVersionFromBytes(image.data(), image.size()), "2.3.4");

    // Cut anywhere before the section headers (they sit at the end): no version, no read past the end.
    for (size_t cut : {size_t(0), size_t(4), size_t(16), size_t(63), image.size() / 2, image.size() - 1}) {
        std::vector<unsigned char> part(image.begin(), image.begin() + cut);
        EXPECT_EQ(ReadFileVersionFromBytes(part.data(), part.size()), "") << cut;
    }

    // Section header offset, entry size and count pointing past the file.
    struct Patch {
        size_t at;
        std::vector<unsigned char> bytes;
    } patches[] = {
        {0x28, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}}, // e_shoff
        {0x3A, {0xff, 0xff}},                                     // e_shentsize
        {0x3C, {0xff, 0xff}},                                     // e_shnum
        {0x3E, {0xfe, 0xff}},                                     // e_shstrndx
        {0x04, {0x03}},                                           // class
        {0x05, {0x02}},                                           // byte order
    };
    for (const Patch& p : patches) {
        std::vector<unsigned char> bad = image;
        std::copy(p.bytes.begin(), p.bytes.end(), bad.begin() + p.at);
        EXPECT_EQ(ReadFileVersionFromBytes(bad.data(), bad.size()), "") << p.at;
    }
}

} // namespace
