/*
 * Shows one downloaded cover in its own frame. PreviewPane builds the window, restores and saves
 * its placement through TheSettings, and owns a PreviewPaneScroller that draws the picture.
 * ShowImage loads a file into the scroller and sets m_loaded; together with EnableDownload and
 * ForgetHit, that flag decides whether "Download" is on, and the button passes m_hit and m_part to
 * the download callback. The fit check box switches the scroller between natural size with scroll
 * bars and a scaled copy placed by FitPictureRect, and stores the choice in TheSettings.
 */
#include "searcher/windows/PreviewPane.h"

#include "gui/Icons.h"
#include "settings/TheSettings.h"
#include "gui/WindowPlacement.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dc.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/translation.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(PreviewPaneScroller, wxScrolledWindow);
wxIMPLEMENT_DYNAMIC_CLASS(PreviewPane, wxFrame);

// Example: a 400×200 picture in a 300×300 area is limited by its width. The height is
// (200*300+200)/400 = 150, so the result is the rectangle (0, 75, 300, 150).
wxRect FitPictureRect(const wxSize& picture, const wxSize& area)
{
    if (picture.x <= 0 || picture.y <= 0 || area.x <= 0 || area.y <= 0)
        return wxRect();
    // Whole pixels, the aspect kept: the side that limits fills the area.
    using Wide = long long;
    wxSize size;
    // Compares the two aspect ratios by cross-multiplying, with no division; long long keeps the
    // products from overflowing int for large sizes. A tie takes the width branch.
    if (Wide(area.x) * picture.y <= Wide(area.y) * picture.x) {
        size.x = area.x;
        // Adding half the divisor rounds to the nearest pixel, and max(1) keeps a very thin
        // picture at least one pixel high.
        size.y = std::max(1, static_cast<int>((Wide(picture.y) * area.x + picture.x / 2) / picture.x));
    } else {
        size.y = area.y;
        size.x = std::max(1, static_cast<int>((Wide(picture.x) * area.y + picture.y / 2) / picture.y));
    }
    return wxRect(wxPoint((area.x - size.x) / 2, (area.y - size.y) / 2), size);
}

PreviewPaneScroller::PreviewPaneScroller(PreviewPane* owner)
    : wxScrolledWindow(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, "scroller"),
      m_owner(owner)
{
    // The scroll unit is 20 pixels, while the virtual size set below is in pixels.
    SetScrollRate(20, 20);
    Bind(wxEVT_SIZE, &PreviewPaneScroller::OnSize, this);
}

void PreviewPaneScroller::SetBitmap(const wxBitmap& bitmap)
{
    m_bitmap = bitmap;
    // Dropping the scaled copy makes OnDraw build it again from the new bitmap.
    m_scaled = wxBitmap();
    if (m_bitmap.IsOk()) {
        // A new picture starts at its top left corner.
        Scroll(0, 0);
        UpdateVirtualSize();
        Refresh();
    }
}

void PreviewPaneScroller::SetFit(bool fit)
{
    if (fit == m_fit)
        return;
    m_fit = fit;
    Scroll(0, 0);
    UpdateVirtualSize();
    Refresh();
}

void PreviewPaneScroller::UpdateVirtualSize()
{
    // Fitted, the picture never leaves the area: no scroll bars.
    if (m_fit || !m_bitmap.IsOk())
        SetVirtualSize(0, 0);
    else
        SetVirtualSize(m_bitmap.GetWidth(), m_bitmap.GetHeight());
}

void PreviewPaneScroller::OnSize(wxSizeEvent& event)
{
    // Skip lets wxScrolledWindow update its scroll bars. In fit mode the fitted rectangle depends
    // on the client size, so the area is repainted and OnDraw rescales to the new size.
    event.Skip();
    if (m_fit)
        Refresh();
}

wxRect PreviewPaneScroller::GetPictureRect() const
{
    if (!m_bitmap.IsOk())
        return wxRect();
    if (m_fit)
        return FitPictureRect(m_bitmap.GetSize(), GetClientSize());
    // CalcScrolledPosition turns the virtual origin into client coordinates, so after scrolling 40
    // pixels right the rectangle starts at x = -40.
    return wxRect(CalcScrolledPosition(wxPoint(0, 0)), m_bitmap.GetSize());
}

void PreviewPaneScroller::OnDraw(wxDC& dc)
{
    if (!m_bitmap.IsOk())
        return;
    if (!m_fit) {
        // At its natural size: a large cover is scrolled, a small one sits top left.
        dc.DrawBitmap(m_bitmap, 0, 0, false);
        return;
    }
    const wxRect place = GetPictureRect();
    if (place.IsEmpty())
        return;
    // High-quality scaling is slow, so it is redone only when the target size differs from the
    // cached copy, not on every paint.
    if (!m_scaled.IsOk() || m_scaled.GetSize() != place.GetSize()) {
        const wxImage image = m_bitmap.ConvertToImage();
        m_scaled = wxBitmap(image.Scale(place.width, place.height, wxIMAGE_QUALITY_HIGH));
    }
    dc.DrawBitmap(m_scaled, place.GetPosition(), false);
}

PreviewPane::PreviewPane(wxWindow* mainWindow, long hit, uint32_t part, const wxString& imagePath,
                         std::function<void(long hit, uint32_t part)> download)
    : wxFrame(mainWindow, wxID_ANY, _("Preview"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE),
      m_download(std::move(download))
{
    wxBitmap program = GetProgramPicture();
    if (program.IsOk()) {
        wxIcon icon;
        icon.CopyFromBitmap(program);
        SetIcon(icon);
    }
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    // Covers come in any format; register the handlers once.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG) || !wxImage::FindHandler(wxBITMAP_TYPE_GIF))
        wxInitAllImageHandlers();

    auto* top = new wxBoxSizer(wxVERTICAL);
    m_areaSizer = new wxBoxSizer(wxHORIZONTAL);
    m_scroller = new PreviewPaneScroller(this);
    m_areaSizer->Add(m_scroller, 1, wxEXPAND);
    // SetSizeHints below turns this 300×300 minimum of the area into the frame's minimum size.
    m_areaSizer->SetMinSize(300, 300);
    top->Add(m_areaSizer, 1, wxEXPAND | wxALL, 3);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_downloadButton = new wxButton(this, wxID_ANY, _("Download"));
    m_fitToggle = new wxCheckBox(this, wxID_ANY, _("&Fit to window"));
    // The natural size is the default; the choice is kept for the next pane.
    const bool fit = TheSettings && TheSettings->GetFitPreview();
    m_fitToggle->SetValue(fit);
    m_scroller->SetFit(fit);
    // Spacers weighted 1, 4, 4, 1 spread the three controls across the row, with more room between
    // them than at the edges.
    buttons->AddStretchSpacer(1);
    buttons->Add(m_downloadButton, 0, wxRIGHT, 3);
    buttons->AddStretchSpacer(4);
    buttons->Add(m_fitToggle, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    buttons->AddStretchSpacer(4);
    m_closeButton = new wxButton(this, wxID_ANY, _("Close"));
    buttons->Add(m_closeButton, 0, wxRIGHT, 3);
    buttons->AddStretchSpacer(1);
    top->Add(buttons, 0, wxEXPAND | wxALL, 3);

    SetSizer(top);
    top->SetSizeHints(this);

    m_fitToggle->Bind(wxEVT_CHECKBOX, &PreviewPane::OnFit, this);
    Bind(wxEVT_BUTTON, &PreviewPane::OnDownload, this, m_downloadButton->GetId());
    Bind(wxEVT_BUTTON, &PreviewPane::OnCloseButton, this, m_closeButton->GetId());
    Bind(wxEVT_CLOSE_WINDOW, &PreviewPane::OnClose, this);

    // The placement is applied before Show so the frame first appears where it was; ShowImage runs
    // after Show, so any error box comes over a visible pane.
    PlaceWindow();
    Show();
    ShowImage(hit, part, imagePath);
}

PreviewPane::~PreviewPane()
{
    // m_scroller is null only in a default-constructed pane, which has nothing to save.
    if (m_scroller)
        SavePlacement();
}

void PreviewPane::PlaceWindow()
{
    // When positions aren't saved, stored keeps its defaults with savePosition unset, and
    // ApplyPlacement receives those.
    StoredPlacement stored;
    if (TheSettings && TheSettings->GetSavePosition()) {
        stored.savePosition = true;
        stored.maximized = TheSettings->GetIsPreviewMaximized();
        stored.minimized = TheSettings->GetIsPreviewMinimized();
        stored.sizeX = TheSettings->GetSizePreviewX();
        stored.sizeY = TheSettings->GetSizePreviewY();
        stored.x = TheSettings->GetSavedPreviewX();
        stored.y = TheSettings->GetSavedPreviewY();
    }
    ApplyPlacement(this, stored);
}

void PreviewPane::SavePlacement()
{
    if (!TheSettings || !TheSettings->GetSavePosition())
        return;
    wxPoint pos = GetPosition();
    wxSize size = GetSize();
    TheSettings->SetSavedPreviewX(pos.x);
    TheSettings->SetSavedPreviewY(pos.y);
    TheSettings->SetSizePreviewX(size.x);
    TheSettings->SetSizePreviewY(size.y);
    TheSettings->SetIsPreviewMaximized(IsMaximized());
    TheSettings->SetIsPreviewMinimized(IsIconized());
}

void PreviewPane::ShowImage(long hit, uint32_t part, const wxString& imagePath)
{
    // Clearing m_loaded and disabling first means a failed load leaves "Download" off, while m_hit
    // and m_part already name the new request.
    m_downloadButton->Disable();
    m_hit = hit;
    m_part = part;
    m_loaded = false;

    if (!imagePath.empty() && wxFileName::FileExists(imagePath)) {
        wxImage image;
        {
            // A damaged file is reported below, not by the toolkit's log.
            wxLogNull quiet;
            // wxBITMAP_TYPE_ANY lets the registered handlers detect the format from the file.
            image.LoadFile(imagePath, wxBITMAP_TYPE_ANY);
        }
        if (image.IsOk()) {
            m_scroller->SetBitmap(wxBitmap(image));
            // The real size: what a site said of it before may have been a bound.
            SetTitle(wxString::Format(wxString::FromUTF8("%s \u2014 %d\u00d7%d"), _("Preview"), image.GetWidth(),
                                      image.GetHeight()));
            m_loaded = true;
            m_downloadButton->Enable();
            Refresh();
            return;
        }
    }
    // Without this the previous picture would stay on view as if it were the new one.
    wxMessageBox(_("The preview couldn't be loaded for some kind of reason!"), _("Error"), wxOK | wxICON_ERROR,
                 this);
}

void PreviewPane::EnableDownload(bool enable)
{
    // Only a picture that loaded for the stored hit and part can be saved from here.
    m_downloadButton->Enable(enable && m_loaded);
}

void PreviewPane::ForgetHit()
{
    // -1 is the same "no hit" value the pane starts with.
    m_hit = -1;
    m_part = 0;
    m_loaded = false;
    m_downloadButton->Disable();
}

void PreviewPane::OnFit(wxCommandEvent& event)
{
    m_scroller->SetFit(event.IsChecked());
    if (TheSettings)
        TheSettings->SetFitPreview(event.IsChecked());
}

void PreviewPane::OnDownload(wxCommandEvent&)
{
    // The button stays off while the callback runs. It is re-enabled from m_loaded read after the
    // call, so a ForgetHit made during the call keeps it off.
    m_downloadButton->Disable();
    if (m_download)
        m_download(m_hit, m_part);
    m_downloadButton->Enable(m_loaded);
}

void PreviewPane::OnCloseButton(wxCommandEvent&)
{
    // A non-forced close sends wxEVT_CLOSE_WINDOW, so OnClose runs as it does for the frame's own
    // close box.
    Close(false);
}

void PreviewPane::OnClose(wxCloseEvent& event)
{
    if (m_onClose) {
        // The callback is moved out and cleared before it runs, so it fires only once even if the
        // close repeats during or after it.
        auto onClose = std::move(m_onClose);
        m_onClose = nullptr;
        onClose();
    }
    event.Skip(); // the toolkit destroys the frame
}
