// The peers of the start-up benchmark: the least a wxWidgets program does to
// put one frame on screen and, built with WITH_ONE_LABEL, that frame with one
// line of text. The first text a program shows loads and lays out a font,
// which no window with words in it can skip.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>

class BareApp : public wxApp
{
public:
    bool OnInit() override
    {
#ifdef WITH_ONE_LABEL
        auto* frame = new wxFrame(nullptr, wxID_ANY, "One label");
        new wxStaticText(frame, wxID_ANY, "Search for:");
#else
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare frame");
#endif
        frame->Show(true);
        return true;
    }
};

wxIMPLEMENT_APP(BareApp);
