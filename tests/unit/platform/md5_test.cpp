#include "platform/Md5.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>

namespace {

TEST(Md5, KnownDigestsOfTextAndFiles)
{
    EXPECT_EQ(Md5OfText(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5OfText("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5OfText(wxString::FromUTF8("\xC3\xA4")), "8419b71c87a225a2c70b50486fbee545"); // UTF-8 bytes

    TempDir dir;
    // Longer than one 2048-byte chunk, not a multiple of it.
    std::string data;
    for (int i = 0; i < 5000; ++i)
        data += static_cast<char>('a' + i % 26);
    {
        wxFFile f(dir.File("f"), "wb");
        f.Write(data.data(), data.size());
    }
    EXPECT_EQ(Md5OfFile(dir.File("f")), Md5OfText(wxString::FromUTF8(data.data(), data.size())));
    EXPECT_EQ(Md5OfFile(dir.File("f"), 1), Md5OfText(wxString::FromUTF8(data.data() + 1, data.size() - 1)));
    EXPECT_EQ(Md5OfFile(dir.File("missing")), "");
    EXPECT_EQ(Md5OfFile(dir.Path()), ""); // a folder is not a file
}

} // namespace
