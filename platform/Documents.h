#pragma once
#include <wx/string.h>

// The user's documents folder (XDG user dirs), else the home folder. Without
// a trailing separator. Any thread.
wxString GetDocumentsFolder();
