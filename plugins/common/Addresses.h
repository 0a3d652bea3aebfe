#pragma once
// Addresses met while following a service's redirects.

#include <string>

namespace sources {

// True for an absolute http:// or https:// address with a host.
bool IsWebAddress(const std::string& address);

// The address a reference (a Location value) points to, seen from base:
// absolute references stand as they are, others are resolved the way a
// browser does (scheme-relative, absolute path, query, relative path with
// "." and ".." segments). The fragment is dropped.
std::string ResolveReference(const std::string& base, const std::string& reference);

// The extension of the address's last path segment, lower case and without
// the dot ("jpg", "png", "svg"); the query and fragment do not count. Empty
// when the segment has none.
std::string AddressExtension(const std::string& address);
// True when the extension names a picture the program saves and shows (JPEG,
// PNG, GIF, WebP), or there is none to tell (the content decides); false for
// documents and drawings (PDF, SVG) and anything else named.
bool IsPictureAddress(const std::string& address);
// "jpg", "png", "gif" or "webp" as the extension names it ("jpeg" and "jpe"
// are "jpg"); empty for any other or none.
std::string PictureTypeOf(const std::string& address);

} // namespace sources
