#include "searcher/engine/WorkerSlots.h"

#include "searcher/engine/DownloadDoneEvent.h"
#include "searcher/engine/ThreadWindow.h"
#include "searcher/engine/Workers.h"

void CancelQuestion::Answer(bool answerYes)
{
    std::lock_guard<std::mutex> guard(lock);
    if (done)
        return;
    done = true;
    yes = answerYes;
    answered.notify_all();
}

bool CancelQuestion::Wait()
{
    std::unique_lock<std::mutex> guard(lock);
    answered.wait(guard, [this] { return done; });
    return yes;
}

int WorkerSlots::SetSlot(MainThread* worker)
{
    std::lock_guard<std::mutex> guard(m_slotLock);
    for (int i = 0; i < kSlots; ++i) {
        if (!m_slots[i]) {
            m_slots[i] = worker;
            m_live.insert(worker);
            return i;
        }
    }
    return -1;
}

void WorkerSlots::ReleaseRow(int row)
{
    if (row < 0 || row >= kSlots)
        return;
    std::lock_guard<std::mutex> guard(m_slotLock);
    if (MainThread* worker = m_slots[row]) {
        worker->SetWindow(nullptr);
        m_slots[row] = nullptr;
    }
}

void WorkerSlots::Forget(MainThread* worker)
{
    std::lock_guard<std::mutex> guard(m_slotLock);
    RemoveLocked(worker);
}

void WorkerSlots::Exited(MainThread* worker)
{
    std::lock_guard<std::mutex> guard(m_slotLock);
    worker->SetWindow(nullptr);
    RemoveLocked(worker);
}

void WorkerSlots::RemoveLocked(MainThread* worker)
{
    for (auto& slot : m_slots) {
        if (slot == worker)
            slot = nullptr;
    }
    m_live.erase(worker);
    if (m_live.empty())
        m_allEnded.notify_all();
}

int WorkerSlots::RowOf(const wxThread* thread)
{
    if (!thread)
        return -1;
    std::lock_guard<std::mutex> guard(m_slotLock);
    for (int i = 0; i < kSlots; ++i) {
        if (m_slots[i] && m_slots[i] == thread)
            return i;
    }
    return -1;
}

void WorkerSlots::StopAll()
{
    std::unique_lock<std::mutex> guard(m_slotLock);
    if (m_live.empty())
        return;
    // A worker leaves the live list only in its OnExit, under this lock, so
    // every worker seen here is still a valid object.
    for (MainThread* worker : m_live)
        worker->RequestStop();
    m_allEnded.wait(guard, [this] { return m_live.empty(); });
}

void WorkerSlots::SetCancelWorker(CancelThread* worker)
{
    std::lock_guard<std::mutex> guard(m_cancelLock);
    m_cancelWorker = worker;
}

void WorkerSlots::ClearCancelWorker()
{
    std::lock_guard<std::mutex> guard(m_cancelLock);
    if (m_cancelWorker)
        m_cancelWorker->SetWindow(nullptr);
    if (m_question)
        m_question->Answer(false);
    m_question.reset();
}

std::shared_ptr<CancelQuestion> WorkerSlots::BeginQuestion(CancelThread* worker)
{
    std::lock_guard<std::mutex> guard(m_cancelLock);
    ThreadWindow* window = worker->GetWindowLocked();
    if (!window)
        return nullptr;
    auto question = std::make_shared<CancelQuestion>();
    m_question = question;
    window->CallAfter([window, question] { window->AskCancelQuestion(question); });
    return question;
}

void WorkerSlots::CancelWorkerExited(CancelThread* worker)
{
    std::lock_guard<std::mutex> guard(m_cancelLock);
    if (m_cancelWorker == worker)
        m_cancelWorker = nullptr;
}

ThreadWindow* WorkerSlots::WindowOf(MainThread* worker)
{
    std::lock_guard<std::mutex> guard(m_slotLock);
    return worker->GetWindowLocked();
}

bool WorkerSlots::Finish(MainThread* worker, const std::function<void(ThreadWindow*)>& deliver, int row,
                         const wxString& text)
{
    std::lock_guard<std::mutex> guard(m_slotLock);
    ThreadWindow* window = worker->GetWindowLocked();
    if (!window || worker->TestDestroy())
        return false;
    if (deliver)
        deliver(window);
    wxQueueEvent(window, new wxDownloadDoneEvent(row, text));
    return true;
}
