#pragma once
// Included by every GUI test: answers modal dialogs through the toolkit's
// testing hooks and reports their failures to GoogleTest.

#include "tests/support/WxPrint.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/testing.h>

class GTestModalHook : public wxTestingModalHook
{
public:
    GTestModalHook(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func)
    {
    }

protected:
    void ReportFailure(const wxString& msg) override { ADD_FAILURE() << msg.utf8_string(); }
};

#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook

// Presses the button id of a dialog through the button's own handlers, as a
// click would.
inline void PressDialogButton(wxWindow* dlg, int id)
{
    wxWindow* button = dlg->FindWindow(id);
    EXPECT_NE(button, nullptr) << "no button " << id;
    if (!button)
        return;
    wxCommandEvent ev(wxEVT_BUTTON, id);
    ev.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(ev);
}

// Sets a check box and sends its event, as a click would.
inline void ClickCheckBox(wxCheckBox* check, bool value)
{
    check->SetValue(value);
    wxCommandEvent ev(wxEVT_CHECKBOX, check->GetId());
    ev.SetEventObject(check);
    ev.SetInt(value);
    check->GetEventHandler()->ProcessEvent(ev);
}
