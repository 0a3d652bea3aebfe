#pragma once
// Included by every GUI test: answers modal dialogs through the toolkit's
// testing hooks and reports their failures to GoogleTest.

#include "tests/support/WxPrint.h"

#include <gtest/gtest.h>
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
