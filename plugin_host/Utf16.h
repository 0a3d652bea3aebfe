#pragma once
// Conversions between the toolkit's strings and the 16-bit strings of the
// plug-in boundary.

#include <wx/string.h>

#include <string>

std::u16string ToUtf16(const wxString& s);
// A null pointer gives an empty string.
wxString FromUtf16(const char16_t* s);
