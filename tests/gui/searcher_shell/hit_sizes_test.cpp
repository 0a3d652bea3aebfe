// The result list's "Size" column: ordering by a click on a header, the
// smallest cover size of the configuration, the part ticked, and the sizes
// learnt after the hits are listed, over in-process plug-ins.

#include "tests/gui/searcher_shell/ShellFixture.h"

#include "plugin_host/Categories.h"
#include "searcher/shell/FrameCommands.h"
#include "searcher/windows/ConfigurationWindow.h"
#include "searcher/windows/PreviewPane.h"
#include "plugin_host/Utf16.h"
#include "tests/gui/WindowFit.h"
#include "tests/support/FakePlugins.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/spinctrl.h>

namespace {

const wxString kTimes = wxString::FromUTF8("\u00d7");
const wxString kAtMost = wxString::FromUTF8("\u2264");

CoverHit Hit(const wxString& name, uint32_t index, uint32_t parts, std::initializer_list<PictureSize> sizes)
{
    CoverHit hit("Site0", name, index, parts);
    int bit = 0;
    for (const PictureSize& size : sizes)
        hit.sizes[bit++] = size;
    return hit;
}

const auto Exact = PictureSize::Exact;
const auto Bound = PictureSize::AtMost;

// Sets the smallest cover size in the dialog of the menu command and saves it.
class SetSmallestCover : public wxExpectModalBase<ConfigurationWindow>
{
public:
    explicit SetSmallestCover(const wxString& pixels) : m_pixels(pixels) {}

protected:
    int OnInvoked(ConfigurationWindow* dlg) const override
    {
        dlg->Show();
        EXPECT_TRUE(dlg->SelectPage(ConfigurationWindow::PageMinCoverSize));
        auto* spin = dynamic_cast<wxSpinCtrl*>(dlg->FindWindow("minCoverSize"));
        EXPECT_NE(spin, nullptr);
        if (spin) {
            spin->SetValue(m_pixels);
            wxCommandEvent typed(wxEVT_TEXT, spin->GetId());
            typed.SetEventObject(spin);
            typed.SetString(m_pixels);
            spin->GetEventHandler()->ProcessEvent(typed);
        }
        SaveWindowShot(dlg, "config-smallest-covers-" + m_pixels.utf8_string());
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dlg->FindWindow(wxID_OK));
        dlg->GetEventHandler()->ProcessEvent(ok);
        return dlg->GetReturnCode();
    }

private:
    wxString m_pixels;
};

} // namespace

class HitSizes : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ResetFakeSites();
    }

    // A main window whose runs use fake site 0, which searches every category.
    void OpenOverFakeSite()
    {
        OpenFrame();
        m_frame->SetSize(0, 0, 700, 420);
        m_frame->SetPlugins([] { return std::vector<PluginFunctions*>{FakePlugin(0)}; },
                            [](const wxString& site) { return site == "Site0" ? FakePlugin(0) : nullptr; });
        m_frame->GetCategoryChoice()->Append(CategoryName(1));
        m_frame->GetCategoryChoice()->SetSelection(0);
    }

    // A search of the fake site, to its hits in the list.
    void Search()
    {
        const int before = Fake(0).findFirstCalls;
        Command(wxEVT_BUTTON, Id(ShellCommand::Search));
        ASSERT_TRUE(PumpUntil([&] { return Fake(0).findFirstCalls > before && !m_frame->Searches().Busy(); }));
    }

    // One column's texts, row by row, joined by "|".
    wxString Column(int column) const
    {
        wxListView* list = m_frame->GetResultList();
        wxString texts;
        for (long row = 0; row < list->GetItemCount(); ++row)
            texts += (row ? "|" : "") + list->GetItemText(row, column);
        return texts;
    }

    wxString SelectedName() const
    {
        const long hit = m_frame->HitOfRow(m_frame->GetSelectedRow());
        return hit < 0 ? wxString("(none)") : m_frame->GetHits()[hit].name;
    }

    void SelectName(const wxString& name)
    {
        wxListView* list = m_frame->GetResultList();
        for (long row = 0; row < list->GetItemCount(); ++row)
            if (list->GetItemText(row, 1) == name)
                list->Select(row);
        wxYield();
        ASSERT_EQ(SelectedName(), name);
    }

    // A real click on the header of a column of the result list, at its
    // middle or, with aside, in its first quarter: a second click on the
    // same spot soon after would be a double click.
    void ClickHeader(int column, const std::function<bool()>& sorted, bool aside = false, bool twice = false)
    {
        wxListView* list = m_frame->GetResultList();
        // The header is the list's child at its top; the rows are below it.
        wxWindow* header = nullptr;
        for (wxWindow* child : list->GetChildren())
            if (child->IsShown() && child->GetPosition().y == 0 && child->GetSize().y < list->GetSize().y / 2)
                header = child;
        ASSERT_NE(header, nullptr);
        int x = 0;
        for (int c = 0; c < column; ++c)
            x += list->GetColumnWidth(c);
        const int within = list->GetColumnWidth(column) / (aside ? 4 : 2);
        ClickReally(header, sorted, wxPoint(x + within, header->GetSize().y / 2), twice);
    }
};

// Ordered by a real click on "Size", the largest first, unknown last; a
// second click reverses (unknown still last); "Name" orders by name. The hit
// selected stays selected, and the commands act on it, not on its old row.
TEST_F(HitSizes, ClickOnAHeaderSortsAndTheSelectedHitStaysSelected)
{
    OpenFrame();
    m_frame->SetSize(0, 0, 700, 420);
    ListHits({Hit("Charlie", 0, 1, {Exact(500, 500)}), Hit("Alpha", 1, 1, {}),
              Hit("Bravo", 2, 1 | 2, {Exact(1000, 1000)}), Hit("Delta", 3, 1, {Bound(1200)})});
    // The search's own order at first.
    EXPECT_EQ(Column(1), "Charlie|Alpha|Bravo|Delta");
    EXPECT_EQ(Column(2), "500" + kTimes + "500||1000" + kTimes + "1000|" + kAtMost + "1200");
    SelectName("Bravo");

    using C = HitColumn;
    ClickHeader(2, [&] { return m_frame->IsSorted() && m_frame->SortColumn() == C::Size; });
    EXPECT_TRUE(m_frame->SortDescending());
    EXPECT_EQ(Column(1), "Delta|Bravo|Charlie|Alpha");
    EXPECT_EQ(SelectedName(), "Bravo");
    EXPECT_EQ(m_frame->GetResultList()->GetSelectedItemCount(), 1);
    SaveWindowShot(m_frame, "searcher-sorted-by-size");

    ClickHeader(2, [&] { return !m_frame->SortDescending(); }, true);
    EXPECT_EQ(Column(1), "Charlie|Bravo|Delta|Alpha");
    EXPECT_EQ(SelectedName(), "Bravo");

    // A double click is two clicks: by name, then the other way.
    ClickHeader(1, [&] { return m_frame->SortColumn() == C::Name && m_frame->SortDescending(); }, false, true);
    EXPECT_EQ(Column(1), "Delta|Charlie|Bravo|Alpha");
    ClickHeader(1, [&] { return !m_frame->SortDescending(); }, true);
    EXPECT_EQ(Column(1), "Alpha|Bravo|Charlie|Delta");
    EXPECT_EQ(Column(0), "Site0|Site0|Site0|Site0");
    EXPECT_EQ(SelectedName(), "Bravo");
    // The hit's two parts are offered, none chosen: sorting left the labels alone.
    EXPECT_EQ(m_frame->SelectedPart(), 0u);
    EXPECT_EQ(Frame::PartState(m_frame->GetPartLabel(1)), shell::kPartOffered);

    // A command takes the hit of the row, wherever the order put it.
    auto* commands = dynamic_cast<FrameCommands*>(m_frame->GetEventHandler());
    ASSERT_NE(commands, nullptr);
    SelectName("Charlie");
    CoverHit hit;
    uint32_t part = 0;
    wxTEST_DIALOG(commands->SelectHit(m_frame->GetSelectedRow(), &part, &hit),
                  ExpectMessage("Couldn't find plug-in to download the cover!", "Message"));
    EXPECT_EQ(hit.name, "Charlie");
    EXPECT_EQ(part, 1u);
}

// The smallest cover size, set in the configuration dialog, applies to the
// list at once: smaller hits go (a bound below it too), unknown sizes stay.
// Ticking another part shows that part's sizes, and the filter follows.
TEST_F(HitSizes, SmallestCoverSizeHidesSmallerHitsAndFollowsThePartTicked)
{
    OpenFrame();
    m_frame->SetSize(0, 0, 700, 420);
    ListHits({Hit("Small", 0, 1 | 2, {Exact(500, 500), Exact(700, 700)}),
              Hit("Large", 1, 1 | 2, {Exact(1000, 1000), Exact(800, 600)}), Hit("Unknown", 2, 1, {}),
              Hit("Bound", 3, 1, {Bound(1200)}), Hit("Thumbnail", 4, 1, {Bound(250)})});
    ASSERT_EQ(m_frame->GetResultList()->GetItemCount(), 5);
    SelectName("Large");

    wxTEST_DIALOG(Command(wxEVT_MENU, Id(ShellCommand::Configuration)), SetSmallestCover("600"));
    EXPECT_EQ(TheSettings->GetMinCoverSize(), 600);
    EXPECT_EQ(Column(1), "Large|Unknown|Bound");
    EXPECT_EQ(SelectedName(), "Large");
    // A list the filter emptied would look like a search that found nothing.
    EXPECT_EQ(m_frame->GetStatusLine(), "2 hits smaller than 600 pixels are hidden.");
    SaveWindowShot(m_frame, "searcher-smallest-covers-600");

    // "Back" ticked: each hit shows its back where it has one.
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(m_frame->GetPartLabel(1));
    m_frame->GetPartLabel(1)->GetEventHandler()->ProcessEvent(press);
    ASSERT_EQ(m_frame->SelectedPart(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return m_frame->GetResultList()->GetItemCount() == 4; }, 5000)) << Column(1);
    EXPECT_EQ(Column(1), "Small|Large|Unknown|Bound");
    EXPECT_EQ(Column(2), "700" + kTimes + "700|800" + kTimes + "600||" + kAtMost + "1200");
    EXPECT_EQ(SelectedName(), "Large");
    // Still ticked: the list keeping its selection is not a new choice.
    EXPECT_EQ(m_frame->SelectedPart(), 2u);
    EXPECT_EQ(m_frame->GetStatusLine(), "1 hit smaller than 600 pixels is hidden.");
}

// A plug-in with the export: the sizes that cost a request come in after
// the hits are listed, each into its row, with a word on the status line.
// A new search while a request is held stops it at once.
TEST_F(HitSizes, SizesLearntAfterTheListAppearAndANewSearchStopsTheirRun)
{
    FakeSite& site = Fake(0);
    site.hits = 3;
    site.sizeExport = true;
    site.fetchedSizes = {{1000, 1000, 0}, {0, 0, 0}, {500, 400, 0}};
    OpenOverFakeSite();
    Search();
    ASSERT_TRUE(PumpUntil([&] { return !m_frame->IsReadingSizes(); }, 10000));
    EXPECT_EQ(Column(1), "Site0 hit 0|Site0 hit 1|Site0 hit 2");
    EXPECT_EQ(Column(2), "1000" + kTimes + "1000||500" + kTimes + "400");
    EXPECT_EQ(site.sizeFetchCalls, 3);
    EXPECT_EQ(m_frame->GetStatusLine(), "");

    site.holdSizeFetch = true;
    Search();
    ASSERT_TRUE(PumpUntil([&] { return site.entered.load(); }, 10000));
    EXPECT_TRUE(m_frame->IsReadingSizes());
    EXPECT_TRUE(m_frame->GetStatusLine().StartsWith("Reading picture sizes")) << m_frame->GetStatusLine();
    Search();
    // Stopped, not let go by the hold's own end.
    EXPECT_TRUE(site.sawStop);
    EXPECT_FALSE(site.release);
    EXPECT_EQ(site.findFirstCalls, 3);
    EXPECT_EQ(m_frame->GetResultList()->GetItemCount(), 3);
}

// A plug-in without the export lists as it always did: the search's order,
// an empty "Size" column, and nothing asked of it afterwards.
TEST_F(HitSizes, PluginWithoutTheExportListsAsBefore)
{
    Fake(0).hits = 3;
    OpenOverFakeSite();
    Search();
    EXPECT_EQ(Column(1), "Site0 hit 0|Site0 hit 1|Site0 hit 2");
    EXPECT_EQ(Column(2), "||");
    EXPECT_FALSE(m_frame->IsReadingSizes());
    EXPECT_EQ(Fake(0).sizeCalls, 0);
    EXPECT_EQ(m_frame->GetStatusLine(), "");
}

// The preview keeps its hit, not its row: after the list is ordered anew
// and another row selected, its "Download" still saves the hit it shows.
TEST_F(HitSizes, PreviewDownloadsItsHitAfterTheListIsOrdered)
{
    FakeSite& site = Fake(0);
    site.hits = 3;
    wxImage picture(40, 30);
    ASSERT_TRUE(picture.SaveFile(m_folder.File("preview.png"), wxBITMAP_TYPE_PNG));
    site.previewPath = ToUtf16(m_folder.File("preview.png"));
    TheSettings->SetAutoSave(true);
    OpenOverFakeSite();
    Search();
    SelectName("Site0 hit 2");
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(m_frame->GetPartLabel(0));
    m_frame->GetPartLabel(0)->GetEventHandler()->ProcessEvent(press);
    ASSERT_EQ(m_frame->SelectedPart(), 1u);
    Command(wxEVT_BUTTON, Id(ShellCommand::Preview));
    ASSERT_TRUE(PumpUntil([&] { return !m_frame->Searches().Busy() && m_frame->GetPreviewPane(); }));
    PreviewPane* pane = m_frame->GetPreviewPane();
    EXPECT_EQ(pane->GetHit(), 2);

    m_frame->SortBy(HitColumn::Name);
    m_frame->SortBy(HitColumn::Name);
    ASSERT_EQ(Column(1), "Site0 hit 2|Site0 hit 1|Site0 hit 0");
    SelectName("Site0 hit 0");
    wxButton* download = pane->GetDownloadButton();
    ASSERT_TRUE(download->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, download->GetId());
    click.SetEventObject(download);
    download->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(PumpUntil([&] { return !m_frame->Searches().Busy() && !site.lastPath.empty(); }));
    EXPECT_EQ(site.lastIndex, 2u);
    EXPECT_EQ(site.lastPart, 1u);
    EXPECT_EQ(FromUtf16(site.lastName.c_str()), "Site0 hit 2");
}
