// A bare frame with one line of text: the first text a program shows loads
// and lays out a font, which no window with words in it can skip. With the
// bare frame it brackets what the searcher's own controls cost.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>

class OneLabelApp : public wxApp
{
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "One label");
        new wxStaticText(frame, wxID_ANY, "Search for:");
        frame->Show(true);
        return true;
    }
};

wxIMPLEMENT_APP(OneLabelApp);
