#pragma once
// The question asked when the update check found outdated files. GUI thread.

#include <wx/string.h>

class wxWindow;

// Asks "Do you want to update the following files?" with the list (at most
// ten lines shown). The box carries "Don't show this again" bound to
// "/Check/AutoUpdateRegistered" until that option is on. On Yes starts the
// program folder's Updater and closes mainWindow (StartUpdaterAndClose).
// True when the user said Yes.
bool AskToUpdate(int count, const wxString& text, wxWindow* mainWindow);

// Starts the program folder's Updater (no arguments) and closes mainWindow
// with force; a failed start is reported first.
void StartUpdaterAndClose(wxWindow* mainWindow);
