#include "plugin_host/Categories.h"
#include "plugin_host/Utf16.h"
#include "plugin_host/plugin_api.h"

#include "tests/support/WxPrint.h"

#include <gtest/gtest.h>
#include <wx/translation.h>

namespace {

TEST(Categories, NamesOfSingleBitsOnly)
{
    const char* names[] = {"Audio", "CDi", "DreamCast", "DVD", "GameCube", "GameBoy",
                           "PC", "PSX", "PSX2", "VCD", "VHS", "XBox"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(CategoryName(1u << i), names[i]);
        EXPECT_EQ(CategoryFromName(names[i]), 1u << i);
    }
    for (uint32_t bad : {0u, 3u, 4096u, 6u, 0x80000000u, 4094u})
        EXPECT_EQ(CategoryName(bad), "") << bad;
}

TEST(Categories, PartNamesInLabelOrder)
{
    const char* names[] = {"Front", "Back", "CD1", "CD2", "CD3", "CD4", "Inside", "Inlay"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(PartName(1u << i), names[i]);
    EXPECT_EQ(PartName(SF_PART_INSIDE), "Inside");
    EXPECT_EQ(PartName(SF_PART_INLAY), "Inlay");
    for (uint32_t bad : {0u, 3u, 256u, 0xFFFFFFFFu})
        EXPECT_EQ(PartName(bad), "") << bad;
}

TEST(Categories, FromNameIgnoresCaseAndTrailingSpaceOnly)
{
    struct Case {
        const char* text;
        uint32_t bit;
    } cases[] = {
        {"xbox", 2048}, {"XBOX  ", 2048}, {"  XBox", 0},  {"", 0},
        {"XBox\t", 2048}, {"psx", 128}, {"PSX 2", 0}, {"Audio", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CategoryFromName(c.text), c.bit) << '"' << c.text << '"';
}

// A catalogue that renames "PSX2" and "Inlay" shows the names are looked up.
class TranslatedCategories : public testing::Test
{
protected:
    void SetUp() override
    {
        auto* t = new wxTranslations;
        wxTranslations::Set(t);
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(TEST_CATALOG_DIR);
        t->SetLanguage("xx");
        ASSERT_TRUE(t->AddCatalog("categories_test"));
    }
    void TearDown() override { wxTranslations::Set(nullptr); }
};

TEST_F(TranslatedCategories, NamesGoThroughTheCatalogue)
{
    EXPECT_EQ(CategoryName(256), "Speelstation Twee");
    EXPECT_EQ(CategoryFromName("speelstation twee"), 256u);
    EXPECT_EQ(CategoryFromName("PSX2"), 0u);
    EXPECT_EQ(CategoryFromName("XBox"), 2048u); // untranslated names stay as they are
    EXPECT_EQ(PartName(128), "Binnenblad");
}

TEST(Utf16, RoundTripsAllPlanes)
{
    wxString text = wxString::FromUTF8("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xBF");
    std::u16string u = ToUtf16(text);
    EXPECT_EQ(u.size(), 9u); // the disc is a surrogate pair
    EXPECT_EQ(FromUtf16(u.c_str()), text);
    EXPECT_EQ(FromUtf16(nullptr), "");
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(FromUtf16(lone), wxString::FromUTF8("a\xEF\xBF\xBD" "b"));
}

} // namespace
