#pragma once
// The file name a saved cover gets: the hit's name with blanks as "_", then
// "-", the part word ("cd" for the first disc, else the part's name in lower
// case) and ".jpg"; every character that cannot stand in a file name or
// would separate folders also becomes "_", so the file always lands directly
// in the chosen folder. Any thread.

#include <wx/string.h>

#include <cstdint>

wxString CoverFileName(const wxString& hitName, uint32_t part);
