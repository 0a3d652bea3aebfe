// Escaping, addresses and text conversions of the source plug-ins.

#include "plugins/common/Addresses.h"
#include "plugins/common/SourceText.h"
#include "plugins/musicbrainz/MusicBrainzAnswers.h"
#include "plugins/wikipedia/WikipediaAnswers.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace sources;

namespace {

TEST(SourceText, LuceneEscapingBeforeUrlEncoding)
{
    const struct {
        std::string typed, escaped, inAddress;
    } cases[] = {
        {"quorvex dawn", "quorvex dawn", "quorvex%20dawn"},
        {"AC/DC", "AC\\/DC", "AC%5C%2FDC"},
        {"a+b-c", "a\\+b\\-c", "a%5C%2Bb%5C-c"},
        {"rock && roll || jazz!", "rock \\&\\& roll \\|\\| jazz\\!", "rock%20%5C%26%5C%26%20roll%20%5C%7C%5C%7C%20jazz%5C%21"},
        {"(x){y}[z]^\"q\"~*?:\\", "\\(x\\)\\{y\\}\\[z\\]\\^\\\"q\\\"\\~\\*\\?\\:\\\\", ""},
        {"Zürich", "Zürich", "Z%C3%BCrich"},
        {"artist:Foo", "artist\\:Foo", "artist%5C%3AFoo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LuceneEscape(c.typed), c.escaped) << c.typed;
        if (!c.inAddress.empty()) {
            EXPECT_EQ(UrlEncode(LuceneEscape(c.typed)), c.inAddress) << c.typed;
        }
    }
    EXPECT_EQ(UrlEncode("-._~AZaz09 &=?/#%"), "-._~AZaz09%20%26%3D%3F%2F%23%25");
}

TEST(SourceText, Utf8AndUtf16)
{
    const struct {
        std::string utf8;
        std::u16string utf16;
    } decoded[] = {
        {"The Zandrils \xE2\x80\x93 Quorvex", u"The Zandrils \u2013 Quorvex"},
        {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
        {"a\xC3", u"a\uFFFD"},                 // cut off
        {"\xC3" "b", u"\uFFFDb"},              // broken sequence, next byte kept
        {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong form
        {"\xED\xA0\x80x", u"\uFFFDx"},          // encoded surrogate
        {"\xFF", u"\uFFFD"},
    };
    for (const auto& c : decoded)
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(u"Z\u00fcrich \U0001F3B5"), "Z\xC3\xBCrich \xF0\x9F\x8E\xB5");
    EXPECT_EQ(Utf16ToUtf8(u"lone \xD800!"), "lone \xEF\xBF\xBD!");
    EXPECT_EQ(Utf16ToUtf8(nullptr), "");

    // A fetched body: one unit per byte, back to the bytes.
    std::string bytes;
    const std::u16string body = FetchTextFromBytes("{\"t\":\"Z\xC3\xBCrich\"}");
    ASSERT_TRUE(BytesFromFetch(body.c_str(), &bytes));
    EXPECT_EQ(bytes, "{\"t\":\"Z\xC3\xBCrich\"}");
    EXPECT_FALSE(BytesFromFetch(u"caf\u00e9 \u2013", &bytes));
}

TEST(SourceAddresses, ResolvesLocationAgainstTheAddressThatGaveIt)
{
    const std::string base = "https://archive.example/release/abc/123.jpg?x=1";
    const struct {
        std::string reference, resolved;
    } cases[] = {
        {"http://store.example/items/1.jpg", "http://store.example/items/1.jpg"},
        {"//mirror.example/a.jpg", "https://mirror.example/a.jpg"},
        {"/download/1.jpg", "https://archive.example/download/1.jpg"},
        {"456.jpg", "https://archive.example/release/abc/456.jpg"},
        {"../def/7.jpg", "https://archive.example/release/def/7.jpg"},
        {"./../../../../up.jpg", "https://archive.example/up.jpg"},
        {"?size=500", "https://archive.example/release/abc/123.jpg?size=500"},
        {"", "https://archive.example/release/abc/123.jpg?x=1"},
        {"other.jpg#frag", "https://archive.example/release/abc/other.jpg"},
        {"HTTPS://Upper.example/a/./b/../c", "https://Upper.example/a/c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveReference(base, c.reference), c.resolved) << c.reference;
    EXPECT_EQ(ResolveReference("http://h.example", "x.jpg"), "http://h.example/x.jpg");

    EXPECT_TRUE(IsWebAddress("http://127.0.0.1:8080/a"));
    EXPECT_TRUE(IsWebAddress("HTTPS://h.example"));
    for (const char* no : {"ftp://h.example/a", "file:///etc/passwd", "javascript:alert(1)", "/relative", "http://",
                           "", "h.example/a"})
        EXPECT_FALSE(IsWebAddress(no)) << no;
}

TEST(SourceRequests, ExactServiceAddresses)
{
    EXPECT_EQ(musicbrainz::SearchAddress("https://musicbrainz.org/ws/2/", "AC/DC: Live"),
              "https://musicbrainz.org/ws/2/release/?query=AC%5C%2FDC%5C%3A%20Live&fmt=json&limit=25");
    EXPECT_EQ(musicbrainz::ListingAddress("https://coverartarchive.org/", "4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01"),
              "https://coverartarchive.org/release/4a8b3b0e-1c1f-4d5e-9a3e-2f4d6c8b1a01");
    EXPECT_EQ(wikipedia::QueryAddress("https://en.wikipedia.org/w/api.php", "starfall", SF_CATEGORY_PSX2),
              "https://en.wikipedia.org/w/api.php?action=query&format=json&formatversion=2&generator=search"
              "&gsrsearch=starfall%20%22PlayStation%202%22%20hastemplate%3A%22Infobox%20video%20game%22"
              "&gsrnamespace=0&gsrlimit=20&prop=pageimages&piprop=original%7Cthumbnail&pithumbsize=500"
              "&pilicense=any&pilimit=20");
    EXPECT_EQ(wikipedia::QueryAddress("https://en.wikipedia.org/w/api.php", "starfall", 0), "");
    EXPECT_EQ(wikipedia::QueryAddress("https://en.wikipedia.org/w/api.php", "starfall", 3), "");
    // The platform's other names, and none past them.
    EXPECT_NE(wikipedia::QueryAddress("https://en.wikipedia.org/w/api.php", "starfall", SF_CATEGORY_PSX2, 1)
                  .find("gsrsearch=starfall%20PS2%20hastemplate"),
              std::string::npos);
    EXPECT_EQ(wikipedia::QueryAddress("https://en.wikipedia.org/w/api.php", "starfall", SF_CATEGORY_PSX2, 2), "");
    EXPECT_EQ(wikipedia::QueryAddress("https://en.wikipedia.org/w/api.php", "starfall", SF_CATEGORY_DVD, 1), "");
}

// The user's words never change what the search syntax does around them.
TEST(SourceText, WikipediaSearchWordsAreEscaped)
{
    const struct {
        std::string typed, escaped;
    } cases[] = {
        {"Say \"Yes\"", "Say \\\"Yes\\\""},           // a quote cannot open a phrase
        {"\"unbalanced", "\\\"unbalanced"},
        {"-dog !cat", "\\-dog \\!cat"},                 // no negation
        {"NOT this AND that OR", "not this and that or"},   // no operators
        {"NOTE Orbit ANDROID", "NOTE Orbit ANDROID"},
        {"a&&b || c", "a\\&\\&b \\|\\| c"},
        {"intitle:x hastemplate:y", "intitle\\:x hastemplate\\:y"},   // no keywords
        {"(half*) life? ~2 +1", "\\(half\\*\\) life\\? \\~2 \\+1"},
        {"back\\slash", "back\\\\slash"},
        {"Spider-Man  D\xC3\xA4mmerung", "Spider\\-Man  D\xC3\xA4mmerung"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wikipedia::EscapeSearchWords(c.typed), c.escaped) << c.typed;

    // The infobox filter after a stray quote still stands on its own.
    const std::string address = wikipedia::QueryAddress("http://w.example/api.php", "Say \"Yes", SF_CATEGORY_AUDIO);
    EXPECT_NE(address.find("gsrsearch=Say%20%5C%22Yes%20hastemplate%3A%22Infobox%20album%22&"), std::string::npos)
        << address;
}

TEST(SourceText, UserAgentNamesTheProgramAndAContact)
{
    {
        ScopedEnv none("SLEEVEFIND_CONTACT");
        EXPECT_EQ(UserAgentHeader(), "User-Agent: " EXPECTED_USER_AGENT);
    }
    const struct {
        const char* set;
        std::string contact;
    } cases[] = {
        {"covers@example.org", "covers@example.org"},
        {" https://example.org/sleevefind ", "https://example.org/sleevefind"},
        // One header line, whatever the variable holds.
        {"me@example.org\r\nX-Injected: 1", "me@example.orgX-Injected: 1"},
    };
    for (const auto& c : cases) {
        ScopedEnv contact("SLEEVEFIND_CONTACT", c.set);
        EXPECT_EQ(UserAgentHeader(), "User-Agent: SleeveFind/" SLEEVEFIND_TEST_VERSION " ( " + c.contact + " )")
            << c.set;
    }
}

TEST(SourceText, MalformedUtf8ReplacedCharacterByCharacter)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain \xC3\xA4 \xF0\x9F\x8E\xB5", "plain \xC3\xA4 \xF0\x9F\x8E\xB5"},
        {"Caf\xE9 Noir", "Caf\xEF\xBF\xBD Noir"},              // Latin-1, not UTF-8
        {"a\xFF\xFE" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
        {"cut \xE2\x80", "cut \xEF\xBF\xBD"},                  // one for the broken sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},   // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},   // past U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidUtf8(c.in), c.out) << c.in;
}

} // namespace
