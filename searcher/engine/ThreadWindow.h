#pragma once
// The progress window of a run: a small floating frame with a status line,
// one numbered progress row per running worker and a cancel button. It owns
// the run (job list, workers' table, rows, locks) and disables every other
// window from the start of the run until the main window has handled its
// done event. When the run ends it closes itself and posts a
// wxDownloadDoneEvent to its parent (see DownloadDoneEvent.h).
//
// Use, on the GUI thread: construct; SetupSearch, SetupDownload or
// SetupPreview; AddJob for each job; StartRun. Deleting the window while
// workers run stops them and waits until all have ended.
//
// Workers never touch the window's controls: they change row data under the
// row lock and the GUI thread repaints the row.

#include "plugin_host/plugin_api.h"
#include "searcher/engine/CoverHit.h"

#include <wx/frame.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class wxBitmapButton;
class wxWindowDisabler;
class WorkerSlots;
class wxDownloadDoneEvent;
struct CancelQuestion;

// One progress row: its bar (percent, shown clamped to 0..100), where it was
// last painted, and its text.
struct ProgressRow {
    int percent = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    wxString text;
    bool repaintPosted = false;
};

class ThreadWindow : public wxFrame
{
public:
    enum Mode { ModeNone = 0, ModeDownload = 1, ModeSearch = 2, ModePreview = 3 };
    static constexpr int kMaxRows = 5;

    explicit ThreadWindow(wxWindow* parent);  // parent = the main window; gets the done event
    ~ThreadWindow() override;

    // GUI thread, before StartRun.
    void SetupSearch(const wxString& text, uint32_t category);
    void SetupDownload(uint32_t index, uint32_t part, const wxString& name, const wxString& path);
    void SetupPreview(uint32_t index, uint32_t part, const wxString& name);
    void AddJob(PluginFunctions* plugin);
    // Starts the run; results is the main window's hit list for a search
    // (cleared here) and null otherwise. Without jobs, or without a set-up,
    // the window closes at once and the done event still goes out.
    void StartRun(CoverHitList* results);

    // Worker threads: the calling worker's row. Calls from the GUI thread or
    // from a thread without a row change nothing. SetStatusText ignores an
    // empty text; SetProgress sets done / total percent (0 when total is 0).
    // (number is the frame's status field; the window has no status bar.)
    void SetStatusText(const wxString& text, int number = 0) override;
    int SetProgress(double done, double total);
    // Worker threads: appends hits to the run's result list, in order.
    void AddResults(const CoverHitList& hits);

    // Any thread.
    bool IsCancelling();
    void SetCancelling(bool cancelling);
    // The user has cancelled the run (the forced close follows).
    void SetUserCancelled() { m_userCancelled = true; }

    // The status line shown above the rows ("..." is drawn after it).
    wxString GetStatusLine();
    void SetStatusLine(const wxString& text);

    // Read-only views of the run, for the owner and for tests.
    Mode GetMode() const { return m_mode; }
    int GetRowCount() const { return m_rowCount; }
    int GetRunning() const { return m_running; }
    wxString GetRowText(int row);
    int GetRowPercent(int row);
    const wxString& GetPath() const { return m_path; }
    wxBitmapButton* GetCancelButton() const { return m_cancelButton; }
    int GetTextHeight() const { return m_textHeight; }

    std::shared_ptr<WorkerSlots> GetSlots() const { return m_slots; }

    // Workers' access to the run's parameters (written only before StartRun).

    // Worker threads: ask the GUI thread to repaint a row / the status line.
    void PostRowRepaint(int row);
    void PostStatusRepaint();
    // Any thread: a close that cannot be vetoed, posted.
    void PostForcedClose();

    // GUI thread, on behalf of the cancel worker: shows the cancel question
    // and hands the answer to it.
    void AskCancelQuestion(std::shared_ptr<CancelQuestion> question);

private:
    bool StartJob(size_t job);
    void StartNextJobs();
    void OnPaint(wxPaintEvent& event);
    void OnDownloadDone(wxDownloadDoneEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCancelButton(wxCommandEvent& event);
    void DrawRow(wxDC& dc, const ProgressRow& row);
    void RepaintRow(int row);
    int RowOfCallingThread() const;
    void PlaceCancelButton();
    void OnSize(wxSizeEvent& event);

    std::vector<PluginFunctions*> m_jobs;
    wxBitmapButton* m_cancelButton = nullptr;
    std::vector<ProgressRow> m_rows;
    std::mutex m_rowLock, m_resultLock, m_jobLock, m_cancellingLock;
    int m_rowCount = 0;
    int m_running = 0;
    size_t m_next = 0;
    long m_index = -1;
    int m_textHeight = 0;
    int m_labelWidth = 0;
    wxString m_searchText;
    wxString m_name;
    wxString m_path;
    wxString m_status;
    uint32_t m_category = 0;
    uint32_t m_part = 0;
    CoverHitList* m_results = nullptr;
    bool m_cancelling = false;
    // Shared with the done event, which keeps the windows disabled until the
    // main window has handled it.
    std::shared_ptr<wxWindowDisabler> m_disabler;
    Mode m_mode = ModeNone;
    std::shared_ptr<WorkerSlots> m_slots;
    bool m_closed = false;
    bool m_questionOpen = false;
    bool m_destroyAfterQuestion = false;
    bool m_statusRepaintPosted = false;
    bool m_finished = false;  // the last worker has ended
    std::atomic<bool> m_userCancelled{false};

    wxDECLARE_EVENT_TABLE();
};

// The progress window of the run in progress, or null.
extern ThreadWindow* TheThreadWindow;
