// Closing the Updater's window while one of its requests is still waiting for
// the server: the request stops, the window closes only once the step has
// unwound, and no file is left half-installed.
#include "tests/gui/updater/UpdaterGuiTest.h"
#include "tests/support/XWindows.h"
#include "tools/update-server/UpdateServer.h"
#include "platform/Md5.h"
#include "updater/MyFrame.h"

#include <httplib.h>
#include <wx/app.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/weakref.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// The reference server in this process. The first request of the slow
// action calls onSlow (on the server's thread) and is answered only after a
// long pause, or when the server goes.
class SlowServer
{
public:
    SlowServer(const wxString& release, const wxString& database)
    {
        std::string error;
        m_ok = m_update.Open(std::string(release.utf8_str()), std::string(database.utf8_str()), &error);
        EXPECT_TRUE(m_ok) << error;
        m_update.Mount(m_server);
        m_server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            const std::string action = req.get_param_value("action");
            std::function<void()> onSlow;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                ++m_counts[action];
                if (action == m_slowAction && m_onSlow)
                    onSlow = std::move(m_onSlow);
            }
            if (onSlow) {
                onSlow();
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait_for(lock, std::chrono::seconds(5), [this] { return m_ending; });
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        m_env = std::make_unique<ScopedEnv>("SLEEVEFIND_UPDATE_SERVER", wxString::Format("http://127.0.0.1:%d/", m_port));
    }
    ~SlowServer()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_ending = true;
        }
        m_wake.notify_all();
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Ok() const { return m_ok && m_port > 0; }
    void SlowDown(const std::string& action, std::function<void()> onSlow)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_slowAction = action;
        m_onSlow = std::move(onSlow);
    }
    int Count(const std::string& action)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_counts[action];
    }

private:
    updsrv::UpdateServer m_update;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_ok = false;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_ending = false;
    std::string m_slowAction;
    std::function<void()> m_onSlow;
    std::map<std::string, int> m_counts;
    std::unique_ptr<ScopedEnv> m_env;
};

class UpdaterClose : public UpdaterServerTest
{
protected:
    void SetUp() override
    {
        UpdaterServerTest::SetUp();
        ASSERT_TRUE(CopyInto(FV_SEARCHER, Rel("SleeveFind")));
        ASSERT_TRUE(CopyInto(PLUGIN_WIDE, Rel("Platterbox.so")));
        ASSERT_TRUE(CopyInto(CATALOG_DIR "/versioned.mo", Rel("nl_NL.mo")));
        WriteBytes(Rel("logo.png"), "new logo");
        WriteBytes(Rel("nl.png"), "dutch flag");
        WriteBytes(Rel("de.png"), "german flag");
        WriteBytes(Rel("manifest.txt"), "[SleeveFind]\nversion = 2.3.4\n"
                                        "[Platterbox.so]\nversion = 1.0.7\n"
                                        "[nl_NL.mo]\nversion = 2.3.4\n"
                                        "[logo.png]\nversion = 1.2.0\n"
                                        "[nl.png]\nversion = 1.0.0\n"
                                        "[de.png]\nversion = 1.0.0\n");
        // Installed: an older searcher and logo, and two current flags.
        ASSERT_TRUE(CopyInto(FV_UPDATER, App("SleeveFind")));
        WriteBytes(App("images/logo.png"), "old logo");
        WriteBytes(App("images/nl.png"), "dutch flag");
        WriteBytes(App("images/de.png"), "german flag");
        m_slow = std::make_unique<SlowServer>(m_dir.File("rel"), m_dir.File("acc.db"));
        ASSERT_TRUE(m_slow->Ok());
    }
    void TearDown() override
    {
        if (m_frame && !m_frame->IsClosing())
            m_frame->Destroy();
        wxTheApp->ProcessIdle();
        m_slow.reset();
        UpdaterServerTest::TearDown();
    }

    // Shows the window; its first idle moment runs the check.
    void Open()
    {
        m_frame = new MyFrame("Updater v1.2.0", false, m_dir.File("app/"));
        m_frame->SetLauncher([this](const wxString& path) { m_launched.push_back(path); });
        NO_DIALOG(m_frame->Show(); Settle());
        ASSERT_EQ(m_frame->GetItems().size(), 4u);
        ASSERT_EQ(m_frame->GetState(), UpdaterState::Ready);
    }
    // The first request of action is held, and meanwhile the window gets
    // the close request its close box would send.
    void CloseDuring(const std::string& action)
    {
        m_slow->SlowDown(action, [this] { m_closeSent = CloseWindowOf(getpid(), "Updater v1.2.0", 2); });
    }

    std::unique_ptr<SlowServer> m_slow;
    std::atomic<bool> m_closeSent{false};
    wxWeakRef<MyFrame> m_frame;
    std::vector<wxString> m_launched;
};

TEST_F(UpdaterClose, DuringTheCheck)
{
    Open();
    // The check again, this time with a slow answer, and a picture the
    // server dropped since.
    WriteBytes(App("images/old.png"), "unlisted");
    CloseDuring("check");
    wxString asked;
    wxTEST_DIALOG(m_frame->RunCheck(), ExpectBox(wxID_NO, &asked));
    ASSERT_TRUE(m_closeSent);
    // Still there when the step returns: destroyed only after it has unwound.
    ASSERT_TRUE(m_frame);
    EXPECT_TRUE(m_frame->IsClosing());
    EXPECT_EQ(asked, "Launch main program?");
    EXPECT_TRUE(m_launched.empty());
    // The check stopped: no clean-up on a cut-short answer.
    EXPECT_TRUE(wxFileName::Exists(App("images/old.png")));
    EXPECT_EQ(m_slow->Count("check"), 2);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(m_frame);
    EXPECT_FALSE(m_log->HasError()) << m_log->AllText();
}

TEST_F(UpdaterClose, DuringADownload)
{
    StoreNewLogin("jo", "secret");
    Open();
    // logo.png comes first; its download is the slow one.
    CloseDuring("download");
    wxString asked;
    wxTEST_DIALOG(m_frame->Upgrade(), ExpectBox(wxID_NO, &asked));
    ASSERT_TRUE(m_closeSent);
    ASSERT_TRUE(m_frame);
    EXPECT_TRUE(m_frame->IsClosing());
    EXPECT_EQ(asked, "Launch main program?"); // not "Everything has been updated"
    // The file being installed is the old one; nothing half-written is left,
    // and the files after it were not touched.
    EXPECT_EQ(ReadBytes(App("images/logo.png")), "old logo");
    EXPECT_TRUE(LeftOvers(m_dir.File("app")).empty()) << wxJoin(LeftOvers(m_dir.File("app")), ' ');
    EXPECT_EQ(m_slow->Count("download"), 1);
    EXPECT_EQ(ReadBytes(App("SleeveFind")), ReadBytes(FV_UPDATER));
    EXPECT_FALSE(wxFileName::Exists(App("Plugins/Platterbox.so")));
    EXPECT_TRUE(m_launched.empty());
    EXPECT_FALSE(m_log->HasError()) << m_log->AllText();
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(m_frame);
}

} // namespace
