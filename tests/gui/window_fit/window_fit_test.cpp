// Each of the searcher's windows and dialogs shows its contents whole:
// every control inside the window at least at its best size, trees with
// every item in view, never smaller than the window's designed size, and
// pictures drawn sharp on a scaled screen.

#include "assets/BuiltinPictures.h"
#include "plugin_host/SettingsOptions.h"
#include "plugin_host/PluginManager.h"
#include "searcher/engine/ThreadWindow.h"
#include "searcher/shell/Frame.h"
#include "searcher/windows/AboutDialog.h"
#include "searcher/windows/SplashScreen.h"
#include "searcher/windows/ConfigurationWindow.h"
#include "gui/Icons.h"
#include "settings/Languages.h"
#include "gui/MessageBox.h"
#include "settings/TheSettings.h"
#include "tests/gui/GuiTest.h"
#include "tests/gui/WindowFit.h"
#include "tests/support/TempDir.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/dcclient.h>
#include <wx/filefn.h>
#include <wx/listctrl.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>

#include <cstring>
#include <memory>

namespace {

void Settle()
{
    SettleWindows();
}

class WindowsFit : public testing::Test
{
protected:
    void SetUp() override
    {
        WriteTextFile(m_app.File("SleeveFind.ini"), "[Options]\nSaveTo=" + m_app.Path() + "\n");
        m_settings = std::make_unique<ProgramSettings>(Settings::Program::Searcher, m_app.Path());
        m_settings->SetLanguageName("English");
        SetLanguageProgramFolder(wxString(SF_DIST_DIR) + "/");
        BuildIconList();
        BuildLanguageList();
        const wxString plugins = m_app.File("Plugins/");
        ASSERT_TRUE(wxMkdir(plugins));
        ASSERT_TRUE(wxCopyFile(PLATTERBOX_SO, plugins + "Platterbox.so"));
        ThePluginManager = new PluginManager(plugins, PluginsEnabledIn(*m_settings));
        ConfigurationModel::SetPluginFolder(plugins);
    }

    void TearDown() override
    {
        ConfigurationModel::SetPluginFolder(wxString());
        delete ThePluginManager;
        ThePluginManager = nullptr;
        SetLanguageProgramFolder(wxString());
        Settle();
    }

    // Every test runs at the scale it was asked for, or it proves nothing.
    static void ExpectScale(wxWindow* window)
    {
        EXPECT_EQ(window->GetContentScaleFactor(), RequestedScale());
    }

    TempDir m_app;
    std::unique_ptr<Settings> m_settings;
};

} // namespace

TEST_F(WindowsFit, MainWindowWithHits)
{
    auto* frame = new Frame("SleeveFind");
    frame->Show();
    frame->GetHits() = {{"Platterbox", "Starfall Tactics", 0, 1 | 2}, {"Platterbox", "Starfall Tactics 2", 1, 1 | 2 | 4},
                        {"Platterbox", "Best of 2004: the complete collection", 2, 1}};
    frame->ShowSearchResults();
    frame->GetResultList()->Select(1);
    Settle();
    ExpectScale(frame);
    SaveWindowShot(frame, "main-window");
    ExpectShowsWhole(frame, "main window");
    EXPECT_GE(frame->GetClientSize().x, 549);
    EXPECT_GE(frame->GetClientSize().y, 247);
    delete frame;
}

TEST_F(WindowsFit, ConfigurationDialogShowsItsWholeTreeAndEveryPage)
{
    auto* dialog = new ConfigurationWindow(nullptr, false);
    dialog->Show();
    Settle();
    ExpectScale(dialog);
    ExpectShowsWhole(dialog, "configuration");
    EXPECT_GE(dialog->GetSize().x, 375);
    EXPECT_GE(dialog->GetSize().y, 400);
    for (int page = ConfigurationWindow::PageTargetFolder; page <= ConfigurationWindow::PageLast; ++page) {
        ASSERT_TRUE(dialog->SelectPage(page)) << page;
        Settle();
        ExpectShowsWhole(dialog, "configuration page " + std::to_string(page));
        if (page == ConfigurationWindow::PagePlugins || page == ConfigurationWindow::PageAutoUpdate ||
            page == ConfigurationWindow::PageLanguage)
            SaveWindowShot(dialog, "configuration-" + std::to_string(page));
    }
    dialog->Destroy();
}

TEST_F(WindowsFit, AboutBoxWithItsGroupsOpen)
{
    About about(nullptr);
    about.Show();
    Settle();
    ExpectScale(&about);
    wxTreeCtrl* tree = about.GetTree();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(tree->GetRootItem(), cookie); c.IsOk();
         c = tree->GetNextChild(tree->GetRootItem(), cookie))
        tree->Expand(c);   // the root itself is hidden
    Settle();
    SaveWindowShot(&about, "about");
    ExpectShowsWhole(&about, "about box");
}

TEST_F(WindowsFit, MessageBoxesWithLongAndShortTexts)
{
    bool dontAsk = false;
    wxTEST_DIALOG(Vesko_MessageBox("Do you want to update the following files?\n\nSleeveFind\nUpdater\n"
                                   "Plugins/Platterbox.so\nlanguages/nl/SleeveFind.mo",
                                   "Message", wxYES_NO | wxICON_INFORMATION, nullptr, &dontAsk),
                  ExpectFit("message-update-question", wxSize(98, 94)));
    wxTEST_DIALOG(Vesko_MessageBox("Ok", "Message", wxOK | wxICON_ERROR), ExpectFit("message-short", wxSize(98, 94)));
}

TEST_F(WindowsFit, ProgressWindowHoldsItsCancelButton)
{
    auto* window = new ThreadWindow(nullptr);
    window->Show();
    Settle();
    ExpectScale(window);
    ExpectShowsWhole(window, "progress window");
    // Drawn from the double-size picture on a scaled screen, at the designed size.
    wxBitmapButton* cancel = window->GetCancelButton();
    EXPECT_EQ(cancel->GetSize(), wxSize(21, 21));
    SaveWindowShot(window, "progress");
    window->Destroy();
}

TEST_F(WindowsFit, SplashPictureIsSharpAtTheScreensScale)
{
    auto* splash = new SplashScreen({});
    Settle();
    ExpectScale(splash);
    EXPECT_EQ(splash->GetSize(), wxSize(420, 150));
    const double scale = splash->GetContentScaleFactor();
    const wxBitmap picture = SplashScreen::PictureFor(scale);
    ASSERT_TRUE(picture.IsOk());
    // As many pixels as the screen has there, so nothing is enlarged.
    EXPECT_EQ(picture.GetWidth(), 386 * scale);
    EXPECT_EQ(picture.GetHeight(), 99 * scale);
    EXPECT_EQ(picture.GetScaleFactor(), scale);
    EXPECT_TRUE(wxRect(splash->GetClientSize()).Contains(wxRect(wxPoint(17, 15), picture.GetLogicalSize())));
    // The version text stays inside the window.
    wxClientDC dc(splash);
    dc.SetFont(wxFont(18, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));
    const wxSize text = dc.GetTextExtent(SplashScreen::VersionText());
    EXPECT_TRUE(wxRect(splash->GetClientSize()).Contains(wxRect(SplashScreen::VersionTextOrigin(), text)));
    SaveWindowShot(splash, "splash");
    splash->Destroy();
    Settle();
}

TEST_F(WindowsFit, LargerPicturesComeWithTheirDoubleSizeDrawing)
{
    // The bundles hand out the drawings themselves, not enlargements.
    auto same = [](const wxBitmap& shown, const char* name) {
        const BuiltinPicture* drawn = FindBuiltinPicture(name);
        if (drawn == nullptr)
            return false;
        wxMemoryInputStream stream(drawn->data, drawn->size);
        const wxImage image(stream, wxBITMAP_TYPE_PNG);
        const wxImage pixels = shown.ConvertToImage();
        return image.IsOk() && pixels.GetSize() == image.GetSize() &&
               memcmp(pixels.GetData(), image.GetData(), image.GetWidth() * image.GetHeight() * 3) == 0;
    };
    const struct {
        MessageBoxIcon kind;
        const char* name;
    } messages[] = {{MessageBoxIcon::Error, "msg-error@2x"}, {MessageBoxIcon::Question, "msg-question@2x"},
                    {MessageBoxIcon::Warning, "msg-warning@2x"}, {MessageBoxIcon::Information, "msg-information@2x"}};
    for (const auto& m : messages) {
        const wxBitmapBundle pictures = GetBuiltinMessagePictures(m.kind);
        EXPECT_EQ(pictures.GetDefaultSize(), wxSize(32, 32)) << m.name;
        EXPECT_TRUE(same(pictures.GetBitmap(wxSize(64, 64)), m.name)) << m.name;
    }
    EXPECT_TRUE(same(GetCancelPictures(kIconCancelHover).GetBitmap(wxSize(42, 42)), "cancel-hover@2x"));
    EXPECT_TRUE(same(SplashScreen::PictureFor(2), "splash@2x"));
}
