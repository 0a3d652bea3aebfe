#include "searcher/shell/PartLabelBox.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

PartLabelBox::PartLabelBox(wxWindow* parent, std::function<bool()> offered)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "partbox"),
      m_offered(std::move(offered))
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    Bind(wxEVT_PAINT, &PartLabelBox::OnPaint, this);
    Bind(wxEVT_SET_FOCUS, &PartLabelBox::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &PartLabelBox::OnFocus, this);
}

void PartLabelBox::SetLabelWindow(wxStaticText* label)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label, 1, wxEXPAND | wxALL, kRing);
    SetSizer(sizer);
    // The press itself is the label's own handler's; the keyboard then goes
    // on from the label that was chosen.
    label->Bind(wxEVT_LEFT_UP, &PartLabelBox::OnLabelClicked, this);
}

bool PartLabelBox::AcceptsFocusFromKeyboard() const
{
    return wxWindow::AcceptsFocusFromKeyboard() && m_offered && m_offered();
}

void PartLabelBox::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!HasFocus())
        return;
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), kRing));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const wxSize size = GetClientSize();
    dc.DrawRectangle(kRing / 2, kRing / 2, size.x - kRing + 1, size.y - kRing + 1);
}

void PartLabelBox::OnFocus(wxFocusEvent& event)
{
    Refresh();
    event.Skip();
}

void PartLabelBox::OnLabelClicked(wxMouseEvent& event)
{
    event.Skip();
    if (m_offered && m_offered())
        SetFocus();
}
