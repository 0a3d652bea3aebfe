// The peer of the start-up benchmark: the least a wxWidgets program does to
// put one frame on screen.
#include <wx/app.h>
#include <wx/frame.h>

class BareApp : public wxApp
{
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare frame");
        frame->Show(true);
        return true;
    }
};

wxIMPLEMENT_APP(BareApp);
