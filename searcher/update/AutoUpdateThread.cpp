#include "searcher/update/AutoUpdateThread.h"

#include "searcher/update/AutoUpdateEvent.h"
#include "searcher/update/AutoUpdateCheck.h"
#include "update_client/AutoUpdate.h"

AutoUpdate_Thread::AutoUpdate_Thread(AutoUpdateCheck* handler, const wxString& language)
    : wxThread(wxTHREAD_JOINABLE), m_handler(handler), m_language(language.Clone())
{
}

wxThread::ExitCode AutoUpdate_Thread::Entry()
{
    const AutoUpdateResult result = RunAutoUpdateCheck(m_language, [this] { return TestDestroy(); });
    // The handler outlives the thread: its destructor waits for it.
    wxQueueEvent(m_handler, new AutoUpdateEvent(result.count, result.text.Clone()));
    return nullptr;
}

void AutoUpdate_Thread::OnExit()
{
    m_handler->ThreadEnded();
}
