#pragma once
// Lets GoogleTest print the toolkit's strings as text in failure messages.
#include <wx/string.h>

#include <ostream>

inline void PrintTo(const wxString& s, std::ostream* os)
{
    *os << '"' << s.utf8_string() << '"';
}
