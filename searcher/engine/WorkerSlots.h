#pragma once
// The workers' table of a run: five slots (a worker's slot number is its
// progress row), the list of workers that have not yet ended, and the cancel
// worker. Shared by the progress window and its workers, so a worker can
// always leave it, even as the window goes.

#include <wx/string.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

class MainThread;
class CancelThread;
class ThreadWindow;
class wxThread;

// The cancel question handed from the cancel worker to the GUI thread.
struct CancelQuestion {
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    bool yes = false;

    void Answer(bool answerYes);
    bool Wait();  // true for Yes
};

class WorkerSlots
{
public:
    static constexpr int kSlots = 5;

    // GUI thread. The lowest free slot receives the worker, which also joins
    // the live list; -1 when every slot is taken.
    int SetSlot(MainThread* worker);
    // Releases the worker in that slot, if any.
    void ReleaseRow(int row);
    // Takes back a worker that never ran (its Create or Run failed).
    void Forget(MainThread* worker);
    // Worker thread, last thing a worker does with the table.
    void Exited(MainThread* worker);
    // The row of the given thread, or -1.
    int RowOf(const wxThread* thread);
    // The worker's window, or null once it has been released.
    ThreadWindow* WindowOf(MainThread* worker);
    // Worker thread, at the end of its job: unless the worker has been asked
    // to stop or released, runs deliver on its window and posts the done
    // event with row and text; all under the slot lock, so a stop request
    // is seen either before or after the whole of it. False when not posted.
    bool Finish(MainThread* worker, const std::function<void(ThreadWindow*)>& deliver, int row,
                const wxString& text);

    // GUI thread: asks every worker that has not ended to stop and waits
    // until all have ended. No worker waits for the GUI thread, so this
    // cannot hang on the caller.
    void StopAll();

    // The cancel worker and its question; the cancel lock guards both and
    // the cancel worker's window.
    std::unique_lock<std::mutex> LockCancel() { return std::unique_lock<std::mutex>(m_cancelLock); }
    void SetCancelWorker(CancelThread* worker);
    // Clears the cancel worker's window and answers an open question No.
    void ClearCancelWorker();
    // Cancel worker thread: starts the question on the GUI thread; null when
    // the window has gone.
    std::shared_ptr<CancelQuestion> BeginQuestion(CancelThread* worker);
    // Cancel worker thread, as it ends.
    void CancelWorkerExited(CancelThread* worker);

private:
    // Slot lock held: empties the worker's slot, drops it from the live list.
    void RemoveLocked(MainThread* worker);

    std::mutex m_slotLock;
    std::condition_variable m_allEnded;
    MainThread* m_slots[kSlots] = {};
    std::set<MainThread*> m_live;

    std::mutex m_cancelLock;
    CancelThread* m_cancelWorker = nullptr;
    std::shared_ptr<CancelQuestion> m_question;
};
