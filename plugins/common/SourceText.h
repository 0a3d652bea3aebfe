#pragma once
// Text helpers of the source plug-ins: the host's fetch hands a body back as
// one 16-bit unit per byte, names cross the boundary as UTF-16, and the
// services speak UTF-8 in addresses and answers.

#include <cstddef>
#include <string>

namespace sources {

// The bytes of a fetched text (one unit per byte). False when a unit is not a
// byte, which no fetched body holds.
bool BytesFromFetch(const char16_t* text, std::string* bytes);
// One unit per byte, for addresses and header values handed to the fetch.
std::u16string FetchTextFromBytes(const std::string& bytes);

// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);
// Appends the code point cp as UTF-8.
void AppendUtf8(std::string* out, char32_t cp);
// UTF-16 (NUL-terminated, may be null) to UTF-8; lone surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* text);

// Blanks (space, tab, line breaks) removed at both ends.
std::string Trim(const std::string& s);

// Percent-encodes every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~).
std::string UrlEncode(const std::string& s);
// A backslash before each character Lucene's query syntax gives a meaning:
// + - & | ! ( ) { } [ ] ^ " ~ * ? : \ /
std::string LuceneEscape(const std::string& s);

// A service's base address: the environment variable's value when set and
// not empty, else the built-in one; with a trailing slash when slash is true.
std::string ServiceAddress(const char* variable, const char* builtIn, bool slash);

// "User-Agent: SleeveFind/<version> ( <contact> )", sent with every request:
// the contact is SLEEVEFIND_CONTACT from the environment when set, else the
// one chosen at build time. Control characters are left out of it, so the
// header stays one line.
std::string UserAgentHeader();

// text with every malformed UTF-8 sequence replaced by U+FFFD (as UTF-8);
// valid text comes back unchanged.
std::string ValidUtf8(const std::string& text);

} // namespace sources
