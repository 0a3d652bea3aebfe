#pragma once
#include <wx/string.h>

// The process-wide default HTTP proxy used by every fetch. Any thread.
//
// Same rules as the toolkit's default proxy: an empty value removes it; a
// value without a colon leaves the previous one in place; otherwise the text
// up to the first colon is the host and the rest the port.
void SetDefaultProxy(const wxString& value);

// "host:port", or empty when no default proxy is set.
wxString GetDefaultProxy();

// Splits a proxy value into the host and the port shown apart, at the last
// colon that is not inside brackets ("[::1]:3128" gives "[::1]" and "3128").
// Without such a colon the whole value is the host and the port is empty.
// Host, ":" and port give the value back whenever it has that colon.
void SplitProxy(const wxString& value, wxString* host, wxString* port);
