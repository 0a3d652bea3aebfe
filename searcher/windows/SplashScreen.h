#pragma once
// The borderless picture with the program version shown while the searcher
// starts. The busy cursor is on for as long as the window exists. A press of
// any mouse button on it calls onClick; the application decides when it goes
// (it deletes it with Destroy()). GUI thread.

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/frame.h>

#include <functional>

class SplashScreen : public wxFrame
{
public:
    explicit SplashScreen(std::function<void()> onClick);
    ~SplashScreen() override;
    // The busy cursor goes off at once, not when the deferred deletion runs.
    bool Destroy() override;

    // Where the version text starts, and the text itself ("V. 2.3.4").
    static wxPoint VersionTextOrigin() { return wxPoint(125, 85); }
    static wxString VersionText();
    // The picture as drawn on a screen of that scale: 386 x 99 in window
    // units, with as many pixels as the screen has there.
    static wxBitmap PictureFor(double scale);

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void EndBusy();

    std::function<void()> m_onClick;
    wxBitmap m_picture;
    wxFont m_font;
    bool m_busy = false;
};
