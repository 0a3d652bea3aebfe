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

} // namespace sources
