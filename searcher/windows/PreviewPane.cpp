#include "searcher/windows/PreviewPane.h"

#include "settings/Icons.h"
#include "settings/Settings.h"
#include "settings/WindowPlacement.h"

#include <wx/button.h>
#include <wx/dc.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/translation.h>

wxIMPLEMENT_DYNAMIC_CLASS(PreviewPaneScroller, wxScrolledWindow);
wxIMPLEMENT_DYNAMIC_CLASS(PreviewPane, wxFrame);

PreviewPaneScroller::PreviewPaneScroller(PreviewPane* owner)
    : wxScrolledWindow(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, "scroller"),
      m_owner(owner)
{
    SetScrollRate(20, 20);
}

void PreviewPaneScroller::SetBitmap(const wxBitmap& bitmap)
{
    m_bitmap = bitmap;
    if (m_bitmap.IsOk()) {
        // A new picture starts at its top left corner.
        Scroll(0, 0);
        SetVirtualSize(m_bitmap.GetWidth(), m_bitmap.GetHeight());
        Refresh();
    }
}

void PreviewPaneScroller::OnDraw(wxDC& dc)
{
    // Never scaled: a large cover is scrolled, a small one sits top left.
    if (m_bitmap.IsOk())
        dc.DrawBitmap(m_bitmap, 0, 0, false);
}

PreviewPane::PreviewPane(wxWindow* mainWindow, long row, uint32_t part, const wxString& imagePath,
                         std::function<void(long row, uint32_t part)> download)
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
    m_areaSizer->SetMinSize(300, 300);
    top->Add(m_areaSizer, 1, wxEXPAND | wxALL, 3);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_downloadButton = new wxButton(this, ID_DOWNLOAD, _("Download"));
    buttons->AddStretchSpacer(1);
    buttons->Add(m_downloadButton, 0, wxRIGHT, 3);
    buttons->AddStretchSpacer(8);
    buttons->Add(new wxButton(this, ID_CLOSE, _("Close")), 0, wxRIGHT, 3);
    buttons->AddStretchSpacer(1);
    top->Add(buttons, 0, wxEXPAND | wxALL, 3);

    SetSizer(top);
    top->SetSizeHints(this);

    Bind(wxEVT_BUTTON, &PreviewPane::OnDownload, this, ID_DOWNLOAD);
    Bind(wxEVT_BUTTON, &PreviewPane::OnCloseButton, this, ID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, &PreviewPane::OnClose, this);

    PlaceWindow();
    Show();
    ShowImage(row, part, imagePath);
}

PreviewPane::~PreviewPane()
{
    if (m_scroller)
        SavePlacement();
}

void PreviewPane::PlaceWindow()
{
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

void PreviewPane::ShowImage(long row, uint32_t part, const wxString& imagePath)
{
    m_downloadButton->Disable();
    m_row = row;
    m_part = part;
    m_loaded = false;

    if (!imagePath.empty() && wxFileName::FileExists(imagePath)) {
        wxImage image;
        {
            // A damaged file is reported below, not by the toolkit's log.
            wxLogNull quiet;
            image.LoadFile(imagePath, wxBITMAP_TYPE_ANY);
        }
        if (image.IsOk()) {
            m_scroller->SetBitmap(wxBitmap(image));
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
    // Only a picture that loaded for the stored row and part can be saved from here.
    m_downloadButton->Enable(enable && m_loaded);
}

void PreviewPane::ForgetHit()
{
    m_row = -1;
    m_part = 0;
    m_loaded = false;
    m_downloadButton->Disable();
}

void PreviewPane::OnDownload(wxCommandEvent&)
{
    m_downloadButton->Disable();
    if (m_download)
        m_download(m_row, m_part);
    m_downloadButton->Enable(m_loaded);
}

void PreviewPane::OnCloseButton(wxCommandEvent&)
{
    Close(false);
}

void PreviewPane::OnClose(wxCloseEvent& event)
{
    if (m_onClose) {
        auto onClose = std::move(m_onClose);
        m_onClose = nullptr;
        onClose();
    }
    event.Skip(); // the toolkit destroys the frame
}
