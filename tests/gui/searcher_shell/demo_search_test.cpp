// A search, a download and a preview from the main window through the
// delivered plug-in against the demo cover site on loopback.

#include "tests/support/ListenOnThread.h"
#include "tests/gui/searcher_shell/ShellFixture.h"
#include "tests/support/AnswerBox.h"
#include "tests/support/XWindows.h"

#include "searcher/engine/DownloadDoneEvent.h"
#include "searcher/shell/FrameCommands.h"
#include "searcher/shell/Ids.h"
#include "searcher/windows/PreviewPane.h"
#include "gui/MessageBox.h"
#include "tools/demo-site/Catalogue.h"
#include "tools/demo-site/DemoSite.h"

#include <httplib.h>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dir.h>
#include <wx/dcscreen.h>
#include <wx/ffile.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

std::string ReadBytes(const wxString& path)
{
    wxFFile f(path, "rb");
    wxString ignored;
    std::string data;
    if (!f.IsOpened())
        return data;
    data.resize(f.Length());
    if (!data.empty() && f.Read(&data[0], data.size()) != data.size())
        data.clear();
    return data;
}

// Saves what the screen shows of a window, for looking at the window later.
void SaveShot(wxWindow* window, const wxString& name)
{
    if (!wxDirExists("/tmp/shots"))
        wxMkdir("/tmp/shots");
    wxRect r = window->GetScreenRect();
    wxBitmap shot(r.width, r.height);
    wxMemoryDC mem(shot);
    wxScreenDC screen;
    mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    mem.SelectObject(wxNullBitmap);
    shot.SaveFile("/tmp/shots/" + name, wxBITMAP_TYPE_PNG);
}

// Answers every modal dialog without showing it: the program's own questions
// with Yes, any other box with OK, keeping its text for the test.
class AnswerAllDialogs : public wxModalDialogHook
{
public:
    AnswerAllDialogs() { Register(); }
    ~AnswerAllDialogs() override { Unregister(); }

    std::vector<wxString> boxes;

protected:
    int Enter(wxDialog* dlg) override
    {
        if (auto* question = dynamic_cast<VeskoMessageDialog*>(dlg)) {
            PressDialogButton(question, wxID_YES);
            return question->GetReturnCode();
        }
        auto* box = dynamic_cast<wxMessageDialog*>(dlg);
        boxes.push_back(box ? box->GetMessage() : dlg->GetTitle());
        return wxID_OK;
    }
};

// Answers the question asked when a cover's name is taken.
class AnswerNameTaken : public wxExpectModalBase<wxMessageDialog>
{
public:
    AnswerNameTaken(const wxString& message, int answer) : m_message(message), m_answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage(), m_message);
        EXPECT_EQ(dlg->GetCaption(), "Save cover");
        EXPECT_TRUE(dlg->GetYesLabel().Contains("Replace")) << dlg->GetYesLabel();
        EXPECT_TRUE(dlg->GetNoLabel().Contains("Keep both")) << dlg->GetNoLabel();
        return m_answer;
    }

private:
    wxString m_message;
    int m_answer;
};

// Every name in folder, hidden ones too.
wxArrayString FilesIn(const wxString& folder)
{
    wxArrayString files;
    wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    for (wxString& f : files)
        f = f.AfterLast(wxFILE_SEP_PATH);
    files.Sort();
    return files;
}

void WriteBytes(const wxString& path, const std::string& bytes)
{
    wxFFile f(path, "wb");
    ASSERT_TRUE(f.IsOpened());
    f.Write(bytes.data(), bytes.size());
}

// Stands on top of the main window's handlers and hands the first run's done
// event to a test action before the main window sees it.
class DoneEventGate : public wxEvtHandler
{
public:
    DoneEventGate(Frame* frame, std::function<void()> beforeDone) : m_frame(frame), m_beforeDone(std::move(beforeDone))
    {
        Bind(wxEVT_DOWNLOAD_DONE, [this](wxDownloadDoneEvent& event) {
            if (auto action = std::move(m_beforeDone)) {
                m_beforeDone = nullptr;
                action();
            }
            event.Skip();
        });
        m_frame->PushEventHandler(this);
    }
    ~DoneEventGate() override { m_frame->RemoveEventHandler(this); }

private:
    Frame* m_frame;
    std::function<void()> m_beforeDone;
};

} // namespace

class ShellDemoSearch : public ShellFixture
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_catalogue.Load(std::string(DEMO_SITE_DATA) + "/catalogue.txt", &error)) << error;
        int port = m_server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        demosite::SiteOptions options;
        options.dataFolder = DEMO_SITE_DATA;
        options.port = port;
        demosite::AddRoutes(m_server, m_catalogue, options);
        m_server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            if (req.path == "/download.php" && m_holdDownload) {
                ++m_held;
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (m_holdDownload && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                --m_held;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_thread = ListenOnThread(m_server);
        m_site = std::make_unique<ScopedEnv>("PLATTERBOX_BASE_URL",
                                             wxString::Format("http://127.0.0.1:%d/", port));
        ShellFixture::SetUp();
        LoadPlugin();
    }

    void TearDown() override
    {
        m_holdDownload = false;
        ShellFixture::TearDown();
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
        m_site.reset();
    }

    // Runs a search from the search bar and waits until the list shows it.
    void SearchFor(const wxString& category, const wxString& text, int hits)
    {
        m_frame->GetCategoryChoice()->SetStringSelection(category);
        m_frame->GetSearchText()->ChangeValue(text);
        Command(wxEVT_BUTTON, Id(ShellCommand::Search));
        ASSERT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); }));
        ASSERT_EQ(m_frame->GetResultList()->GetItemCount(), hits);
    }

    void SelectRowAndPart(long row, int label)
    {
        m_frame->GetResultList()->Select(row);
        wxYield();
        wxStaticText* part = m_frame->GetPartLabel(label);
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetEventObject(part);
        part->GetEventHandler()->ProcessEvent(press);
        ASSERT_EQ(m_frame->SelectedPart(), 1u << label);
    }

    // A preview without the question, up to the picture in the pane.
    PreviewPane* PreviewSelected()
    {
        TheSettings->SetNoPreview(true);
        Command(wxEVT_BUTTON, Id(ShellCommand::Preview));
        EXPECT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); }));
        PreviewPane* pane = m_frame->GetPreviewPane();
        EXPECT_NE(pane, nullptr);
        return pane;
    }

    wxButton* PaneDownload(PreviewPane* pane)
    {
        return pane->GetDownloadButton();
    }

    // "Download selected item", clicked for real, to the end of its run.
    void ClickDownload()
    {
        const wxString before = m_frame->GetStatusLine();
        ClickReally(m_frame->FindWindow(Id(ShellCommand::Download)),
                    [&] { return m_frame->Searches().Busy() || m_frame->GetStatusLine() != before; });
        ASSERT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); }));
    }

    // The delivered plug-in beside one whose service gives no answer.
    void LoadUnreachableWikipedia()
    {
        ASSERT_TRUE(wxCopyFile(wxString(SF_DIST_DIR) + "/Plugins/Wikipedia.so",
                               m_folder.File("Plugins") + wxFILE_SEP_PATH + "Wikipedia.so"));
        ASSERT_TRUE(ThePluginManager->LoadPlugin("Wikipedia"));
    }

    void StopSite()
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    demosite::Catalogue m_catalogue;
    httplib::Server m_server;
    // Download requests wait at the site while set (10 seconds at most).
    std::atomic<bool> m_holdDownload{false};
    std::atomic<int> m_held{0};  // requests waiting now
    std::thread m_thread;
    std::unique_ptr<ScopedEnv> m_site;
};

TEST_F(ShellDemoSearch, SearchFillsTheListThenSavesAndPreviewsACover)
{
    TheSettings->SetLatestLabelType("XBox");
    TheSettings->SetLatestSearch("starfall");
    OpenFrame();
    // Away from the centre, where the windows of other tests on this display open.
    m_frame->SetSize(0, 400, 760, 420);
    ASSERT_EQ(m_frame->GetCategoryChoice()->GetStringSelection(), "XBox");

    // Enter in the search text, as a user would start it.
    m_frame->GetSearchText()->SetFocus();
    wxYield();
    wxCommandEvent enter(wxEVT_TEXT_ENTER, m_frame->GetSearchText()->GetId());
    enter.SetEventObject(m_frame->GetSearchText());
    m_frame->GetSearchText()->GetEventHandler()->ProcessEvent(enter);
    wxListView* list = m_frame->GetResultList();
    ASSERT_TRUE(PumpUntil([&] { return !m_frame->Searches().Busy() && list->GetItemCount() > 0; }));

    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), "Platterbox");
    EXPECT_EQ(list->GetItemText(0, 1), "Starfall Tactics");
    EXPECT_EQ(list->GetItemText(1, 1), "Starfall Tactics 2");
    EXPECT_EQ(TheSettings->GetLatestSearch(), "starfall");

    // Starfall Tactics 2 has front, back and the disc.
    list->Select(1);
    wxYield();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Frame::PartState(m_frame->GetPartLabel(i)), i < 3 ? 1 : 0) << i;
    // A real click on the label.
    ClickReally(m_frame->GetPartLabel(2), [&] { return m_frame->SelectedPart() == 4u; }, wxPoint(10, 5));
    ASSERT_EQ(m_frame->SelectedPart(), 4u);
    wxYield();
    SaveShot(m_frame, "searcher-main-results.png");

    // Saved straight into the save folder, byte for byte the site's file.
    TheSettings->SetAutoSave(true);
    Command(wxEVT_BUTTON, Id(ShellCommand::Download));
    ASSERT_TRUE(m_frame->Searches().Busy());
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); }));
    std::string saved = ReadBytes(m_folder.File("Starfall_Tactics_2-cd.jpg"));
    EXPECT_GT(saved.size(), 1000u);
    EXPECT_TRUE(saved == ReadBytes(wxString(DEMO_SITE_DATA) + "/covers/xbox/starfall_tactics_2-cd.jpg"));

    // Preview: the site has no small pictures, so the question comes first.
    TheSettings->SetNoPreview(false);
    wxTEST_DIALOG(Command(wxEVT_BUTTON, Id(ShellCommand::Preview)), AnswerBox(wxID_YES));
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); }));
    PreviewPane* pane = m_frame->GetPreviewPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetHit(), 1);
    EXPECT_EQ(pane->GetPart(), 4u);
    EXPECT_TRUE(pane->GetScroller()->GetBitmap().IsOk());
}

TEST_F(ShellDemoSearch, NewSearchMakesThePreviewForgetItsRow)
{
    OpenFrame();
    m_frame->SetSize(0, 400, 760, 420);
    TheSettings->SetAutoSave(true);
    AnswerAllDialogs dialogs;

    SearchFor("XBox", "starfall", 2);
    SelectRowAndPart(1, 2);  // Starfall Tactics 2, CD
    PreviewPane* pane = PreviewSelected();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->GetHit(), 1);
    ASSERT_TRUE(PaneDownload(pane)->IsEnabled());

    // A new list: row 1 is now another title.
    SearchFor("PSX2", "neon", 2);
    ASSERT_EQ(m_frame->GetPreviewPane(), pane);
    EXPECT_EQ(pane->GetHit(), -1);
    EXPECT_EQ(pane->GetPart(), 0u);
    EXPECT_FALSE(PaneDownload(pane)->IsEnabled());

    // Saving from the main window leaves the pane's Download off.
    SelectRowAndPart(0, 0);
    Command(wxEVT_BUTTON, Id(ShellCommand::Download));
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); }));
    EXPECT_TRUE(wxFileExists(m_folder.File("Neon_Harbor-front.jpg")));
    EXPECT_FALSE(PaneDownload(pane)->IsEnabled()) << "the picture on view belongs to the old list";
    if (PaneDownload(pane)->IsEnabled()) {
        wxCommandEvent click(wxEVT_BUTTON, PaneDownload(pane)->GetId());
        click.SetEventObject(PaneDownload(pane));
        PaneDownload(pane)->GetEventHandler()->ProcessEvent(click);
        PumpUntil([this] { return !m_frame->Searches().Busy(); });
    }
    EXPECT_FALSE(wxFileExists(m_folder.File("Neon_Harbor__Night_Day-cd.jpg"))) << "row 1 of the new list saved";
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front();
}

TEST_F(ShellDemoSearch, CancelledPreviewShowsNothingAndKeepsThePane)
{
    OpenFrame();
    m_frame->SetSize(0, 400, 760, 420);
    AnswerAllDialogs dialogs;

    SearchFor("XBox", "starfall", 2);
    SelectRowAndPart(1, 2);
    PreviewPane* pane = PreviewSelected();
    ASSERT_NE(pane, nullptr);
    const wxSize picture = pane->GetScroller()->GetBitmap().GetSize();
    ASSERT_TRUE(PaneDownload(pane)->IsEnabled());

    // The next preview waits at the site until the user has cancelled it.
    SelectRowAndPart(0, 0);
    m_holdDownload = true;
    Command(wxEVT_BUTTON, Id(ShellCommand::Preview));
    ThreadWindow* run = m_frame->GetProgressWindow();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(PumpUntil([this] { return m_held == 1; }));
    wxCommandEvent cancel(wxEVT_BUTTON, run->GetCancelButton()->GetId());
    cancel.SetEventObject(run->GetCancelButton());
    run->GetCancelButton()->GetEventHandler()->ProcessEvent(cancel);  // the question is answered Yes
    ASSERT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); }));
    m_holdDownload = false;
    // What the ended run may have queued is handled before it is looked for.
    wxTheApp->ProcessPendingEvents();

    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front();
    ASSERT_EQ(m_frame->GetPreviewPane(), pane);
    EXPECT_EQ(pane->GetHit(), 1);
    EXPECT_EQ(pane->GetPart(), 4u);
    EXPECT_EQ(pane->GetScroller()->GetBitmap().GetSize(), picture);
    EXPECT_TRUE(PaneDownload(pane)->IsEnabled());
    EXPECT_TRUE(m_frame->IsEnabled());
}

TEST_F(ShellDemoSearch, NoSecondRunBeforeTheLastRunIsReported)
{
    OpenFrame();
    m_frame->SetSize(0, 400, 760, 420);
    AnswerAllDialogs dialogs;
    m_frame->GetCategoryChoice()->SetStringSelection("XBox");
    m_frame->GetSearchText()->ChangeValue("starfall");

    // The first run has closed, but its done event has not yet reached the
    // main window: a Search click there.
    const SearchRun* first = nullptr;
    const SearchRun* afterClick = nullptr;
    bool enabledInBetween = true;
    {
        DoneEventGate gate(m_frame, [&] {
            enabledInBetween = m_frame->IsEnabled();
            m_frame->GetCategoryChoice()->SetStringSelection("PSX2");
            m_frame->GetSearchText()->ChangeValue("neon");
            Command(wxEVT_BUTTON, Id(ShellCommand::Search));
            afterClick = m_frame->Searches().Current().get();
        });
        Command(wxEVT_BUTTON, Id(ShellCommand::Search));
        first = m_frame->Searches().Current().get();
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); }));
    }
    EXPECT_FALSE(enabledInBetween) << "the windows are usable before the run is reported";
    EXPECT_EQ(afterClick, first) << "a second run started before the first was reported";
    wxListView* list = m_frame->GetResultList();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(1, 1), "Starfall Tactics 2");
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front();

    // Once reported, the next search runs to its end.
    SearchFor("PSX2", "neon", 2);
    EXPECT_EQ(list->GetItemText(1, 1), "Neon Harbor: Night/Day");
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front();
}

// A save says where the cover went, in the status line, with a way to open
// the folder; a name that is taken is never replaced without the user's word.
TEST_F(ShellDemoSearch, SavingSaysWhereTheCoverWentAndNeverReplacesIt)
{
    OpenFrame();
    m_frame->SetSize(0, 400, 760, 420);
    TheSettings->SetAutoSave(false);
    TheSettings->SetRememberLastSave(false);
    TempDir chosen;
    const wxString folder = chosen.Path().BeforeLast(wxFILE_SEP_PATH);
    m_frame->SetFolderChooser([&](const wxString&, const wxString&, wxWindow*) { return folder; });
    std::vector<wxString> opened;
    m_frame->SetFolderOpener([&](const wxString& f) { opened.push_back(f); });
    SearchFor("XBox", "starfall", 2);
    SelectRowAndPart(1, 2);  // Starfall Tactics 2, CD
    const wxString saved = chosen.File("Starfall_Tactics_2-cd.jpg");
    const std::string original = ReadBytes(wxString(DEMO_SITE_DATA) + "/covers/xbox/starfall_tactics_2-cd.jpg");
    ASSERT_GT(original.size(), 1000u);

    {
        GTestModalHook noDialog(__FILE__, __LINE__, __func__);  // no box interrupts
        ClickDownload();
    }
    EXPECT_TRUE(ReadBytes(saved) == original);
    EXPECT_EQ(m_frame->GetStatusLine(), "Saved as " + saved);
    wxButton* open = m_frame->GetOpenFolderButton();
    ASSERT_TRUE(open->IsShown());
    ClickReally(open, [&] { return !opened.empty(); });
    EXPECT_EQ(opened, std::vector<wxString>{folder});

    // The name is taken now. The user is asked, each answer kept to.
    WriteBytes(saved, "saved last week");
    const wxString question = "A file named Starfall_Tactics_2-cd.jpg is already in the folder " + folder +
                              ".\n\nReplace it with the new cover, or keep both and save the new one under a "
                              "numbered name?";
    const wxString second = chosen.File("Starfall_Tactics_2-cd-2.jpg");
    wxTEST_DIALOG(ClickDownload(), AnswerNameTaken(question, wxID_NO));  // Keep both
    EXPECT_TRUE(ReadBytes(second) == original);
    EXPECT_EQ(ReadBytes(saved), "saved last week");
    EXPECT_EQ(m_frame->GetStatusLine(), "Saved as " + second);

    wxTEST_DIALOG(ClickDownload(), AnswerNameTaken(question, wxID_CANCEL));
    EXPECT_EQ(ReadBytes(saved), "saved last week");
    EXPECT_EQ(FilesIn(chosen.Path()), wxSplit("Starfall_Tactics_2-cd-2.jpg,Starfall_Tactics_2-cd.jpg", ','))
        << "nothing new, nothing left unfinished";
    EXPECT_EQ(m_frame->GetStatusLine(), "");
    EXPECT_FALSE(open->IsShown());

    wxTEST_DIALOG(ClickDownload(), AnswerNameTaken(question, wxID_YES));  // Replace
    EXPECT_TRUE(ReadBytes(saved) == original);
    EXPECT_EQ(FilesIn(chosen.Path()).size(), 2u);
    EXPECT_EQ(m_frame->GetStatusLine(), "Saved as " + saved);

    // Saving without a question keeps both under a numbered name, and says so.
    TheSettings->SetAutoSave(true);
    WriteBytes(m_folder.File("Starfall_Tactics_2-cd.jpg"), "saved last week");
    {
        GTestModalHook noDialog(__FILE__, __LINE__, __func__);
        Command(wxEVT_BUTTON, Id(ShellCommand::Download));
        ASSERT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); }));
    }
    EXPECT_EQ(ReadBytes(m_folder.File("Starfall_Tactics_2-cd.jpg")), "saved last week");
    EXPECT_TRUE(ReadBytes(m_folder.File("Starfall_Tactics_2-cd-2.jpg")) == original);
    EXPECT_EQ(m_frame->GetStatusLine(), "Saved as " + m_folder.File("Starfall_Tactics_2-cd-2.jpg") +
                                            " (Starfall_Tactics_2-cd.jpg was taken)");
}

// A save that fails says why, and leaves nothing behind.
TEST_F(ShellDemoSearch, FailedSaveSaysWhy)
{
    OpenFrame();
    m_frame->SetSize(0, 400, 760, 420);
    TheSettings->SetAutoSave(true);
    SearchFor("XBox", "starfall", 2);
    SelectRowAndPart(1, 2);
    const wxArrayString before = FilesIn(m_folder.Path());
    auto* handler = dynamic_cast<FrameCommands*>(m_frame->GetEventHandler());
    ASSERT_NE(handler, nullptr);

    // A part the hit does not have (the preview window passes its own part).
    wxTEST_DIALOG(
        {
            handler->DownloadHit(1, SF_PART_INSIDE);
            ASSERT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); }));
        },
        ExpectMessage("Platterbox has no Inside of \"Starfall Tactics 2\", so nothing was saved.", "Error"));

    // A folder that takes no file (not even from root): said before anything is fetched.
    TheSettings->SetSaveTo("/sys");
    wxTEST_DIALOG(Command(wxEVT_BUTTON, Id(ShellCommand::Download)),
                  ExpectMessage("The cover could not be saved in the folder /sys:\nPermission denied", "Error"));
    EXPECT_FALSE(m_frame->Searches().Busy());

    // The site went away after the search.
    TheSettings->SetSaveTo(m_folder.Path());
    StopSite();
    wxTEST_DIALOG(
        {
            Command(wxEVT_BUTTON, Id(ShellCommand::Download));
            ASSERT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); }));
        },
        ExpectMessage("Platterbox could not be reached, so the cover was not saved.\n\n"
                      "Check the network connection and the proxy in the configuration.",
                      "Error"));
    EXPECT_EQ(FilesIn(m_folder.Path()), before);
    EXPECT_EQ(m_frame->GetStatusLine(), "");
}

// A site that gives no answer is named, beside the hits of the others; with
// no hits at all the search does not say "No results found".
TEST_F(ShellDemoSearch, SearchSaysWhichSitesCouldNotBeReached)
{
    ScopedEnv nowhere("WIKIPEDIA_API_URL", "http://127.0.0.1:1/w/api.php");
    LoadUnreachableWikipedia();
    TheSettings->SetLatestLabelType("XBox");
    OpenFrame();
    m_frame->SetSize(0, 400, 760, 420);
    m_frame->GetSearchText()->ChangeValue("starfall");
    wxListView* list = m_frame->GetResultList();
    {
        GTestModalHook noDialog(__FILE__, __LINE__, __func__);
        ClickReally(m_frame->FindWindow(Id(ShellCommand::Search)),
                    [&] { return m_frame->Searches().Busy() || list->GetItemCount() > 0; });
        ASSERT_TRUE(PumpUntil([this] { return !m_frame->Searches().Busy(); }));
    }
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), "Platterbox");
    EXPECT_EQ(m_frame->GetStatusLine(), "Wikipedia could not be reached.");

    // Nothing answers now.
    ASSERT_TRUE(ThePluginManager->UnloadPlugin("Wikipedia"));
    StopSite();
    wxTEST_DIALOG(SearchFor("XBox", "starfall", 0),
                  ExpectMessage("Platterbox could not be reached.\n\n"
                                "Check the network connection and the proxy in the configuration.",
                                "Message"));
    EXPECT_EQ(m_frame->GetStatusLine(), "Platterbox could not be reached.");
}
