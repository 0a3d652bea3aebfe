#pragma once
// A main window over a settings file in a temporary program folder, with
// the delivered plug-in loaded from a copy of the built one when asked.

#include "plugin_host/PluginManager.h"
#include "plugin_host/SettingsOptions.h"
#include "searcher/engine/ThreadWindow.h"
#include "searcher/shell/Frame.h"
#include "settings/TheSettings.h"
#include "tests/gui/GuiTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/XWindows.h"

#include <wx/filefn.h>
#include <wx/uiaction.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Expects a message box and checks its text and caption.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog>
{
public:
    ExpectMessage(const wxString& message, const wxString& caption, int answer = wxID_OK)
        : m_message(message), m_caption(caption), m_answer(answer)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage(), m_message);
        EXPECT_EQ(dlg->GetCaption(), m_caption);
        return m_answer;
    }

private:
    wxString m_message, m_caption;
    int m_answer;
};

class ShellFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_settings = std::make_unique<ProgramSettings>(Settings::Program::Searcher, m_folder.Path());
        TheSettings->SetAutoUpdate(false);
        TheSettings->SetSaveTo(m_folder.Path());
    }

    void TearDown() override
    {
        CloseFrame();
        delete ThePluginManager;
        ThePluginManager = nullptr;
        m_settings.reset();
    }

    // Loads the delivered plug-in from a copy in this test's folder.
    void LoadPlugin()
    {
        wxString plugins = m_folder.File("Plugins") + wxFILE_SEP_PATH;
        ASSERT_TRUE(wxMkdir(plugins));
        ASSERT_TRUE(wxCopyFile(wxString(SF_DIST_DIR) + "/Plugins/Platterbox.so", plugins + "Platterbox.so"));
        ThePluginManager = new PluginManager(plugins, PluginsEnabledIn(*TheSettings));
        ASSERT_EQ(ThePluginManager->GetCount(), 1u);
    }

    Frame* OpenFrame()
    {
        m_frame = new Frame("SleeveFind test");
        m_frame->Show();
        wxYield();
        return m_frame;
    }

    void CloseFrame()
    {
        if (m_frame) {
            delete m_frame;
            m_frame = nullptr;
        }
        wxYield();
    }

    // Slower than most: a search runs a whole demo site.
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        return ::PumpUntil(done, timeoutMs);
    }

    // The id the open main window gave the command's item or control.
    int Id(ShellCommand command) const { return m_frame->Ids()[command]; }

    void Command(wxEventType type, int id)
    {
        wxCommandEvent ev(type, id);
        ev.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(ev);
    }

    // A real click on a window of the main window, at offset from its top
    // left corner (its middle unless given). The display is this program's
    // own, so nothing else moves the pointer: the click is made once the
    // pointer is over the window, and a click that is lost fails.
    // twice: a double click.
    void ClickReally(wxWindow* window, const std::function<bool()>& clicked,
                     wxPoint offset = wxDefaultPosition, bool twice = false)
    {
        m_frame->Raise();
        ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); })) << "the window is not on the screen";
        const wxRect r = window->GetScreenRect();
        const wxPoint target =
            r.GetPosition() + (offset == wxDefaultPosition ? wxPoint(r.width / 2, r.height / 2) : offset);
        // The pointer comes from elsewhere on the frame, as a hand moves it:
        // one already resting on the spot when the frame appeared leaves the
        // toolkit without the crossing into the window, and it drops the click.
        // And it is on the window as the X server has it, not only as the
        // toolkit believes: a just-shown frame may not be mapped there yet.
        const unsigned long frame = XWindowOfWidget(wxGetTopLevelParent(window)->GetHandle());
        const wxPoint aside = wxGetTopLevelParent(window)->GetScreenPosition() + wxPoint(2, 2);
        wxUIActionSimulator sim;
        for (const wxPoint& at : {aside, target}) {
            sim.MouseMove(at);
            ASSERT_TRUE(PumpUntil([&] { return PointerIsOver(frame, at.x, at.y); }))
                << "the pointer did not reach " << at.x << "," << at.y;
        }
        ASSERT_EQ(wxFindWindowAtPoint(target), window);
        ASSERT_FALSE(clicked()) << "done before the click";
        if (twice)
            sim.MouseDblClick();
        else
            sim.MouseClick();
        EXPECT_TRUE(PumpUntil(clicked)) << "the click had no effect";
    }

    // Puts hits in the list as a finished search run would.
    void ListHits(const CoverHitList& hits)
    {
        m_frame->GetHits() = hits;
        m_frame->ShowSearchResults();
    }

    TempDir m_folder;
    std::unique_ptr<Settings> m_settings;
    Frame* m_frame = nullptr;
};
