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
