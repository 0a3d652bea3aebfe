#include "tests/gui/searcher_windows/Screenshot.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <chrono>
#include <thread>

void Settle()
{
    for (int i = 0; i < 10; ++i) {
        wxYield();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

namespace {

// The X server's own pixels (ImageMagick's import reads the root window with
// every window on it), cropped to the window.
wxImage Grab(wxWindow* window, const wxString& path)
{
    window->Raise();
    window->Refresh();
    window->Update();
    // Mapping and the first paint are asynchronous under X: give them time.
    for (int i = 0; i < 5; ++i)
        Settle();
    const wxRect r = window->GetScreenRect();
    const wxString crop = wxString::Format("%dx%d+%d+%d", r.width, r.height, r.x, r.y);
    const wxString display = wxGetenv("DISPLAY");
    const char* argv[] = {"import", "-display", nullptr, "-window", "root", "-crop", nullptr, "+repage", nullptr,
                          nullptr};
    const wxScopedCharBuffer displayBuf = display.utf8_str();
    const wxScopedCharBuffer cropBuf = crop.utf8_str();
    const wxScopedCharBuffer pathBuf = path.utf8_str();
    argv[2] = displayBuf.data();
    argv[6] = cropBuf.data();
    argv[8] = pathBuf.data();
    if (wxExecute(const_cast<char**>(argv), wxEXEC_SYNC) != 0)
        return wxImage();
    wxImage image;
    image.LoadFile(path, wxBITMAP_TYPE_PNG);
    return image;
}

} // namespace

wxImage CaptureWindow(wxWindow* window)
{
    const wxString path = wxFileName::CreateTempFileName("sf-shot");
    wxImage image = Grab(window, path + ".png");
    wxRemoveFile(path);
    wxRemoveFile(path + ".png");
    return image;
}

wxImage SaveScreenshot(wxWindow* window, const wxString& name)
{
    wxFileName::Mkdir("/tmp/shots", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return Grab(window, "/tmp/shots/" + name + ".png");
}
