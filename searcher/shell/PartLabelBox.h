#pragma once
// The frame around one part label that takes the keyboard focus for it (a
// static text cannot) and shows that focus as a ring. While its part is not
// offered, Tab passes it by. The main window handles its keys (Space, and
// the digits). GUI thread.

#include <wx/window.h>

#include <functional>

class wxStaticText;

class PartLabelBox : public wxWindow
{
public:
    // The ring's width: the label sits this far inside the box.
    static constexpr int kRing = 2;

    // offered: whether the label's part is offered now.
    PartLabelBox(wxWindow* parent, std::function<bool()> offered);

    // The label inside; created with this box as its parent.
    void SetLabelWindow(wxStaticText* label);

    bool AcceptsFocusFromKeyboard() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnLabelClicked(wxMouseEvent& event);

    std::function<bool()> m_offered;
};
