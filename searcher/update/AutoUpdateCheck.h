#pragma once
// The searcher's background update check: one AutoUpdate_Thread per process,
// started by a one-shot timer soon after the main window is up, reporting the
// outdated files through AutoUpdateEvent. The GUI thread owns this handler;
// the thread only posts events to it.

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include <atomic>
#include <vector>

class AutoUpdate_Thread;
class AutoUpdateEvent;

class AutoUpdateCheck : public wxEvtHandler {
public:
    // mainWindow: closed after the user accepts the update prompt and the Updater was started.
    // start: whether to check at all ("/Options/AutoUpdate"); language: the locale's
    // canonical name (nl_NL), empty when no locale is set.
    AutoUpdateCheck(wxFrame* mainWindow, bool start, const wxString& language);
    ~AutoUpdateCheck() override; // stops and awaits running check threads

    // For the shell and the tests: whether a check thread is still running.
    bool IsChecking();

private:
    friend class AutoUpdate_Thread;

    void OnTimer(wxTimerEvent& event);
    void OnAutoUpdate(AutoUpdateEvent& event);
    // The thread's exit hook (on the check thread).
    void ThreadEnded();

    wxFrame* m_mainWindow;
    wxTimer m_timer;
    bool m_startPending;
    wxString m_language;

    // Every check thread started (GUI thread only), waited for and deleted by
    // the destructor; how many have not yet ended.
    std::vector<AutoUpdate_Thread*> m_threads;
    std::atomic<int> m_running{0};

    wxDECLARE_EVENT_TABLE();
};
