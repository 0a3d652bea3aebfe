#pragma once
#include <wx/arrstr.h>
#include <wx/string.h>

// Starts a program without waiting for it. argv[0] is the program: a path, or
// a bare name looked up in PATH. Never goes through a shell, so arguments are
// passed exactly as given. On failure returns false and puts the system's
// error text in *error. The child is reaped in the background. Any thread.
bool StartProgram(const wxArrayString& argv, wxString* error = nullptr);
