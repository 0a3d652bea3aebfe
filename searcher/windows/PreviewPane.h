#pragma once
// The preview window: one downloaded cover picture at its natural size in a
// scrolled area, or fitted to the window ("Fit to window", remembered), with
// "Download" (saves the part shown) and "Close". The main window keeps one
// pane and hands it each new picture with ShowImage.
// GUI thread only: workers post the picture path, they never touch the pane.

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>

#include <cstdint>
#include <functional>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class PreviewPane;

// Where a picture of that size goes when fitted into the area: as large as
// the area allows, its aspect kept, centred. Empty when either is empty.
wxRect FitPictureRect(const wxSize& picture, const wxSize& area);

// The scrolled area: draws the bitmap unscaled at the top left corner of
// the virtual area, where a larger picture is scrolled in steps of 20
// pixels; or, fitted, scaled to the area without scroll bars.
class PreviewPaneScroller : public wxScrolledWindow
{
public:
    PreviewPaneScroller() = default;
    explicit PreviewPaneScroller(PreviewPane* owner);

    void SetBitmap(const wxBitmap& bitmap);
    const wxBitmap& GetBitmap() const { return m_bitmap; }
    void SetFit(bool fit);
    bool IsFit() const { return m_fit; }
    // Where the picture is drawn, in the area's client coordinates.
    wxRect GetPictureRect() const;

    void OnDraw(wxDC& dc) override;

private:
    void UpdateVirtualSize();
    void OnSize(wxSizeEvent& event);

    PreviewPane* m_owner = nullptr;
    wxBitmap m_bitmap;
    bool m_fit = false;
    // The fitted picture, made again only when its size changes.
    wxBitmap m_scaled;

    wxDECLARE_DYNAMIC_CLASS(PreviewPaneScroller);
};

class PreviewPane : public wxFrame
{
public:

    PreviewPane() = default;
    // hit: the hit's place in the main window's hit list (its row changes as
    // the list is ordered).
    PreviewPane(wxWindow* mainWindow, long hit, uint32_t part, const wxString& imagePath,
                std::function<void(long hit, uint32_t part)> download); // "Download" button calls it
    ~PreviewPane() override;

    // Shows a new picture. An empty path or a missing file shows the error
    // box; a file that is not a readable picture leaves the previous one on
    // view. "Download" is enabled only while a picture loaded for hit/part.
    // The title adds the picture's size.
    void ShowImage(long hit, uint32_t part, const wxString& imagePath);
    void EnableDownload(bool enable);                 // the main window's commands disable it
    // The hit list has been replaced: the stored hit would name another one.
    // Download stays off until the next picture loads.
    void ForgetHit();

    // Called once when the pane is being closed, before it is destroyed, so
    // the main window can forget its pointer.
    void SetOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

    long GetHit() const { return m_hit; }
    uint32_t GetPart() const { return m_part; }
    PreviewPaneScroller* GetScroller() const { return m_scroller; }
    wxButton* GetDownloadButton() const { return m_downloadButton; }
    wxButton* GetCloseButton() const { return m_closeButton; }
    wxCheckBox* GetFitToggle() const { return m_fitToggle; }

private:
    void PlaceWindow();
    void SavePlacement();
    void OnFit(wxCommandEvent& event);
    void OnDownload(wxCommandEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    long m_hit = -1;
    uint32_t m_part = 0;
    // Whether the picture shown belongs to m_hit/m_part.
    bool m_loaded = false;
    std::function<void(long, uint32_t)> m_download;
    std::function<void()> m_onClose;
    wxButton* m_downloadButton = nullptr;
    wxButton* m_closeButton = nullptr;
    wxCheckBox* m_fitToggle = nullptr;
    wxBoxSizer* m_areaSizer = nullptr;
    PreviewPaneScroller* m_scroller = nullptr;

    wxDECLARE_DYNAMIC_CLASS(PreviewPane);
};
