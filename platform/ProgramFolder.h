#pragma once
#include <wx/string.h>

// The folder of the running executable, ending with the path separator.
// Asked of the system once per process; any thread.
wxString GetProgramFolder();

// Removes every file (not folder) directly in the pattern's folder that
// matches the pattern's wildcard. True when every removal succeeded.
bool RemoveMatchingFiles(const wxString& pattern);
