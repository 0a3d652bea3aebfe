#pragma once
// Included by every GUI test: answers modal dialogs through the toolkit's
// testing hooks and reports their failures to GoogleTest.

#include "tests/support/Sanitizers.h"
#include "tests/support/WxPrint.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/testing.h>

#include <chrono>
#include <functional>
#include <thread>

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

// Lets the toolkit run until done() holds; false when it does not within
// timeoutMs (stretched under the sanitizers).
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(timeoutMs) * kSanitizerSlowdown);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
