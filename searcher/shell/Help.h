#pragma once
// The Help command: the user guide shipped in the program folder, opened in
// the web browser. GUI thread.

#include <wx/string.h>

#include <functional>

// The guide's front page in that program folder (ending with a separator).
wxString HelpGuidePath(const wxString& programFolder);

// Opens the guide of that program folder in the browser as a file address;
// when the guide is missing, says that help is not there yet; when no
// browser can be started, says so once and names the guide's file.
void ShowHelp(const wxString& programFolder);

// What opening the guide's address does; the default is OpenInBrowser.
// Tests hand in their own; an empty function restores the default.
void SetHelpOpener(std::function<void(const wxString& address)> opener);
