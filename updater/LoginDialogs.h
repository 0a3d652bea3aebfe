#pragma once
// The login dialog and the account dialog. Both are modal and run inside
// their constructors: the caller reads the results through the pointers it
// passed. GUI thread.

#include <wx/dialog.h>
#include <wx/stattext.h>

#include <functional>

class wxButton;
class wxComboBox;
class wxTextCtrl;

// A label that behaves like a hyperlink: hand cursor while the mouse is over
// it, and a press or double click of any mouse button runs its action.
class Link : public wxStaticText
{
public:
    Link(wxWindow* parent, const wxString& text, std::function<void()> action);

    // Shows the hand cursor when over is true, the arrow otherwise; changes
    // it once per crossing.
    void SetHover(bool over);
    void RunAction();

private:
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnMouseButton(wxMouseEvent& event);

    std::function<void()> m_action;
    bool m_hover = false;
    wxCursor m_hand;
    wxCursor m_arrow;
};

class UserName_Pass : public wxDialog
{
public:
    // success is true only after a successful login; name and password then
    // hold the account name and the stored password form (its MD5 digest).
    UserName_Pass(wxWindow* parent, bool* success, wxString* name, wxString* password);

    // The "Create a login" action: opens the account dialog.
    void CreateLoginClicked();

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void Finish(int code);

    bool* m_success;
    wxString* m_name;
    wxString* m_password;
    wxTextCtrl* m_nameField = nullptr;
    wxTextCtrl* m_passwordField = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_cancel = nullptr;
    Link* m_link = nullptr;
    wxRect m_linkRect;
    bool m_accountOpen = false;
};

class CreateLogon : public wxDialog
{
public:
    // cancelled is false at construction, true after Cancel.
    CreateLogon(wxWindow* parent, bool* cancelled);

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void Finish(int code);

    bool* m_cancelled;
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxTextCtrl* m_confirmation = nullptr;
    wxTextCtrl* m_friendlyName = nullptr;
    wxTextCtrl* m_email = nullptr;
    wxComboBox* m_credits = nullptr;
    wxComboBox* m_layout = nullptr;
};
