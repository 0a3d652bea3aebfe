/*
 * Tests reading one field from the header of a compiled catalog, which is the translation of the
 * empty message id. MakeCatalog builds a minimal image by hand in either byte order, and Read
 * hands it to ReadCatalogHeaderFieldFromBytes. ReadCatalogHeaderField, which reads from a file, is
 * checked last. Damaged or cut catalogs, and fields that are missing or unterminated, all give an
 * empty string.
 */
#include "settings/CatalogHeader.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A .mo image with one message: the empty identifier and `header` as its
// translation, written in little- or big-endian order.
std::vector<unsigned char> MakeCatalog(const std::string& header, bool bigEndian)
{
    std::vector<unsigned char> out;
    // Appends v as four bytes, most significant first for big-endian and least significant first
    // otherwise.
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            out.push_back(static_cast<unsigned char>(v >> shift));
        }
    };
    // Seven header words end at 28. The id table's one entry (length, offset) sits at 28 and the
    // translation table's at 36, 8 bytes each. Byte 44 is the empty id's zero, and the header text
    // starts at 45.
    const uint32_t idTable = 28, strTable = 36, idText = 44;
    const uint32_t strText = idText + 1;
    // The first word is the magic the reader checks; flipping its low bit is the 'bad magic' case
    // below.
    put(0x950412de);
    put(0);        // revision
    put(1);        // messages
    put(idTable);
    put(strTable);
    put(0);        // hash size
    put(0);        // hash offset
    put(0); put(idText);
    // The length leaves out the closing zero, so it marks where the reader stops.
    put(static_cast<uint32_t>(header.size())); put(strText);
    out.push_back(0);
    out.insert(out.end(), header.begin(), header.end());
    out.push_back(0);
    return out;
}

wxString Read(const std::vector<unsigned char>& bytes, const wxString& field = "Last-Translator: ")
{
    return ReadCatalogHeaderFieldFromBytes(bytes.data(), bytes.size(), field);
}

const std::string kHeader =
    "Project-Id-Version: 2.3.4\n"
    "Last-Translator: Anna de Vries <anna@example.org>\n"
    "Content-Type: text/plain; charset=UTF-8\n";

} // namespace

TEST(CatalogHeader, ReadsFieldsInBothByteOrders)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const auto mo = MakeCatalog(kHeader, bigEndian);
        EXPECT_EQ(Read(mo), "Anna de Vries <anna@example.org>");
        EXPECT_EQ(Read(mo, "Project-Id-Version: "), "2.3.4");
        EXPECT_EQ(Read(mo, "Language-Team: "), "");
    }
}

TEST(CatalogHeader, FieldWithoutLineFeedIsEmpty)
{
    EXPECT_EQ(Read(MakeCatalog("Project-Id-Version: 2.3.4\nLast-Translator: Anna", false)), "");
    // The header's own length bounds the search, not the bytes after it.
    auto mo = MakeCatalog("Last-Translator: Anna", false);
    // Puts a line feed in place of the closing zero. Because it lies past the stated length, it
    // doesn't end the field.
    mo.back() = '\n';
    EXPECT_EQ(Read(mo), "");
}

TEST(CatalogHeader, DecodesUtf8Names)
{
    const auto mo = MakeCatalog("Last-Translator: J\xc3\xbcrgen M\xc3\xbcller\n", false);
    EXPECT_EQ(Read(mo), wxString::FromUTF8("J\xc3\xbcrgen M\xc3\xbcller"));
    // Bytes that are not UTF-8 keep one character per byte.
    EXPECT_EQ(Read(MakeCatalog("Last-Translator: J\xfcrgen\n", false)), wxString(L"J\u00fcrgen"));
}

TEST(CatalogHeader, RejectsDamagedCatalogs)
{
    const auto good = MakeCatalog(kHeader, false);
    struct Case { const char* what; std::vector<unsigned char> bytes; };
    std::vector<Case> cases;
    cases.push_back({"28 bytes", std::vector<unsigned char>(good.begin(), good.begin() + 28)});
    cases.push_back({"empty", {}});
    auto badMagic = good; badMagic[0] ^= 1;
    cases.push_back({"bad magic", badMagic});
    // In the little-endian image, bytes 12 to 15 hold the id table offset, 28 to 31 the first id's
    // length, 36 to 39 the translation length and 40 to 43 its offset.
    auto idTableOut = good; idTableOut[12] = 0xf0; idTableOut[13] = 0xff;
    cases.push_back({"msgid table outside", idTableOut});
    auto nonEmptyId = good; nonEmptyId[28] = 1;  // entry 0 length 1
    cases.push_back({"first msgid not empty", nonEmptyId});
    auto strLenHuge = good; strLenHuge[36] = 0xff; strLenHuge[37] = 0xff; strLenHuge[38] = 0xff; strLenHuge[39] = 0xff;
    cases.push_back({"translation length past the end", strLenHuge});
    // 0xfffffffc plus the header length passes 2^32, and the read must still be refused.
    auto strOffHuge = good; strOffHuge[40] = 0xfc; strOffHuge[41] = 0xff; strOffHuge[42] = 0xff; strOffHuge[43] = 0xff;
    cases.push_back({"translation offset wraps", strOffHuge});
    // 50 bytes keep both tables but end inside the header text, well before its stated length.
    auto truncated = good; truncated.resize(50);
    cases.push_back({"truncated header", truncated});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.bytes), "");
    }
}

TEST(CatalogHeader, ReadsFromFile)
{
    TempDir dir;
    const auto mo = MakeCatalog(kHeader, true);
    {
        wxFFile f(dir.File("SleeveFind.mo"), "wb");
        ASSERT_TRUE(f.IsOpened());
        ASSERT_EQ(f.Write(mo.data(), mo.size()), mo.size());
    }
    EXPECT_EQ(ReadCatalogHeaderField(dir.File("SleeveFind.mo"), "Project-Id-Version: "), "2.3.4");
    EXPECT_EQ(ReadCatalogHeaderField(dir.File("missing.mo"), "Project-Id-Version: "), "");
    // A folder in place of a file also gives empty.
    EXPECT_EQ(ReadCatalogHeaderField(dir.Path(), "Project-Id-Version: "), "");
}
