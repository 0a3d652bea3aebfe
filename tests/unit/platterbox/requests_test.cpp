#include "plugins/platterbox/DownloadAnswer.h"
#include "plugins/platterbox/SiteRequests.h"
#include "plugins/platterbox/SiteText.h"

#include <gtest/gtest.h>

using namespace platterbox;

namespace {

TEST(SearchTerms, LongestWordIsTheTermAndTheRestFilter)
{
    struct Case {
        std::u16string title, term;
        std::vector<std::u16string> filters;
    } cases[] = {
        {u"  halo 2  ", u"HALO", {u"2"}},
        {u"abcd wxyz", u"ABCD", {u"WXYZ"}},      // equal length: the first wins
        {u"of the starfall", u"STARFALL", {u"OF", u"THE"}},
        {u"single", u"SINGLE", {}},
        {u"a   b", u"A", {u"B"}},                // runs of spaces make no words
        {u"\tneon\t harbor\n", u"HARBOR", {u"NEON"}},
        {u"caf\u00e9 x", u"CAF\u00c9", {u"X"}},
    };
    for (const Case& c : cases) {
        SearchTerms terms;
        ASSERT_TRUE(ChooseSearchTerms(c.title, &terms));
        EXPECT_EQ(terms.term, c.term);
        EXPECT_EQ(terms.filters, c.filters);
    }
    SearchTerms terms;
    EXPECT_FALSE(ChooseSearchTerms(u"   ", &terms));
    EXPECT_FALSE(ChooseSearchTerms(u" \t\r\n ", &terms));
}

TEST(SearchTerms, GroupsOfCategories)
{
    EXPECT_EQ(GroupName(2048), u"xbox");
    EXPECT_EQ(GroupName(32), u"gba");
    EXPECT_EQ(GroupName(2), u"cdi");
    EXPECT_EQ(GroupName(1), u"");      // Audio
    EXPECT_EQ(GroupName(2048 | 256), u"");
    EXPECT_EQ(GroupName(0), u"");
    EXPECT_EQ(GroupName(4096), u"");
}

TEST(AddressEncoding, KeepsMarksAndEscapesTheRest)
{
    struct Case {
        std::u16string text, encoded;
    } cases[] = {
        {u"AC/DC", u"AC/DC"},
        {u"R&B", u"R&B"},
        {u"a b", u"a%20b"},
        {u"-_.!~*()';/?:@&=+$,", u"-_.!~*()';/?:@&=+$,"},
        {u"50%", u"50%25"},
        {u"#<>\"", u"%23%3C%3E%22"},
        {u"\u00e9", u"%E9"},              // ISO-8859-1 byte
        {u"\u263a", u"%E2%98%BA"},        // beyond it: UTF-8 bytes
        {u"\U0001F600", u"%F0%9F%98%80"},
        {u"\x7f\x01", u"%7F%01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeForAddress(c.text), c.encoded);
}

TEST(AddressEncoding, SearchAddress)
{
    EXPECT_EQ(SearchAddress(u"http://site.example/", u"xbox", u"AC/DC"),
              u"http://site.example/search.php?group=xbox&terms=AC/DC&boolean=AND&Button=Search");
}

TEST(DownloadFormTest, BodyAndReferer)
{
    const std::u16string base = u"http://site.example/";
    struct Case {
        uint32_t part;
        std::u16string name, group, body, referer;
    } cases[] = {
        {1, u"Halo 2", u"xbox",
         u"titlelist=1&part=front&cname=Halo+2&type=xbox&letter=h&searchfor=&submit=Download+Cover",
         u"Referer: http://site.example/xbox_h.php"},
        {4, u"7 Seas", u"psx2",
         u"titlelist=4&part=cd&cname=7+Seas&type=psx2&letter=0&searchfor=&submit=Download+Cover",
         u"Referer: http://site.example/psx2_0.php"},
        {8, u"Quest", u"pc",
         u"titlelist=8&part=cd2&cname=Quest&type=pc&letter=q&searchfor=&submit=Download+Cover",
         u"Referer: http://site.example/pc_q.php"},
        // Characters that would split the field or read as a space are escaped.
        {128, u"C++ & =", u"pc",
         u"titlelist=128&part=inlay&cname=C%2B%2B+%26+%3D&type=pc&letter=c&searchfor=&submit=Download+Cover",
         u"Referer: http://site.example/pc_c.php"},
        {2, u"\u00c9t\u00e9 50%", u"dvd",
         u"titlelist=2&part=back&cname=%C9t%E9+50%25&type=dvd&letter=0&searchfor=&submit=Download+Cover",
         u"Referer: http://site.example/dvd_0.php"},
    };
    for (const Case& c : cases) {
        DownloadForm form = MakeDownloadForm(base, c.part, c.name, c.group);
        EXPECT_EQ(form.body, c.body);
        EXPECT_EQ(form.referer, c.referer);
    }
}

DownloadAnswer Answer(const std::u16string& text, bool* ok)
{
    DownloadAnswer a;
    *ok = ReadDownloadAnswer(text.data(), text.size(), &a);
    return a;
}

TEST(DownloadAnswerTest, SizeAndAddress)
{
    bool ok;
    DownloadAnswer a = Answer(u"<td>Halo [front]</td><td>[96.5 KB]</td><a href=\"http://h.example/c/f.jpg\">", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(a.expectedSize, 96500);
    EXPECT_EQ(a.address, u"http://h.example/c/f.jpg");

    a = Answer(u"[512 Bytes] http://h/x.jpg\"", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(a.expectedSize, 512);
    EXPECT_EQ(a.address, u"http://h/x.jpg");

    // " KB]" is looked for first, wherever it is.
    a = Answer(u"[3 Bytes] [2 KB] http://h/y\"", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(a.expectedSize, 2000);

    // An address before the size marker is not the file's.
    a = Answer(u"http://h/early\" [1 KB] http://h/late\"", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(a.address, u"http://h/late");
}

TEST(DownloadAnswerTest, IncompleteAnswersFail)
{
    for (const std::u16string& text : {
             std::u16string(u""),
             std::u16string(u"Sorry, this cover is not in our collection."),
             std::u16string(u"96 KB] http://h/x\""),        // no "[" before the marker
             std::u16string(u"[96 KB] no address"),
             std::u16string(u"[96 KB] http://h/x.jpg"),       // no closing quote
             std::u16string(u"[96 KB]"),
         }) {
        bool ok;
        Answer(text, &ok);
        EXPECT_FALSE(ok) << std::string(text.begin(), text.end());
    }
}

TEST(NumberReader, ReadsTheSiteSizes)
{
    struct Case {
        std::u16string text;
        double value;
    } cases[] = {
        {u"96.5", 96.5}, {u"512", 512}, {u" \t\r\n12", 12}, {u"-3.25", -3.25}, {u"", 0},
        {u"abc", 0},     {u"7x", 7},    {u"1.2.3", 1.2},    {u".5", 0.5},      {u"- 4", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ReadNumber(c.text.data(), c.text.size()), c.value) << std::string(c.text.begin(), c.text.end());
}

} // namespace
