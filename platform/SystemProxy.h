#pragma once
#include <wx/string.h>

// The system's HTTP proxy as "host:port", empty when none is set. Linux keeps
// it in the http_proxy / HTTP_PROXY environment values. Any thread.
wxString GetSystemProxy();

// Reduces a proxy value such as "http://user:pw@host:3128/" to "host:port".
// A missing port takes the scheme's default (80, or 443 for https).
wxString ReduceProxyValue(const wxString& value);
