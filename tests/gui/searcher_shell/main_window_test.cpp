// The main window and its commands: part labels, the end of a search run,
// placement and its saving, the commands' checks and the folder rules of
// saving a cover.

#include "tests/gui/searcher_shell/ShellFixture.h"

#include "plugin_host/Categories.h"
#include "searcher/engine/DownloadDoneEvent.h"
#include "searcher/engine/RunReport.h"
#include "platform/ProgramFolder.h"
#include "searcher/shell/FrameCommands.h"
#include "searcher/shell/Help.h"
#include "searcher/shell/Ids.h"
#include "searcher/shell/PartLabelBox.h"
#include "searcher/windows/PreviewPane.h"
#include "gui/Icons.h"
#include "settings/Languages.h"
#include "gui/MessageBox.h"
#include "tests/support/AnswerBox.h"
#include "tests/support/LogCapture.h"

#include <wx/checkbox.h>

#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/regex.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <dlfcn.h>
#include <vector>

namespace {

const CoverHitList kHits = {
    {"Platterbox", "Best of 2004", 0, 1 | 2},
    {"Platterbox", "Orbit Runner", 1, 64},
    {"platterBOX", "AC/DC: Live", 2, 4 | 8},
    {"Gone Site", "Lost Title", 0, 1},
};

std::string Looks(Frame* frame)
{
    std::string s;
    for (int i = 0; i < shell::kPartLabelCount; ++i)
        s += static_cast<char>('0' + Frame::PartState(frame->GetPartLabel(i)));
    return s;
}

void SelectRow(Frame* frame, long row)
{
    frame->GetResultList()->Select(row);
    wxYield();
}

// Whether the toolkit's own menu item carries a picture: a picture given to an
// item already in a menu is kept by the item but never shown.
bool ToolkitShowsPicture(const wxMenuItem* item)
{
    using TypeGetter = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    using ImageGetter = void* (*)(void*);
    auto imageItemType = reinterpret_cast<TypeGetter>(dlsym(RTLD_DEFAULT, "gtk_image_menu_item_get_type"));
    auto isA = reinterpret_cast<IsA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    auto image = reinterpret_cast<ImageGetter>(dlsym(RTLD_DEFAULT, "gtk_image_menu_item_get_image"));
    void* widget = item->GetMenuItem();
    return imageItemType && isA && image && widget && isA(widget, imageItemType()) && image(widget) != nullptr;
}

void PressLabel(Frame* frame, int i)
{
    wxStaticText* label = frame->GetPartLabel(i);
    wxMouseEvent ev(wxEVT_LEFT_DOWN);
    ev.SetEventObject(label);
    label->GetEventHandler()->ProcessEvent(ev);
}

} // namespace

class ShellMainWindow : public ShellFixture
{
};

TEST_F(ShellMainWindow, PartLabelsFollowTheSelectedHitAndClicks)
{
    OpenFrame();
    ListHits(kHits);
    EXPECT_EQ(Looks(m_frame), "00000000");

    SelectRow(m_frame, 0);  // Front and Back offered, none selected
    EXPECT_EQ(Looks(m_frame), "11000000");
    EXPECT_EQ(m_frame->SelectedPart(), 0u);
    PressLabel(m_frame, 4);  // grey: nothing
    EXPECT_EQ(Looks(m_frame), "11000000");
    PressLabel(m_frame, 1);
    EXPECT_EQ(Looks(m_frame), "12000000");
    EXPECT_EQ(m_frame->SelectedPart(), 2u);
    wxStaticText* back = m_frame->GetPartLabel(1);
    EXPECT_EQ(back->GetBackgroundColour(), *wxRED);
    EXPECT_EQ(back->GetForegroundColour(), wxColour(255, 255, 0));
    PressLabel(m_frame, 0);
    EXPECT_EQ(Looks(m_frame), "21000000");
    EXPECT_EQ(m_frame->GetPartLabel(1)->GetBackgroundColour(), *wxWHITE);

    SelectRow(m_frame, 1);  // a single part is selected at once
    EXPECT_EQ(Looks(m_frame), "00000020");
    EXPECT_EQ(m_frame->SelectedPart(), 64u);

    SelectRow(m_frame, 2);
    EXPECT_EQ(Looks(m_frame), "00110000");
    PressLabel(m_frame, 3);
    EXPECT_EQ(Looks(m_frame), "00120000");

    // A new search result resets every label.
    ListHits(kHits);
    EXPECT_EQ(Looks(m_frame), "00000000");
}

// What the screen shows of a window, read back from the X server; also kept
// as /tmp/shots/<name>.png.
wxImage ScreenOf(wxWindow* window, const wxString& name)
{
    if (!wxDirExists("/tmp/shots"))
        wxMkdir("/tmp/shots");
    const wxRect r = window->GetScreenRect();
    const wxString path = "/tmp/shots/" + name + ".png";
    const wxString command =
        wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s", r.width, r.height, r.x, r.y, path);
    // Without NODISABLE the wait would disable the windows and take the focus away.
    if (wxExecute(command, wxEXEC_SYNC | wxEXEC_NODISABLE) != 0)
        return wxImage();
    return wxImage(path, wxBITMAP_TYPE_PNG);
}

// The part labels from the keyboard, with real keys: Tab reaches the offered
// ones and passes the grey ones by, Space chooses the one with the focus,
// the digits 1 to 8 choose from anywhere but the search text; the focus
// shows as a ring around the label.
TEST_F(ShellMainWindow, PartLabelsFromTheKeyboard)
{
    OpenFrame();
    ListHits(kHits);
    SelectRow(m_frame, 0);  // Front and Back offered
    ASSERT_EQ(Looks(m_frame), "11000000");
    wxUIActionSimulator sim;
    auto focusIn = [](wxWindow* window) {
        return PumpUntil([window] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == window || focus->GetParent() == window);
        }, 5000);
    };
    auto press = [&](int key, int modifiers = wxMOD_NONE) {
        sim.Char(key, modifiers);
        wxYield();
    };
    auto looks = [&](const char* expected) {
        return PumpUntil([&] { return Looks(m_frame) == expected; }, 5000);
    };

    wxWindow* search = m_frame->FindWindow(Id(ShellCommand::Search));
    search->SetFocus();
    ASSERT_TRUE(focusIn(search));
    press(WXK_TAB);
    ASSERT_TRUE(focusIn(m_frame->GetPartBox(0))) << "Tab does not reach the first offered part";
    press(WXK_SPACE);
    EXPECT_TRUE(looks("21000000")) << Looks(m_frame);
    press(WXK_TAB);
    ASSERT_TRUE(focusIn(m_frame->GetPartBox(1)));
    press(WXK_SPACE);
    EXPECT_TRUE(looks("12000000")) << Looks(m_frame);
    // The six grey labels are passed by.
    press(WXK_TAB);
    ASSERT_TRUE(focusIn(m_frame->GetResultList())) << "the next stop after Back is the list";

    // Digits, here in the list: 1 is Front; 5 is grey and changes nothing.
    press('1');
    EXPECT_TRUE(looks("21000000")) << Looks(m_frame);
    press('5');
    press('2');
    EXPECT_TRUE(looks("12000000")) << Looks(m_frame);
    EXPECT_EQ(m_frame->GetSelectedRow(), 0) << "a digit is not a search in the list";

    // In the search text a digit is text.
    m_frame->GetSearchText()->ChangeValue("");
    m_frame->GetSearchText()->SetFocus();
    ASSERT_TRUE(focusIn(m_frame->GetSearchText()));
    press('1');
    EXPECT_TRUE(PumpUntil([&] { return m_frame->GetSearchText()->GetValue() == "1"; }, 5000));
    EXPECT_EQ(Looks(m_frame), "12000000");

    // Back from the list, and the ring that shows the focus: the system's
    // highlight colour at both sides of the label.
    m_frame->GetResultList()->SetFocus();
    ASSERT_TRUE(focusIn(m_frame->GetResultList()));
    press(WXK_TAB, wxMOD_SHIFT);
    ASSERT_TRUE(focusIn(m_frame->GetPartBox(1)));
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    wxImage shot;
    auto colourAt = [&](wxWindow* box, bool right) {
        const wxRect r = box->GetScreenRect();
        const wxPoint at = wxPoint(right ? r.GetRight() : r.x, r.y + r.height / 2) - m_frame->GetScreenPosition();
        return wxColour(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y));
    };
    // Until the drawing has reached the screen.
    EXPECT_TRUE(PumpUntil([&] {
        shot = ScreenOf(m_frame, "part-label-focus");
        return shot.IsOk() && colourAt(m_frame->GetPartBox(1), false) == highlight &&
               colourAt(m_frame->GetPartBox(1), true) == highlight;
    }, 5000)) << "no ring around the label with the focus";
    EXPECT_NE(colourAt(m_frame->GetPartBox(0), false), highlight) << "a ring where there is no focus";
}

TEST_F(ShellMainWindow, EndOfASearchRunListsTheHitsOrSaysNone)
{
    OpenFrame();
    m_frame->GetHits() = kHits;
    wxDownloadDoneEvent done(kRunSearchDone);
    m_frame->GetEventHandler()->ProcessEvent(done);
    wxListView* list = m_frame->GetResultList();
    ASSERT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(list->GetItemText(2, 0), "platterBOX");
    EXPECT_EQ(list->GetItemText(2, 1), "AC/DC: Live");

    SelectRow(m_frame, 1);
    m_frame->GetHits().clear();
    wxTEST_DIALOG(m_frame->GetEventHandler()->ProcessEvent(done), ExpectMessage("No results found", "Message"));
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(Looks(m_frame), "00000000");

    // A finished download leaves the list alone.
    ListHits(kHits);
    wxDownloadDoneEvent downloaded(kRunDownloadDone);
    m_frame->GetEventHandler()->ProcessEvent(downloaded);
    EXPECT_EQ(list->GetItemCount(), 4);

    // Sites that gave no answer are named beside the others' hits, and in
    // place of "No results found" when nobody found anything.
    auto report = std::make_shared<RunReport>();
    report->unreachable.push_back("Platterbox");
    report->unreachable.push_back("Wikipedia");
    done.SetReport(report);
    {
        GTestModalHook noDialog(__FILE__, __LINE__, __func__);
        m_frame->GetHits() = kHits;
        m_frame->GetEventHandler()->ProcessEvent(done);
    }
    EXPECT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(m_frame->GetStatusLine(), "Platterbox, Wikipedia could not be reached.");
    m_frame->GetHits().clear();
    wxTEST_DIALOG(m_frame->GetEventHandler()->ProcessEvent(done),
                  ExpectMessage("Platterbox, Wikipedia could not be reached.\n\n"
                                "Check the network connection and the proxy in the configuration.",
                                "Message"));
    EXPECT_EQ(list->GetItemCount(), 0);
    // Every site answered: no word of it stays.
    done.SetReport(std::make_shared<RunReport>());
    wxTEST_DIALOG(m_frame->GetEventHandler()->ProcessEvent(done), ExpectMessage("No results found", "Message"));
    EXPECT_EQ(m_frame->GetStatusLine(), "");
}

TEST_F(ShellMainWindow, MenuItemsInOrderWithTheirPictures)
{
    BuildIconList();  // as the program does before its main window
    OpenFrame();
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    // The help picture comes once the window is up.
    ASSERT_TRUE(PumpUntil([&] { return bar->FindItem(Id(ShellCommand::Help))->GetBitmap().IsOk(); }, 5000));
    ASSERT_EQ(bar->GetMenuCount(), 1u);
    EXPECT_EQ(bar->GetMenuLabelText(0), "Main");
    const struct {
        int id;
        const char* label;
        bool picture;
    } expected[] = {{Id(ShellCommand::Configuration), "Configuration", true}, {wxID_SEPARATOR, "", false},
                    {Id(ShellCommand::Update), "Update", true},               {wxID_SEPARATOR, "", false},
                    {Id(ShellCommand::About), "About", false},                {Id(ShellCommand::Site), "Site", false},
                    {Id(ShellCommand::Help), "Help", true}};
    const wxMenuItemList& items = bar->GetMenu(0)->GetMenuItems();
    ASSERT_EQ(items.size(), WXSIZEOF(expected));
    size_t i = 0;
    for (const wxMenuItem* item : items) {
        SCOPED_TRACE(i);
        EXPECT_EQ(item->GetId(), expected[i].id);
        EXPECT_EQ(item->GetItemLabelText(), expected[i].label);
        EXPECT_EQ(item->GetBitmap().IsOk(), expected[i].picture);
        if (expected[i].picture) {
            EXPECT_EQ(item->GetBitmap().GetSize(), wxSize(16, 16));
            EXPECT_TRUE(ToolkitShowsPicture(item));
        }
        ++i;
    }
}

// "Size" as wide as its texts, the rest split thirty-seventy.
TEST_F(ShellMainWindow, ListColumnsSplitThirtySeventy)
{
    OpenFrame();
    m_frame->SetSize(900, 500);
    m_frame->SendSizeEvent();
    wxYield();
    wxListView* list = m_frame->GetResultList();
    int client = list->GetClientSize().x;
    ASSERT_GT(client, 100);
    ASSERT_EQ(list->GetColumnCount(), 3);
    const int size = list->GetColumnWidth(2);
    EXPECT_GE(size, list->GetTextExtent(wxString::FromUTF8("1000\u00d71000")).x);
    EXPECT_LE(size, client / 3);
    EXPECT_EQ(list->GetColumnWidth(0), (client - size) * 30 / 100);
    EXPECT_EQ(list->GetColumnWidth(1), (client - size) * 70 / 100);
}

TEST_F(ShellMainWindow, CategoryChoiceComesFromThePluginsAndTheLastSearch)
{
    {
        OpenFrame();  // no plug-in loaded
        EXPECT_EQ(m_frame->GetCategoryChoice()->GetCount(), 0u);
        EXPECT_EQ(m_frame->GetCategoryChoice()->GetSelection(), wxNOT_FOUND);
        CloseFrame();
    }
    LoadPlugin();
    // Never none chosen: without a stored category that is offered, the
    // first offered (in bit order: the plug-in has no "Audio").
    struct Case {
        wxString stored;
        wxString selected;
    } cases[] = {{"XBox", "XBox"}, {"psx2 ", "PSX2"}, {"Xbox Klassiek", "CDi"}, {"", "CDi"}};
    for (const Case& c : cases) {
        TheSettings->SetLatestLabelType(c.stored);
        OpenFrame();
        wxChoice* choice = m_frame->GetCategoryChoice();
        EXPECT_EQ(choice->GetStringSelection(), c.selected) << c.stored;
        ASSERT_EQ(choice->GetCount(), 11u);
        // Sorted by the control, not in bit order.
        for (unsigned i = 1; i < choice->GetCount(); ++i)
            EXPECT_LT(choice->GetString(i - 1).CmpNoCase(choice->GetString(i)), 0);
        CloseFrame();
    }
}

// The category is stored by its English name, so it survives a change of
// language; a translated one, as older files hold it, still works.
TEST_F(ShellMainWindow, CategorySurvivesAChangeOfLanguage)
{
    LoadPlugin();
    ASSERT_TRUE(wxCopyFile(wxString(SF_DIST_DIR) + "/Plugins/MusicBrainz.so",
                           m_folder.File("Plugins") + wxFILE_SEP_PATH + "MusicBrainz.so"));
    ASSERT_TRUE(ThePluginManager->LoadPlugin("MusicBrainz"));
    SetLanguageProgramFolder(wxString(SF_DIST_DIR) + "/");
    BuildLanguageTable();
    // A fresh settings object for each language: a locale is set once.
    auto speak = [this](const wxString& language) {
        CloseFrame();
        m_settings.reset();
        m_settings = std::make_unique<ProgramSettings>(Settings::Program::Searcher, m_folder.Path());
        wxString message;
        if (!language.empty()) {
            ASSERT_TRUE(ApplyLanguage(*m_settings, language, LanguageMessages::Searcher, &message)) << message;
        }
    };

    // Chosen from the keyboard in Dutch.
    speak("Dutch");
    TheSettings->SetLatestLabelType("XBox");
    OpenFrame();
    wxChoice* choice = m_frame->GetCategoryChoice();
    ASSERT_EQ(choice->GetStringSelection(), "XBox");
    ASSERT_NE(choice->FindString("Muziek"), wxNOT_FOUND);
    choice->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return choice->HasFocus(); }, 5000));
    wxUIActionSimulator sim;
    for (unsigned i = 0; i < choice->GetCount() && choice->GetStringSelection() != "Muziek"; ++i) {
        const int before = choice->GetSelection();
        sim.Char(before < choice->FindString("Muziek") ? WXK_DOWN : WXK_UP);
        ASSERT_TRUE(PumpUntil([&] { return choice->GetSelection() != before; }, 5000));
    }
    ASSERT_EQ(choice->GetStringSelection(), "Muziek");
    EXPECT_EQ(TheSettings->GetLatestLabelType(), "Audio");

    // In English it is the same category.
    speak(wxString());
    OpenFrame();
    EXPECT_EQ(m_frame->GetCategoryChoice()->GetStringSelection(), "Audio");

    // A file from before, with the Dutch name, read in Dutch.
    speak("Dutch");
    TheSettings->SetLatestLabelType("Muziek");
    OpenFrame();
    EXPECT_EQ(m_frame->GetCategoryChoice()->GetStringSelection(), "Muziek");

    // The search stores it by its English name too (no plug-in left for
    // it, so no run starts).
    ASSERT_TRUE(ThePluginManager->UnloadPlugin("MusicBrainz"));
    Command(wxEVT_BUTTON, Id(ShellCommand::Search));
    EXPECT_FALSE(m_frame->Searches().Busy());
    EXPECT_EQ(TheSettings->GetLatestLabelType(), "Audio");
    CloseFrame();
    SetLanguageProgramFolder(wxString());
    BuildLanguageTable();
}

TEST_F(ShellMainWindow, PlacementFromTheStoredPosition)
{
    TheSettings->SetSavePosition(true);
    TheSettings->SetSizeX(700);
    TheSettings->SetSizeY(400);
    TheSettings->SetSavedX(-1);
    TheSettings->SetSavedY(200);
    OpenFrame();
    wxRect area = wxDisplay(m_frame).GetClientArea();
    wxRect r = m_frame->GetRect();
    EXPECT_EQ(r.GetSize(), wxSize(700, 400));
    EXPECT_EQ(r.y, 200);
    EXPECT_NEAR(r.x, area.x + (area.width - 700) / 2, 2);

    // Closing stores the window as it is.
    m_frame->Move(50, 60);
    m_frame->SetSize(720, 410);
    wxYield();
    wxRect moved = m_frame->GetRect();
    CloseFrame();
    EXPECT_EQ(TheSettings->GetSavedX(), moved.x);
    EXPECT_EQ(TheSettings->GetSavedY(), moved.y);
    EXPECT_EQ(TheSettings->GetSizeX(), 720);
    EXPECT_EQ(TheSettings->GetSizeY(), 410);
    EXPECT_FALSE(TheSettings->GetIsMaximized());

    // Maximised: the window opens maximised, and the stored size (one the
    // window could take) is not applied.
    TheSettings->SetIsMaximized(true);
    TheSettings->SetSizeX(640);
    TheSettings->SetSizeY(300);
    OpenFrame();
    EXPECT_TRUE(m_frame->IsMaximized());
    EXPECT_NE(m_frame->GetSize(), wxSize(640, 300));
    CloseFrame();
    EXPECT_TRUE(TheSettings->GetIsMaximized());

    // Without saving, nothing is stored at close.
    TheSettings->SetSavePosition(false);
    TheSettings->SetSavedX(5);
    OpenFrame();
    m_frame->Move(90, 90);
    CloseFrame();
    EXPECT_EQ(TheSettings->GetSavedX(), 5);
}

class ShellCommands : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        LoadPlugin();
        OpenFrame();
        ListHits(kHits);
    }
    // Nothing reaches the network in these tests.
    ScopedEnv m_site{"PLATTERBOX_BASE_URL", "http://127.0.0.1:1/"};
};

TEST_F(ShellCommands, PreviewAndDownloadCheckRowPartAndPlugin)
{
    const wxString noRow = "Please select the name of a cover first!";
    const wxString noPart = "Please select which part of the cover first!";
    const wxString noPlugin = "Couldn't find plug-in to download the cover!";
    struct Case {
        long row;
        int clickLabel;  // -1: none
        wxString message;
    } cases[] = {
        {-1, -1, noRow},
        {0, -1, noPart},     // two parts offered, none selected
        {3, -1, noPlugin},   // single part selected at once; its site is not loaded
    };
    for (int button : {Id(ShellCommand::Preview), Id(ShellCommand::Download)}) {
        for (const Case& c : cases) {
            if (c.row >= 0)
                SelectRow(m_frame, c.row);
            else
                m_frame->GetResultList()->Select(m_frame->GetResultList()->GetFirstSelected(), false);
            wxTEST_DIALOG(Command(wxEVT_BUTTON, button), ExpectMessage(c.message, "Message"));
            EXPECT_FALSE(m_frame->Searches().Busy());
        }
    }
}

TEST_F(ShellCommands, SiteNameCaseDoesNotMatterForThePlugin)
{
    auto* handler = dynamic_cast<FrameCommands*>(m_frame->GetEventHandler());
    ASSERT_NE(handler, nullptr);
    SelectRow(m_frame, 2);
    PressLabel(m_frame, 2);
    uint32_t part = 0;
    CoverHit hit;
    EXPECT_EQ(handler->SelectHit(2, &part, &hit), ThePluginManager->GetFunctions(0));
    EXPECT_EQ(part, 4u);
    EXPECT_EQ(hit.name, "AC/DC: Live");
}

TEST_F(ShellCommands, SearchWithoutCategory)
{
    wxChoice* choice = m_frame->GetCategoryChoice();
    choice->SetSelection(wxNOT_FOUND);
    m_frame->GetSearchText()->ChangeValue("Halo  \t ");
    const wxString error = "Couldn't find a plug-in with the requested cover-type";
    wxTEST_DIALOG(Command(wxEVT_BUTTON, Id(ShellCommand::Search)), ExpectMessage(error, "Error"));
    EXPECT_EQ(TheSettings->GetLatestSearch(), "Halo");
    EXPECT_FALSE(m_frame->Searches().Busy());

    // Enter in the search text does the same as the button.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, m_frame->GetSearchText()->GetId());
    enter.SetEventObject(m_frame->GetSearchText());
    wxTEST_DIALOG(
        {
            m_frame->GetSearchText()->GetEventHandler()->ProcessEvent(enter);
            wxYield();
        },
        ExpectMessage(error, "Error"));
}

TEST_F(ShellCommands, HelpOpensTheGuideBesideTheProgramOrSaysItIsMissing)
{
    // The test program's folder is the program folder here.
    const wxString folder = GetProgramFolder();
    const wxString help = folder + "help";
    wxFileName::Rmdir(help, wxPATH_RMDIR_RECURSIVE);
    std::vector<wxString> opened;
    SetHelpOpener([&](const wxString& address) { opened.push_back(address); });

    wxTEST_DIALOG(Command(wxEVT_MENU, Id(ShellCommand::Help)), ExpectMessage("Not yet implemented!", "Message"));
    EXPECT_TRUE(opened.empty());

    ASSERT_TRUE(wxMkdir(help));
    wxFile page;
    ASSERT_TRUE(page.Create(HelpGuidePath(folder)));
    page.Close();
    {
        GTestModalHook noDialog(__FILE__, __LINE__, __func__);  // a message box fails the test
        Command(wxEVT_MENU, Id(ShellCommand::Help));
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].StartsWith("file:///")) << opened[0];
    EXPECT_EQ(wxFileName::URLToFileName(opened[0]).GetFullPath(), HelpGuidePath(folder));

    // A folder with a blank and a non-ASCII letter gives an escaped address of the same file.
    TempDir other;
    const wxString odd = other.File(wxString::FromUTF8("my f\xc3\xb6lder")) + wxFILE_SEP_PATH;
    ASSERT_TRUE(wxFileName::Mkdir(odd + "help", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(page.Create(HelpGuidePath(odd)));
    page.Close();
    ShowHelp(odd);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_FALSE(opened[1].Contains(" ")) << opened[1];
    EXPECT_EQ(wxFileName::URLToFileName(opened[1]).GetFullPath(), HelpGuidePath(odd));

    SetHelpOpener({});
    wxFileName::Rmdir(help, wxPATH_RMDIR_RECURSIVE);
}

// Records the one message box it answers.
class RecordMessage : public wxExpectModalBase<wxMessageDialog>
{
public:
    RecordMessage(wxString* caption, wxString* message) : m_caption(caption), m_message(message) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        *m_caption = dlg->GetCaption();
        *m_message = dlg->GetMessage();
        return wxID_OK;
    }

private:
    wxString* m_caption;
    wxString* m_message;
};

// No browser on the machine (nothing to start on the search path): one box
// that says so and where the guide is, and nothing from the toolkit's log.
TEST_F(ShellCommands, HelpWithoutABrowserSaysSoOnce)
{
    const wxString folder = GetProgramFolder();
    const wxString help = folder + "help";
    ASSERT_TRUE(wxFileName::Mkdir(help, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    wxFile page;
    ASSERT_TRUE(page.Create(HelpGuidePath(folder), true));
    page.Close();
    SetHelpOpener({});
    TempDir nothing;
    ScopedEnv path("PATH", nothing.Path());
    wxString caption, message;
    {
        LogCapture log;
        wxTEST_DIALOG(Command(wxEVT_MENU, Id(ShellCommand::Help)), RecordMessage(&caption, &message));
        wxYield();
        EXPECT_TRUE(log.Entries().empty()) << log.AllText();
    }
    EXPECT_EQ(caption, "SleeveFind");
    EXPECT_TRUE(message.StartsWith("No web browser could be started")) << message;
    EXPECT_TRUE(message.Contains(HelpGuidePath(folder))) << message;
    wxFileName::Rmdir(help, wxPATH_RMDIR_RECURSIVE);
}

TEST(ShippedGuide, EveryPictureAndStyleSheetItNamesIsShippedWithIt)
{
    const wxString guide = HelpGuidePath(wxString(SF_DIST_DIR) + "/");
    wxFile file;
    ASSERT_TRUE(file.Open(guide)) << guide;
    wxString html;
    ASSERT_TRUE(file.ReadAll(&html, wxConvUTF8));
    wxRegEx local("(src|href)=\"([^\"#:]+)\"");
    ASSERT_TRUE(local.IsValid());
    int pictures = 0;
    for (wxString rest = html; local.Matches(rest);) {
        size_t start = 0, length = 0;
        local.GetMatch(&start, &length, 0);
        const wxString name = local.GetMatch(rest, 2);
        EXPECT_TRUE(wxFileName::FileExists(wxString(SF_DIST_DIR) + "/help/" + name)) << name;
        if (name.EndsWith(".png"))
            ++pictures;
        rest = rest.Mid(start + length);
    }
    EXPECT_GE(pictures, 3);  // main window, preview, configuration at least
}

TEST_F(ShellCommands, DownloadFolderRules)
{
    TempDir chosen;
    wxString chosenNoSep = chosen.Path().BeforeLast(wxFILE_SEP_PATH);
    wxString lastTime = m_folder.File("last");
    ASSERT_TRUE(wxMkdir(lastTime));
    TheSettings->SetLatestSaveTo(lastTime);

    struct Seen {
        int calls = 0;
        wxString start;
    } seen;
    wxString answer;
    m_frame->SetFolderChooser([&](const wxString& message, const wxString& start, wxWindow* parent) {
        EXPECT_EQ(message, "Select folder to save covers to");
        EXPECT_EQ(parent, m_frame);
        ++seen.calls;
        seen.start = start;
        return answer;
    });
    auto download = [&](long row, uint32_t part) {
        m_frame->DownloadHit(row, part);
        wxString path = m_frame->Searches().Busy() ? m_frame->Searches().Current()->GetPath() : wxString();
        // Let the run end: the plug-in never listed these hits, so it has
        // nothing to save, which is said.
        if (m_frame->Searches().Busy()) {
            wxTEST_DIALOG(EXPECT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); })),
                          ExpectMessage(wxString::Format("Platterbox has no %s of \"%s\", so nothing was saved.",
                                                         PartName(part), kHits[row].name),
                                        "Error"));
        }
        return path;
    };

    // Remember on, cancelled chooser: starts at the last folder, nothing stored, no run.
    TheSettings->SetAutoSave(false);
    TheSettings->SetRememberLastSave(true);
    answer = "";
    EXPECT_EQ(download(0, 1), "");
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.start, lastTime);
    EXPECT_EQ(TheSettings->GetLatestSaveTo(), lastTime);

    // A chosen folder without a trailing separator is remembered and used.
    answer = chosenNoSep;
    EXPECT_EQ(download(0, 1), chosen.Path() + "Best_of_2004-front.jpg");
    EXPECT_EQ(TheSettings->GetLatestSaveTo(), chosenNoSep);
    EXPECT_EQ(download(2, 4), chosen.Path() + "AC_DC__Live-cd.jpg");
    EXPECT_EQ(seen.start, chosenNoSep);

    // Remember off: starts at the save folder and stores nothing.
    TheSettings->SetRememberLastSave(false);
    TheSettings->SetLatestSaveTo(lastTime);
    answer = chosen.Path();
    EXPECT_EQ(download(0, 128), chosen.Path() + "Best_of_2004-inlay.jpg");
    EXPECT_EQ(seen.start, TheSettings->GetSaveTo());
    EXPECT_EQ(TheSettings->GetLatestSaveTo(), lastTime);

    // A chosen folder that is gone.
    answer = m_folder.File("gone");
    wxTEST_DIALOG(EXPECT_EQ(download(0, 1), ""),
                  ExpectMessage("Cannot find target folder! Aborting...", "Message"));

    // Auto-save: no chooser, the save folder; a deleted save folder is reported.
    TheSettings->SetAutoSave(true);
    int calls = seen.calls;
    EXPECT_EQ(download(0, 2), m_folder.Path() + "Best_of_2004-back.jpg");
    TheSettings->SetSaveTo(m_folder.File("deleted"));
    wxTEST_DIALOG(EXPECT_EQ(download(0, 2), ""),
                  ExpectMessage("Cannot find target folder! Aborting...", "Message"));
    EXPECT_EQ(seen.calls, calls);

    // No part: its own message.
    wxTEST_DIALOG(EXPECT_EQ(download(0, 0), ""),
                  ExpectMessage("Please select which part of the cover first!", "Message"));
}

// Cancels the folder dialog.
class CancelFolderDialog : public wxExpectModalBase<wxDirDialog>
{
protected:
    int OnInvoked(wxDirDialog*) const override { return wxID_CANCEL; }
};

TEST_F(ShellCommands, CancelledFolderDialogStartsNothing)
{
    TheSettings->SetAutoSave(false);
    TheSettings->SetRememberLastSave(true);
    TheSettings->SetLatestSaveTo(m_folder.Path());
    wxTEST_DIALOG(m_frame->DownloadHit(0, 1), CancelFolderDialog());
    EXPECT_FALSE(m_frame->Searches().Busy());
    EXPECT_EQ(TheSettings->GetLatestSaveTo(), m_folder.Path());
}

TEST_F(ShellCommands, PreviewOnASiteWithoutPreviewsAsksFirst)
{
    SelectRow(m_frame, 1);  // one part, selected at once
    ASSERT_EQ(m_frame->SelectedPart(), 64u);
    TheSettings->SetNoPreview(false);

    // No: no run; the ticked box is stored.
    wxTEST_DIALOG(Command(wxEVT_BUTTON, Id(ShellCommand::Preview)), AnswerBox(wxID_NO, true).NeedsCheck());
    EXPECT_FALSE(m_frame->Searches().Busy());
    EXPECT_TRUE(TheSettings->GetNoPreview());

    // Next time no question: the preview run starts at once.
    Command(wxEVT_BUTTON, Id(ShellCommand::Preview));
    ASSERT_TRUE(m_frame->Searches().Busy());
    EXPECT_EQ(m_frame->Searches().Current()->GetMode(), SearchRun::ModePreview);
    // The site refuses, so the pane opens without a picture and says so.
    wxTEST_DIALOG(EXPECT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); })),
                  ExpectMessage("The preview couldn't be loaded for some kind of reason!", "Error"));
    ASSERT_NE(m_frame->GetPreviewPane(), nullptr);
    EXPECT_EQ(m_frame->GetPreviewPane()->GetHit(), 1);
    EXPECT_EQ(m_frame->GetPreviewPane()->GetPart(), 64u);
    // Closing the pane makes the main window forget it.
    m_frame->GetPreviewPane()->Close();
    wxYield();
    EXPECT_EQ(m_frame->GetPreviewPane(), nullptr);
}

TEST_F(ShellCommands, UpdateStartsTheUpdaterFromTheProgramFolderAndCloses)
{
    TempDir marks;
    ScopedEnv mark("SF_TEST_UPDATER_MARK", marks.File("started"));
    wxWeakRef<Frame> frame(m_frame);
    Command(wxEVT_MENU, Id(ShellCommand::Update));
    ASSERT_TRUE(PumpUntil([&] { return !frame; }, 5000)) << "the main window stays open";
    m_frame = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return wxFileExists(marks.File("started")) && !ReadTextFile(marks.File("started")).empty(); }, 10000));
    EXPECT_EQ(ReadTextFile(marks.File("started")), GetProgramFolder() + "Updater\n0\n");
}
