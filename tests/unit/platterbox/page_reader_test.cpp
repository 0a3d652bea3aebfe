#include "plugins/platterbox/ResultPage.h"
#include "tests/unit/platterbox/PageBuilder.h"

#include <gtest/gtest.h>

using namespace platterbox;
using namespace pagetest;

namespace {

std::vector<SiteHit> Read(const std::string& page, const std::vector<std::u16string>& filters = {},
                          uint32_t category = 2048)
{
    std::u16string text = Wide(page);
    std::vector<SiteHit> hits;
    ReadResultPage(text.data(), text.size(), category, filters, &hits);
    return hits;
}

std::vector<std::u16string> Names(const std::vector<SiteHit>& hits)
{
    std::vector<std::u16string> names;
    for (const SiteHit& h : hits)
        names.push_back(h.name);
    return names;
}

TEST(PageReader, ReadsRowsInPageOrderWithNamesPartsAndCategory)
{
    auto hits = Read(Page({Row("Halo", "[front] [back]"), Row("Halo 2", "[cd]")}), {}, 256);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].name, u"Halo");
    EXPECT_EQ(hits[0].parts, 3u);
    EXPECT_EQ(hits[0].category, 256u);
    EXPECT_EQ(hits[1].name, u"Halo 2");
    EXPECT_EQ(hits[1].parts, 4u);
}

TEST(PageReader, HeaderMarkerIsFoundInAnyCaseAndRowsKeepTheirCase)
{
    std::string lowerHeader = HeaderRow();
    for (char& c : lowerHeader)
        c = static_cast<char>(tolower(c));
    auto hits = Read(Page({Row("MiXeD Case", "[front]")}, lowerHeader));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, u"MiXeD Case");
}

TEST(PageReader, MarkupIsCleanedFromTitles)
{
    auto hits = Read(Page({
        Row("<b>Bold&nbsp;Title</b>", "[front]"),
        Row("<B><font size=2 color=#363636>Grey&NBSP;One</FONT></B>", "[front]"),
        Row("<FONT color=blue>Blue</font>", "[front]"),
        Row("<i>Other</i> &amp; tags", "[front]"),
        // A removal can join text into a marker that a later removal takes.
        Row("<<b>b>Nested</b>", "[front]"),
    }));
    EXPECT_EQ(Names(hits), (std::vector<std::u16string>{u"Bold Title", u"Grey One", u"Blue",
                                                         u"<i>Other</i> &amp; tags", u"Nested"}));
}

TEST(PageReader, PartsCell)
{
    struct Case {
        const char* cell;
        uint32_t parts;
    } cases[] = {
        {"[front] [back] [inlay]", 131},
        {"[FRONT][Back]", 3},
        {"[cd]", 4},
        {"[cd2]", 8},
        {"[cd3][cd4][inside]", 16 + 32 + 64},
        {"[front ]", 1},          // a space after the name counts
        {"[ front]", 0},          // one before it does not
        {"[poster] [front]", 1},  // unknown names add nothing
        {"", 0},
        {"[front", 0},            // an open bracket without its end
    };
    for (const Case& c : cases) {
        auto hits = Read(Page({Row("T", c.cell)}));
        ASSERT_EQ(hits.size(), 1u) << c.cell;
        EXPECT_EQ(hits[0].parts, c.parts) << c.cell;
    }
}

TEST(PageReader, BracketsOfTheNextRowDoNotCount)
{
    // The parts cell ends at its own "</td>": a row without parts must not
    // borrow the next row's.
    auto hits = Read(Page({Row("A", ""), Row("B", "[front]")}));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].parts, 0u);
    EXPECT_EQ(hits[1].parts, 1u);
}

TEST(PageReader, FilterWordsSkipRowsAndLaterRowsAreStillRead)
{
    auto hits = Read(Page({Row("Halo 2", "[front]"), Row("Halo Wars", "[front]"), Row("halo 2 extra", "[back]")}),
                     {u"2"});
    EXPECT_EQ(Names(hits), (std::vector<std::u16string>{u"Halo 2", u"halo 2 extra"}));

    // Every filter word must occur, compared in upper case; empty ones are ignored.
    hits = Read(Page({Row("Best of 2004", "[front]"), Row("Best of 2005", "[front]")}), {u"OF", u"", u"2004"});
    EXPECT_EQ(Names(hits), (std::vector<std::u16string>{u"Best of 2004"}));
}

TEST(PageReader, LastRowWithoutItsClosingCellsIsDropped)
{
    std::string broken = "<TR><TD><a href=\"x.php\">Broken</a>[front]";
    auto hits = Read(Page({Row("Kept", "[front]"), broken}));
    EXPECT_EQ(Names(hits), (std::vector<std::u16string>{u"Kept"}));

    // One closing cell is not enough either.
    hits = Read(Page({Row("Kept", "[front]"), "<TR><TD><a href=\"x.php\">Half</a></td>[front]"}));
    EXPECT_EQ(Names(hits), (std::vector<std::u16string>{u"Kept"}));
}

TEST(PageReader, PagesWithoutRowsOrTableGiveNoHits)
{
    EXPECT_TRUE(Read(Page({})).empty());
    EXPECT_TRUE(Read("<html>No results</html>").empty());
    EXPECT_TRUE(Read("").empty());
    // A header without the end of the table.
    EXPECT_TRUE(Read(std::string(HeaderRow()) + Row("T", "[front]")).empty());
    // "</TABLE>" must lie after the header row, not inside or before it.
    EXPECT_TRUE(Read("</TABLE>" + std::string(HeaderRow()) + Row("T", "[front]")).empty());
    // Right after the header: nothing between, the body is empty.
    EXPECT_TRUE(Read(std::string(HeaderRow()) + "</TABLE>").empty());
    EXPECT_TRUE(Read(std::string(HeaderRow()) + "x</TABLE>").empty());
}

TEST(PageReader, RowMarkersAreCaseSensitive)
{
    // Upper-case link ends and cells are not the site's row markup.
    std::string upperRow = "<TR><TD><A HREF=\"x.PHP\">Upper</A></TD><TD>[front]</TD></TR>";
    EXPECT_TRUE(Read(Page({upperRow})).empty());
}

TEST(PageReader, CharactersBeyondLatin1PassThroughTitles)
{
    std::u16string page = Wide(Page({Row("@", "[front]")}));
    page[page.find(u'@')] = u'\x263A';
    std::vector<SiteHit> hits;
    ReadResultPage(page.data(), page.size(), 4, {u"\x263A"}, &hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, u"\x263A");
}

TEST(PageReader, PartNames)
{
    EXPECT_EQ(std::u16string(SitePartName(4)), u"cd");
    EXPECT_EQ(std::u16string(SitePartName(8)), u"cd2");
    EXPECT_EQ(std::u16string(SitePartName(128)), u"inlay");
    EXPECT_EQ(std::u16string(SitePartName(3)), u"");
    EXPECT_EQ(std::u16string(SitePartName(256)), u"");
}

} // namespace
