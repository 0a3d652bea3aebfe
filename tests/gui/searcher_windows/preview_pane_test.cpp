#include "searcher/windows/PreviewPane.h"
#include "settings/TheSettings.h"
#include "tests/gui/GuiTest.h"
#include "tests/gui/searcher_windows/Screenshot.h"
#include "tests/support/TempDir.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/file.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

namespace {

const char kNoPreview[] = "The preview couldn't be loaded for some kind of reason!";

// Answers the error box and checks its text and caption.
class ExpectPreviewError : public wxExpectModal<wxMessageDialog>
{
public:
    ExpectPreviewError() : wxExpectModal<wxMessageDialog>(wxID_OK) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage(), kNoPreview);
        EXPECT_EQ(dlg->GetTitle(), "Error");
        EXPECT_TRUE(dlg->GetMessageDialogStyle() & wxICON_ERROR);
        return wxID_OK;
    }
};

// Two colours split at x = width / 2, so a drawing offset shows.
wxString WritePicture(const TempDir& dir, const wxString& name, int width, int height, wxBitmapType type)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width / 2, height), 200, 30, 30);
    image.SetRGB(wxRect(width / 2, 0, width - width / 2, height), 30, 30, 200);
    const wxString path = dir.File(name);
    EXPECT_TRUE(image.SaveFile(path, type));
    return path;
}

struct Call {
    long row;
    uint32_t part;
    bool buttonEnabledDuringCall;
};

class PreviewPaneTest : public testing::Test
{
protected:
    // The fixtures are written as PNG and JPEG.
    static void SetUpTestSuite()
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxInitAllImageHandlers();
    }

    // The pane's parent is a main window in the top left corner, far from
    // the middle of the screen, so centring on it and on the screen differ.
    void SetUp() override
    {
        m_main = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(10, 10), wxSize(320, 240));
        m_main->Show();
        Settle();
    }

    void TearDown() override
    {
        if (m_pane)
            m_pane->Destroy();
        Settle();
        if (m_main)
            m_main->Destroy();
        Settle();
    }

    PreviewPane* Open(long row, uint32_t part, const wxString& path)
    {
        m_pane = new PreviewPane(m_main, row, part, path, [this](long r, uint32_t p) {
            m_calls.push_back({r, p, DownloadButton()->IsEnabled()});
        });
        Settle();
        return m_pane;
    }

    wxButton* DownloadButton() const { return m_pane->GetDownloadButton(); }

    void ClickDownload()
    {
        wxCommandEvent click(wxEVT_BUTTON, DownloadButton()->GetId());
        click.SetEventObject(DownloadButton());
        DownloadButton()->GetEventHandler()->ProcessEvent(click);
    }

    TempDir m_dir;
    wxWeakRef<wxFrame> m_main;
    wxWeakRef<PreviewPane> m_pane;
    std::vector<Call> m_calls;
};

} // namespace

TEST_F(PreviewPaneTest, ShowsThePictureUnscaledAtTheTopLeft)
{
    const wxString png = WritePicture(m_dir, "front.png", 120, 90, wxBITMAP_TYPE_PNG);
    Open(4, 2, png);
    // The title tells the picture's real size.
    EXPECT_EQ(m_pane->GetTitle(), wxString::FromUTF8("Preview \u2014 120\u00d790"));
    EXPECT_TRUE(m_pane->GetIcon().IsOk());
    EXPECT_EQ(m_pane->GetHit(), 4);
    EXPECT_EQ(m_pane->GetPart(), 2u);
    EXPECT_TRUE(DownloadButton()->IsEnabled());
    EXPECT_EQ(DownloadButton()->GetLabel(), "Download");
    wxButton* close = m_pane->GetCloseButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetLabel(), "Close");

    PreviewPaneScroller* scroller = m_pane->GetScroller();
    ASSERT_TRUE(scroller->GetBitmap().IsOk());
    EXPECT_EQ(scroller->GetBitmap().GetSize(), wxSize(120, 90));
    EXPECT_EQ(scroller->GetVirtualSize(), scroller->GetClientSize()) << "a small picture needs no scrolling";
    EXPECT_GE(scroller->GetClientSize().x, 300 - 6);

    const wxImage shot = SaveScreenshot(m_pane, "preview-pane");
    ASSERT_TRUE(shot.IsOk());
    const wxPoint origin = scroller->GetScreenPosition() - m_pane->GetScreenPosition();
    auto colourAt = [&](int x, int y) {
        return wxColour(shot.GetRed(origin.x + x, origin.y + y), shot.GetGreen(origin.x + x, origin.y + y),
                               shot.GetBlue(origin.x + x, origin.y + y))
            .GetAsString(wxC2S_CSS_SYNTAX);
    };
    EXPECT_EQ(colourAt(0, 0), wxColour(200, 30, 30).GetAsString(wxC2S_CSS_SYNTAX));
    EXPECT_EQ(colourAt(59, 89), wxColour(200, 30, 30).GetAsString(wxC2S_CSS_SYNTAX));
    EXPECT_EQ(colourAt(60, 0), wxColour(30, 30, 200).GetAsString(wxC2S_CSS_SYNTAX));
    EXPECT_EQ(colourAt(119, 89), wxColour(30, 30, 200).GetAsString(wxC2S_CSS_SYNTAX));
    EXPECT_NE(colourAt(121, 10), wxColour(30, 30, 200).GetAsString(wxC2S_CSS_SYNTAX)) << "not stretched";
    EXPECT_NE(colourAt(10, 91), wxColour(200, 30, 30).GetAsString(wxC2S_CSS_SYNTAX)) << "not stretched";
}

TEST_F(PreviewPaneTest, ShowImageReplacesThePicture)
{
    Open(1, 1, WritePicture(m_dir, "a.png", 100, 100, wxBITMAP_TYPE_PNG));
    m_pane->ShowImage(7, 128, WritePicture(m_dir, "b.jpg", 900, 700, wxBITMAP_TYPE_JPEG));
    Settle();
    EXPECT_EQ(m_pane->GetHit(), 7);
    EXPECT_EQ(m_pane->GetPart(), 128u);
    EXPECT_TRUE(DownloadButton()->IsEnabled());
    EXPECT_EQ(m_pane->GetTitle(), wxString::FromUTF8("Preview \u2014 900\u00d7700"));
    PreviewPaneScroller* scroller = m_pane->GetScroller();
    EXPECT_EQ(scroller->GetBitmap().GetSize(), wxSize(900, 700));
    // Larger than the area: scrolled in steps of 20 pixels, not shrunk.
    EXPECT_EQ(scroller->GetVirtualSize(), wxSize(900, 700));
    int stepX = 0, stepY = 0;
    scroller->GetScrollPixelsPerUnit(&stepX, &stepY);
    EXPECT_EQ(stepX, 20);
    EXPECT_EQ(stepY, 20);
    scroller->Scroll(3, 2);
    EXPECT_EQ(scroller->GetViewStart(), wxPoint(3, 2));
    EXPECT_EQ(scroller->CalcUnscrolledPosition(wxPoint(0, 0)), wxPoint(60, 40));
}

TEST_F(PreviewPaneTest, DownloadCallsBackWithRowAndPart)
{
    Open(3, 16, WritePicture(m_dir, "c.png", 50, 50, wxBITMAP_TYPE_PNG));
    ClickDownload();
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].row, 3);
    EXPECT_EQ(m_calls[0].part, 16u);
    EXPECT_FALSE(m_calls[0].buttonEnabledDuringCall);
    EXPECT_TRUE(DownloadButton()->IsEnabled());

    m_pane->ShowImage(5, 4, WritePicture(m_dir, "d.png", 50, 50, wxBITMAP_TYPE_PNG));
    // A real click on the button.
    wxUIActionSimulator sim;
    const wxRect rect = DownloadButton()->GetScreenRect();
    sim.MouseMove(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    Settle();
    sim.MouseClick();
    PumpUntil([&] { return m_calls.size() > 1; });
    ASSERT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(m_calls[1].row, 5);
    EXPECT_EQ(m_calls[1].part, 4u);

    m_pane->EnableDownload(false);
    EXPECT_FALSE(DownloadButton()->IsEnabled());
    sim.MouseClick();
    Settle();
    EXPECT_EQ(m_calls.size(), 2u) << "a disabled button calls nothing";
    m_pane->EnableDownload(true);
    EXPECT_TRUE(DownloadButton()->IsEnabled());
}

TEST_F(PreviewPaneTest, UnusablePictureSaysSoAndKeepsDownloadOff)
{
    const wxString good = WritePicture(m_dir, "good.png", 80, 60, wxBITMAP_TYPE_PNG);
    WriteTextFile(m_dir.File("broken.png"), "this is not a picture");
    {
        // A truncated JPEG: the right header, then nothing.
        wxImage big(400, 400);
        big.SaveFile(m_dir.File("full.jpg"), wxBITMAP_TYPE_JPEG);
        wxFile in(m_dir.File("full.jpg"));
        char head[64];
        ASSERT_EQ(in.Read(head, sizeof head), ssize_t(sizeof head));
        wxFile out(m_dir.File("cut.jpg"), wxFile::write);
        out.Write(head, sizeof head);
    }
    Open(1, 1, good);
    const struct {
        const char* name;
        wxString path;
    } cases[] = {
        {"empty path", ""},
        {"missing file", m_dir.File("gone.png")},
        {"not a picture", m_dir.File("broken.png")},
        {"truncated JPEG", m_dir.File("cut.jpg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxTEST_DIALOG(m_pane->ShowImage(9, 8, c.path), ExpectPreviewError());
        EXPECT_FALSE(DownloadButton()->IsEnabled());
        m_pane->EnableDownload(true);
        EXPECT_FALSE(DownloadButton()->IsEnabled()) << "nothing loaded for row 9 to save";
        EXPECT_EQ(m_pane->GetHit(), 9);
        // The earlier picture stays on view.
        EXPECT_EQ(m_pane->GetScroller()->GetBitmap().GetSize(), wxSize(80, 60));
    }
    // A window opened on a failed preview shows the message too.
    m_pane->Destroy();
    Settle();
    wxTEST_DIALOG(Open(2, 2, m_dir.File("broken.png")), ExpectPreviewError());
    EXPECT_FALSE(DownloadButton()->IsEnabled());
    EXPECT_FALSE(m_pane->GetScroller()->GetBitmap().IsOk());
}

TEST_F(PreviewPaneTest, CloseButtonTellsTheOwnerAndDestroysThePane)
{
    Open(1, 1, WritePicture(m_dir, "e.png", 40, 40, wxBITMAP_TYPE_PNG));
    int closed = 0;
    m_pane->SetOnClose([&] { ++closed; });
    wxCommandEvent click(wxEVT_BUTTON, m_pane->GetCloseButton()->GetId());
    m_pane->GetCloseButton()->GetEventHandler()->ProcessEvent(click);
    Settle();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(m_pane);
}

TEST_F(PreviewPaneTest, OpensCentredAtItsMinimumSizeWithoutSavedPlacement)
{
    ProgramSettings settings(Settings::Program::Searcher, m_dir.Path());
    settings.SetSavePosition(false);
    Open(1, 1, WritePicture(m_dir, "f.png", 40, 40, wxBITMAP_TYPE_PNG));
    const wxSize size = m_pane->GetSize();
    EXPECT_EQ(size, m_pane->GetMinSize());
    EXPECT_GE(m_pane->GetScroller()->GetSize().x, 300);
    EXPECT_GE(m_pane->GetScroller()->GetSize().y, 300);
    const wxRect screen = wxDisplay(0u).GetGeometry();
    EXPECT_NEAR(m_pane->GetPosition().x, (screen.width - size.x) / 2, 1);
    EXPECT_NEAR(m_pane->GetPosition().y, (screen.height - size.y) / 2, 1);
    m_pane->Destroy();
    Settle();
    EXPECT_EQ(settings.GetSizePreviewX(), -1) << "nothing stored without SavePosition";
}

TEST_F(PreviewPaneTest, SavedPlacementIsUsedAndWrittenBack)
{
    ProgramSettings settings(Settings::Program::Searcher, m_dir.Path());
    settings.SetSavePosition(true);
    settings.SetSavedPreviewX(-1);
    settings.SetSavedPreviewY(200);
    settings.SetSizePreviewX(500);
    settings.SetSizePreviewY(400);
    Open(1, 1, WritePicture(m_dir, "g.png", 40, 40, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(m_pane->GetSize(), wxSize(500, 400));
    const wxRect screen = wxDisplay(0u).GetGeometry();
    EXPECT_NEAR(m_pane->GetPosition().x, (screen.width - 500) / 2, 1);
    EXPECT_EQ(m_pane->GetPosition().y, 200);

    m_pane->SetSize(130, 170, 520, 410);
    Settle();
    m_pane->Close();
    Settle();
    ASSERT_FALSE(m_pane);
    EXPECT_EQ(settings.GetSavedPreviewX(), 130);
    EXPECT_EQ(settings.GetSavedPreviewY(), 170);
    EXPECT_EQ(settings.GetSizePreviewX(), 520);
    EXPECT_EQ(settings.GetSizePreviewY(), 410);
    EXPECT_FALSE(settings.GetIsPreviewMaximized());
    EXPECT_FALSE(settings.GetIsPreviewMinimized());
}

TEST_F(PreviewPaneTest, FitToWindowShowsTheWholePictureAndIsRemembered)
{
    ProgramSettings settings(Settings::Program::Searcher, m_dir.Path());
    // Wider than tall, and larger than the area both ways.
    const wxString wide = WritePicture(m_dir, "wide.png", 1200, 600, wxBITMAP_TYPE_PNG);
    Open(1, 1, wide);
    wxCheckBox* fit = m_pane->GetFitToggle();
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->GetLabel(), "&Fit to window");
    EXPECT_FALSE(fit->GetValue()) << "the natural size comes first";
    EXPECT_EQ(m_pane->GetScroller()->GetVirtualSize(), wxSize(1200, 600));

    wxUIActionSimulator sim;
    auto click = [&](wxWindow* window) {
        const wxRect rect = window->GetScreenRect();
        sim.MouseMove(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        Settle();
        sim.MouseClick();
        Settle();
    };
    click(fit);
    ASSERT_TRUE(fit->GetValue());
    EXPECT_TRUE(settings.GetFitPreview());
    PreviewPaneScroller* scroller = m_pane->GetScroller();
    const wxSize area = scroller->GetClientSize();
    EXPECT_EQ(scroller->GetVirtualSize(), area) << "no scroll bars";
    const wxRect place = scroller->GetPictureRect();
    EXPECT_EQ(place.width, area.x);
    EXPECT_NEAR(place.height, area.x / 2, 1) << "the aspect is kept";
    EXPECT_NEAR(place.y, (area.y - place.height) / 2, 1);

    // On screen: both halves, edge to edge, and the background above and below.
    sim.MouseMove(m_pane->GetScreenRect().GetBottomRight() + wxPoint(40, 40));
    const wxImage shot = SaveScreenshot(m_pane, "preview-fitted");
    ASSERT_TRUE(shot.IsOk());
    const wxPoint origin = scroller->GetScreenPosition() - m_pane->GetScreenPosition();
    auto colourAt = [&](int x, int y) {
        return wxColour(shot.GetRed(origin.x + x, origin.y + y), shot.GetGreen(origin.x + x, origin.y + y),
                        shot.GetBlue(origin.x + x, origin.y + y));
    };
    auto near = [](const wxColour& a, const wxColour& b) {
        return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) + std::abs(a.Blue() - b.Blue()) < 30;
    };
    const wxColour red(200, 30, 30), blue(30, 30, 200);
    const int middle = area.y / 2;
    EXPECT_TRUE(near(colourAt(1, middle), red));
    EXPECT_TRUE(near(colourAt(area.x / 2 - 3, middle), red));
    EXPECT_TRUE(near(colourAt(area.x / 2 + 3, middle), blue));
    EXPECT_TRUE(near(colourAt(area.x - 2, middle), blue));
    EXPECT_FALSE(near(colourAt(area.x / 4, place.y - 3), red)) << "drawn above the picture";
    EXPECT_FALSE(near(colourAt(area.x / 4, place.GetBottom() + 3), red)) << "drawn below the picture";

    // A larger window shows it larger.
    m_pane->SetSize(m_pane->GetSize() + wxSize(200, 150));
    Settle();
    EXPECT_GT(scroller->GetPictureRect().width, place.width);

    // The next pane opens fitted; unticking brings the natural size back.
    m_pane->Destroy();
    Settle();
    Open(2, 1, wide);
    fit = m_pane->GetFitToggle();
    EXPECT_TRUE(fit->GetValue());
    EXPECT_TRUE(m_pane->GetScroller()->IsFit());
    EXPECT_EQ(m_pane->GetScroller()->GetPictureRect().width, m_pane->GetScroller()->GetClientSize().x);
    click(fit);
    EXPECT_FALSE(fit->GetValue());
    EXPECT_FALSE(settings.GetFitPreview());
    EXPECT_EQ(m_pane->GetScroller()->GetVirtualSize(), wxSize(1200, 600));
    EXPECT_EQ(m_pane->GetScroller()->GetPictureRect(), wxRect(0, 0, 1200, 600));
}

TEST(FitPictureRect, KeepsTheAspectAndCentres)
{
    const struct {
        wxSize picture, area;
        wxRect expected;
    } cases[] = {
        {{1200, 600}, {300, 300}, {0, 75, 300, 150}},    // wide: the width limits
        {{600, 1200}, {300, 300}, {75, 0, 150, 300}},    // tall: the height limits
        {{100, 50}, {300, 300}, {0, 75, 300, 150}},      // small: scaled up to the area
        {{500, 500}, {300, 200}, {50, 0, 200, 200}},
        {{3000, 1}, {300, 300}, {0, 149, 300, 1}},       // never thinner than a pixel
        {{0, 10}, {300, 300}, {}},
        {{10, 10}, {0, 300}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitPictureRect(c.picture, c.area), c.expected) << c.picture.x << "x" << c.picture.y;
}
