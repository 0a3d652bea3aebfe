#pragma once
// The searcher's about box: the licence notice and a tree with the general
// information, each loaded plug-in's self-description and each installed
// language's translator. GUI thread.

#include <wx/string.h>

#include <functional>

class wxWindow;

// Builds the About dialog over the main window, shows it modally and
// returns when the user has closed it.
void ShowAbout(wxWindow* mainWindow);

// The program's home page: UpdateServerBase() + "index.php?program=sleevefind".
wxString HomePageAddress();

// What a left click on the home page link does; the default opens the
// address with OpenInBrowser. Tests hand in their own; an empty function
// restores the default.
void SetAboutLinkOpener(std::function<void(const wxString& address)> opener);
