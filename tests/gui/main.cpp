#include "tests/gui/GuiTest.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {
// Toolkit assertions fail the running test instead of popping up a dialog.
void AssertToGTest(const wxString& file, int line, const wxString& func, const wxString& cond,
                   const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}
} // namespace

// The application object the toolkit needs for its GUI start-up.
class TestApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};
wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "could not start the toolkit (is there a display?)\n");
        return 1;
    }
    wxSetAssertHandler(AssertToGTest);
    wxLog::SetActiveTarget(new wxLogStderr);
    int rc = 1;
    {
        // An event loop must exist for dialogs and wxYield.
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        wxTheApp->CallOnInit();
        rc = RUN_ALL_TESTS();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return rc;
}
