#include "searcher/update/AutoUpdateCheck.h"

#include "searcher/update/AutoUpdateEvent.h"
#include "searcher/update/AutoUpdateThread.h"
#include "searcher/update/UpdatePrompt.h"

#include "net/HttpTransport.h"

#include <algorithm>

wxBEGIN_EVENT_TABLE(AutoUpdateCheck, wxEvtHandler)
    EVT_TIMER(wxID_ANY, AutoUpdateCheck::OnTimer)
wxEND_EVENT_TABLE()

AutoUpdateCheck::AutoUpdateCheck(wxFrame* mainWindow, bool start, const wxString& language)
    : m_mainWindow(mainWindow), m_timer(this, wxID_ANY), m_startPending(start), m_language(language)
{
    Bind(EVT_AUTO_UPDATE_CHECKED, &AutoUpdateCheck::OnAutoUpdate, this);
    if (start)
        m_timer.StartOnce(1);
}

AutoUpdateCheck::~AutoUpdateCheck()
{
    m_timer.Stop();
    // Delete asks the thread to end and waits for it; every fetch of the
    // check stops at that request, so the wait is bounded by the fetch's own
    // time-out.
    for (AutoUpdate_Thread* t : m_threads) {
        t->Delete();
        delete t;
    }
}

bool AutoUpdateCheck::IsChecking()
{
    return m_running.load() > 0;
}

void AutoUpdateCheck::OnTimer(wxTimerEvent&)
{
    if (!m_startPending)
        return;
    m_startPending = false;
    net::InitTransport();
    auto* thread = new AutoUpdate_Thread(this, m_language);
    ++m_running;
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        --m_running;
        delete thread;
        return;
    }
    m_threads.push_back(thread);
}

void AutoUpdateCheck::OnAutoUpdate(AutoUpdateEvent& event)
{
    AskToUpdate(event.GetCount(), event.GetListText(), m_mainWindow);
}

void AutoUpdateCheck::ThreadEnded()
{
    --m_running;
}
