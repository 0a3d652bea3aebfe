#pragma once
// The searcher's main window: menu, search bar, the eight part labels, the
// result list with its two buttons. Owns the hits of the last search, the
// preview window and the background update check. Its commands live in
// FrameCommands. GUI thread.

#include "searcher/engine/CoverHit.h"
#include "searcher/shell/Ids.h"
#include "searcher/shell/ShellLogic.h"

#include <wx/frame.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AutoUpdateCheck;
class PartLabelBox;
class PreviewPane;
class SearchService;
class SizeRun;
struct PluginFunctions;
class ThreadWindow;
class wxChoice;
class wxIdleEvent;
class wxKeyEvent;
class wxButton;
class wxListView;
class wxStaticText;
class wxTextCtrl;

class Frame : public wxFrame
{
public:
    explicit Frame(const wxString& title);
    ~Frame() override;

    // Shows an image of the hit in a row of the list in the one preview
    // window, creating it the first time.
    void ShowPreview(long row, uint32_t part, const wxString& imagePath);
    // Saves one part of one hit through the handler on top of the stack.
    void DownloadHit(long row, uint32_t part);

    CoverHitList& GetHits() { return *m_hits; }
    // The ids of the menu items and controls, which commands go by.
    const ShellIds& Ids() const { return m_ids; }
    // The search service of this window: its runs fill GetHits.
    SearchService& Searches() { return *m_searches; }
    // The progress window of the run in progress, or null.
    ThreadWindow* GetProgressWindow() const;
    wxListView* GetResultList() const { return m_list; }
    wxTextCtrl* GetSearchText() const { return m_searchText; }
    wxChoice* GetCategoryChoice() const { return m_category; }
    wxStaticText* GetPartLabel(int i) const { return m_labels[i]; }
    // The frame around label i that takes the keyboard focus for it.
    PartLabelBox* GetPartBox(int i) const { return m_boxes[i]; }
    PreviewPane* GetPreviewPane() const { return m_preview; }
    // The first selected row, or -1.
    long GetSelectedRow() const;

    // The list shows the hits filtered by the smallest cover size and in the
    // order chosen by a click on a column header, so a row is not a hit:
    // the hit (its place in GetHits) a row shows, or -1 for no such row.
    long HitOfRow(long row) const;
    // The row that shows a hit, or -1 when the list leaves it out.
    long RowOfHit(long hit) const;
    // Orders the list by a column; the same column again reverses the order.
    // A new search keeps the order chosen.
    void SortBy(HitColumn column);
    // A click on the header of column (0 Site, 1 Name, 2 Size): sorts by it.
    void ColumnClicked(int column);
    bool IsSorted() const { return m_sorted; }
    HitColumn SortColumn() const { return m_sortColumn; }
    bool SortDescending() const { return m_descending; }
    // Lists the hits again (a size learnt, another part ticked, another
    // smallest size); the selected hit stays selected.
    void RelistHits();
    // True while the list is being rewritten: the selection it makes is
    // the same hit's, not the user's choice of another.
    bool IsRelisting() const { return m_relisting; }
    // Width of the "Size" column.
    int SizeColumnWidth() const;

    // Learns, in the background, the sizes of the listed hits' shown parts
    // that cost a request; each one updates its row. Stops an earlier run.
    void StartSizes();
    // Stops learning sizes and waits for the request under way: every other
    // run of the plug-ins goes first.
    void StopSizes();
    bool IsReadingSizes() const { return m_sizeRun != nullptr; }

    // Where this window's runs find their plug-ins: the loaded ones, and the
    // one of a site. The plug-in manager's unless set (tests hand in their own).
    using PluginList = std::function<std::vector<PluginFunctions*>()>;
    using PluginLookup = std::function<PluginFunctions*(const wxString& site)>;
    void SetPlugins(PluginList loaded, PluginLookup bySite);
    std::vector<PluginFunctions*> LoadedPlugins() const;
    PluginFunctions* PluginOfSite(const wxString& site) const;

    // A label's look is its colours; the state is read back from them.
    static void SetPartState(wxStaticText* label, int state);
    static int PartState(wxStaticText* label);
    shell::PartStates GetPartStates() const;
    void SetPartStates(const shell::PartStates& states);
    uint32_t SelectedPart() const;
    // Which label this window is, or -1.
    int PartLabelIndex(const wxWindow* window) const;

    // The end of a search run: the list shows the hits, or the user is told
    // that there are none. unreachable: the sites that could not be reached,
    // named beside the hits, and in place of "No results found".
    void ShowSearchResults(const wxArrayString& unreachable = wxArrayString());

    // The status line at the foot of the window: what the last search or
    // save came to, without interrupting. With a folder, a button beside it
    // opens that folder. An empty text clears it.
    void SetStatusLine(const wxString& text, const wxString& folder = wxString());
    wxString GetStatusLine() const;
    wxButton* GetOpenFolderButton() const { return m_openFolder; }
    // What "Open folder" does with the folder; the desktop's file manager
    // unless set (tests hand in their own).
    using FolderOpener = std::function<void(const wxString&)>;
    void SetFolderOpener(FolderOpener opener) { m_openFolderWith = std::move(opener); }

    // Where the "&Download" command asks for a folder: message, start folder,
    // parent; empty when the user cancelled. The folder chooser unless set.
    using FolderChooser = std::function<wxString(const wxString&, const wxString&, wxWindow*)>;
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    wxString ChooseFolder(const wxString& message, const wxString& start);

private:
    void BuildMenu();
    void AddHelpPicture();
    void BuildContents();
    void Place();
    void SavePlacement();
    void OnCategoryChosen(wxCommandEvent& event);
    // Space on a part label's frame, and the digits 1 to 8 outside the
    // search text, choose a part as a click on its label does.
    void OnPartKey(wxKeyEvent& event);
    void OnPartsIdle(wxIdleEvent& event);
    void BuildStatusLine(wxSizer* top);
    void OnOpenFolder(wxCommandEvent& event);
    // The list follows the part ticked: its sizes, filter and order.
    void FollowShownPart();
    void TakeSize(unsigned run, size_t hit, uint32_t part, const PictureSize& size, bool learnt);
    void SizesEnded(unsigned run);
    // What the status line says when nothing else is said: the size run's
    // progress, or how many hits the filter hides.
    void ShowQuietStatus();

    ShellIds m_ids;
    std::array<wxStaticText*, shell::kPartLabelCount> m_labels{};
    std::array<PartLabelBox*, shell::kPartLabelCount> m_boxes{};
    unsigned m_tabParts = 0;  // the labels Tab stops at, one bit each
    wxListView* m_list = nullptr;
    std::unique_ptr<CoverHitList> m_hits;
    // After the hits: its run goes before the list it fills.
    std::unique_ptr<SearchService> m_searches;
    wxTextCtrl* m_searchText = nullptr;
    wxChoice* m_category = nullptr;
    PreviewPane* m_preview = nullptr;
    std::unique_ptr<AutoUpdateCheck> m_threading;
    FolderChooser m_chooseFolder;
    wxStaticText* m_status = nullptr;
    wxButton* m_openFolder = nullptr;
    wxString m_statusFolder;
    FolderOpener m_openFolderWith;

    // Row r of the list shows hit m_rows[r].
    std::vector<size_t> m_rows;
    bool m_sorted = false;  // unsorted: the search's own order
    HitColumn m_sortColumn = HitColumn::Site;
    bool m_descending = false;
    // The last two header clicks the list passed on: column and when.
    struct HeaderClick {
        int column = -1;
        wxLongLong when = 0;
    };
    HeaderClick m_clicks[2];
    void OnHeaderDoubleClick(wxMouseEvent& event);
    uint32_t m_listedPart = 0;  // the ticked part the list was made for
    bool m_followPending = false;
    bool m_relisting = false;

    std::unique_ptr<SizeRun> m_sizeRun;
    // Numbers the size runs: what an older or stopped run still sends is dropped.
    unsigned m_sizeRunNumber = 0;
    size_t m_sizesAsked = 0, m_sizesTold = 0;
    size_t m_hiddenHits = 0;
    uint32_t m_hiddenBelow = 0;
    wxString m_quietStatus;  // the status line's text when ShowQuietStatus set it

    PluginList m_loadedPlugins;
    PluginLookup m_pluginOfSite;
};
