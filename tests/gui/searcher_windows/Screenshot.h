#pragma once
// What a window looks like on the screen, read back from the X server.

#include <wx/image.h>
#include <wx/string.h>

class wxWindow;

// Lets the window be painted, then returns its on-screen pixels (the whole
// window, client and border). An invalid image when the screen can't be read.
wxImage CaptureWindow(wxWindow* window);
// Also saves the picture as /tmp/shots/<name>.png.
wxImage SaveScreenshot(wxWindow* window, const wxString& name);
// Runs pending events and idle handling a few times (paint, layout, deletions).
void Settle();
