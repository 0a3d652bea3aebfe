#pragma once
// The update check's worker: runs the check once and posts the result to
// its handler. Joinable: its handler waits for it and deletes it, so no
// worker is left in toolkit code when the program exits. It never touches a
// window.

#include <wx/string.h>
#include <wx/thread.h>

class AutoUpdateCheck;

class AutoUpdate_Thread : public wxThread
{
public:
    AutoUpdate_Thread(AutoUpdateCheck* handler, const wxString& language);

protected:
    ExitCode Entry() override;
    // Tells the handler the check has ended.
    void OnExit() override;

private:
    AutoUpdateCheck* m_handler;
    wxString m_language;
};
