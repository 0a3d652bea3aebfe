#include "searcher/engine/ThreadWindow.h"

#include "plugin_host/ProgressReport.h"
#include "plugin_host/Utf16.h"
#include "searcher/engine/DownloadDoneEvent.h"
#include "searcher/engine/WorkerSlots.h"
#include "searcher/engine/Workers.h"
#include "settings/Icons.h"
#include "settings/MessageBox.h"

#include <wx/bmpbuttn.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>

ThreadWindow* TheThreadWindow = nullptr;

namespace {
const wxColour kBackground(250, 232, 183);
const wxColour kFull(153, 153, 204);
const wxColour kGradientStart(226, 226, 237);
constexpr int kRowHeight = 20;
constexpr int kRowStep = 23;
constexpr int kWidth = 500;

// A percentage from a ratio, safe for any double.
int Percent(double done, double total)
{
    if (!(total > 0) || !std::isfinite(done) || !std::isfinite(total))
        return 0;
    const double value = done * 100.0 / total;
    if (value <= -1000.0)
        return -1000;
    if (value >= 1000.0)
        return 1000;
    return static_cast<int>(value);
}

// Routes a progress report to the row of the worker that made it. Reports
// from threads that are not workers of a run go nowhere.
void RouteProgress(const char16_t* text, double done, double total)
{
    auto* worker = dynamic_cast<MainThread*>(wxThread::This());
    if (!worker)
        return;
    // The window outlives its workers (it waits for them), so it stays valid
    // while this worker reports.
    ThreadWindow* window = worker->Slots().WindowOf(worker);
    if (!window)
        return;
    if (text)
        window->SetStatusText(FromUtf16(text));
    if (total > 0)
        window->SetProgress(Percent(done, total), 100);
    else
        window->SetProgress(0, 0);
}

// Windows alive; the progress sink stays installed while there is one.
int s_windowCount = 0;

// The text height of the row texts, measured once for the process.
int s_rowTextHeight = -1;
} // namespace

wxBEGIN_EVENT_TABLE(ThreadWindow, wxFrame)
    EVT_PAINT(ThreadWindow::OnPaint)
    EVT_CLOSE(ThreadWindow::OnClose)
    EVT_SIZE(ThreadWindow::OnSize)
wxEND_EVENT_TABLE()

ThreadWindow::ThreadWindow(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
              wxBORDER_SUNKEN | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR, "frame")
{
    m_status = _("Downloading");
    m_slots = std::make_shared<WorkerSlots>();
    Bind(wxEVT_DOWNLOAD_DONE, &ThreadWindow::OnDownloadDone, this);

    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(kBackground);
    SetSize(kWidth, 100);

    if (GetIconCount() <= static_cast<size_t>(kIconCancelHover))
        BuildIconList();
    // With the double-size drawings, so the button stays sharp on scaled screens.
    const wxBitmapBundle normal = GetCancelPictures(kIconCancel);
    const wxSize size = normal.GetDefaultSize();
    m_cancelButton = new wxBitmapButton(this, wxID_ANY, normal, wxDefaultPosition, size,
                                        wxBORDER_NONE | wxBU_EXACTFIT);
    m_cancelButton->SetBitmapPressed(GetCancelPictures(kIconCancelPressed));
    m_cancelButton->SetBitmapCurrent(GetCancelPictures(kIconCancelHover));
    m_cancelButton->SetBackgroundColour(kBackground);
    m_cancelButton->SetMinSize(size);
    m_cancelButton->SetSize(size);
    m_cancelButton->SetToolTip(_("Cancel"));
    m_cancelButton->Bind(wxEVT_BUTTON, &ThreadWindow::OnCancelButton, this);
    PlaceCancelButton();

    if (s_windowCount++ == 0)
        SetProgressSink(RouteProgress);
}

ThreadWindow::~ThreadWindow()
{
    // Nothing of the run may outlive the window: stop and await the workers
    // first, then cut the cancel worker off.
    m_slots->StopAll();
    m_slots->ClearCancelWorker();
    m_disabler.reset();
    if (TheThreadWindow == this)
        TheThreadWindow = nullptr;
    if (--s_windowCount == 0)
        SetProgressSink(ProgressSink());
}

// ---- set-up -------------------------------------------------------------------

void ThreadWindow::SetupSearch(const wxString& text, uint32_t category)
{
    m_mode = ModeSearch;
    m_searchText = text;
    m_category = category;
    m_index = -1;
    m_part = 0;
    m_name.clear();
    m_path.clear();
}

void ThreadWindow::SetupDownload(uint32_t index, uint32_t part, const wxString& name, const wxString& path)
{
    m_mode = ModeDownload;
    m_index = index;
    m_part = part;
    m_name = name;
    m_path = path;
    m_searchText.clear();
    m_category = 0;
}

void ThreadWindow::SetupPreview(uint32_t index, uint32_t part, const wxString& name)
{
    m_mode = ModePreview;
    m_index = index;
    m_part = part;
    m_name = name;
    m_path.clear();
    m_searchText.clear();
    m_category = 0;
}

void ThreadWindow::AddJob(PluginFunctions* plugin)
{
    m_jobs.push_back(plugin);
}

// ---- the run ------------------------------------------------------------------

void ThreadWindow::StartRun(CoverHitList* results)
{
    m_results = results;
    if (results)
        results->clear();
    if (m_jobs.empty() || m_mode == ModeNone) {
        Close(true);
        return;
    }

    m_rowCount = static_cast<int>(std::min<size_t>(m_jobs.size(), kMaxRows));
    m_running = 0;
    m_next = 0;
    {
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        m_textHeight = dc.GetTextExtent("dg").y;
    }
    SetSize(kWidth, m_rowCount * kRowStep + m_textHeight + kRowStep);
    PlaceCancelButton();
    CentreOnParent(wxBOTH);

    {
        std::lock_guard<std::mutex> rows(m_rowLock);
        m_rows.clear();
    }
    {
        std::lock_guard<std::mutex> job(m_jobLock);
        for (int i = 0; i < m_rowCount; ++i) {
            {
                std::lock_guard<std::mutex> rows(m_rowLock);
                m_rows.emplace_back();
            }
            StartNextJobs();
        }
    }

    m_disabler = std::make_shared<wxWindowDisabler>(this);
    Show();
    // Jobs whose worker could not be started are skipped; when none started
    // at all, nothing would ever end the run, so it ends now.
    if (m_running == 0)
        PostForcedClose();
}

// Starts the next job of the list that can be started. Job lock held.
void ThreadWindow::StartNextJobs()
{
    while (m_next < m_jobs.size()) {
        if (StartJob(m_next++))
            return;
    }
}

bool ThreadWindow::StartJob(size_t job)
{
    PluginFunctions* plugin = m_jobs[job];
    if (!plugin)
        return false;

    MainThread* worker = nullptr;
    LeechThread* leech = nullptr;
    DownloadCoverThread* cover = nullptr;
    DownloadPreviewThread* preview = nullptr;
    switch (m_mode) {
    case ModeSearch:
        worker = leech = new LeechThread(this, plugin, m_searchText, m_category);
        break;
    case ModeDownload:
        worker = cover = new DownloadCoverThread(this, plugin, static_cast<uint32_t>(m_index), m_part, m_name, m_path);
        break;
    case ModePreview:
        worker = preview = new DownloadPreviewThread(this, plugin, static_cast<uint32_t>(m_index), m_part, m_name);
        break;
    default:
        return false;
    }

    // The slot is taken before the thread exists, so nothing can fail between
    // Create and Run.
    const int row = m_slots->SetSlot(worker);
    if (row < 0) {
        delete worker;
        return false;
    }
    if (worker->Create() != wxTHREAD_NO_ERROR) {
        m_slots->Forget(worker);
        delete worker;
        return false;
    }
    if (leech) {
        leech->SetRow(row);
        const wxString site = FromUtf16(plugin->Get_ShortSite());
        {
            std::lock_guard<std::mutex> rows(m_rowLock);
            if (row < static_cast<int>(m_rows.size()))
                m_rows[row].text = site;
        }
        RepaintRow(row);
    }
    if (cover)
        cover->SetRow(row);
    if (preview)
        preview->SetRow(row);
    if (worker->Run() != wxTHREAD_NO_ERROR) {
        // The thread never ran; its object is the toolkit's now.
        m_slots->Forget(worker);
        return false;
    }
    ++m_running;
    return true;
}

void ThreadWindow::OnDownloadDone(wxDownloadDoneEvent& event)
{
    if (m_closed)
        return;
    const int status = event.GetStatus();
    --m_running;
    bool full = false;
    {
        std::lock_guard<std::mutex> job(m_jobLock);
        if (status != -1)
            m_slots->ReleaseRow(status);
        if (m_next < m_jobs.size()) {
            StartNextJobs();
        } else if (status >= 0) {
            std::lock_guard<std::mutex> rows(m_rowLock);
            if (status < static_cast<int>(m_rows.size())) {
                m_rows[status].percent = 100;
                full = true;
            }
        }
    }
    if (full)
        RepaintRow(status);
    if (m_running <= 0) {
        m_finished = true;
        if (m_mode == ModePreview)
            m_path = event.GetText();
        PostForcedClose();
    }
}

void ThreadWindow::OnClose(wxCloseEvent& event)
{
    // The window manager's close request: a run ends only by itself or by
    // the cancel button.
    if (event.CanVeto()) {
        event.Veto();
        return;
    }
    if (m_closed)
        return;
    m_closed = true;

    // The GUI thread may wait for workers below: what is due on screen (a
    // "Canceling" status line) is painted first.
    if (IsShown())
        Update();
    m_slots->StopAll();
    m_slots->ClearCancelWorker();

    // The other windows come back once the main window has handled the
    // event: a click in between would act on a run that is not yet reported.
    if (wxWindow* parent = GetParent()) {
        int status = kRunSearchDone;
        wxString text;
        if (m_mode == ModeDownload) {
            status = kRunDownloadDone;
        } else if (m_mode == ModePreview) {
            status = kRunPreviewDone;
            text = m_path;
        }
        auto* done = new wxDownloadDoneEvent(status, text);
        done->SetCancelled(m_userCancelled && !m_finished);
        done->HoldDisabled(m_disabler);
        wxQueueEvent(parent->GetEventHandler(), done);
    }
    m_disabler.reset();

    if (m_questionOpen) {
        // The run ended while the cancel question is open: close the question
        // (its answer no longer matters) and go once it has returned.
        Hide();
        m_destroyAfterQuestion = true;
        for (wxWindow* child : GetChildren()) {
            if (auto* dialog = dynamic_cast<VeskoMessageDialog*>(child))
                dialog->Close();
        }
        return;
    }
    Destroy();
}

void ThreadWindow::PostForcedClose()
{
    auto* close = new wxCloseEvent(wxEVT_CLOSE_WINDOW, GetId());
    close->SetEventObject(this);
    close->SetCanVeto(false);
    wxQueueEvent(this, close);
}

// ---- cancellation -----------------------------------------------------------

void ThreadWindow::OnCancelButton(wxCommandEvent&)
{
    if (m_closed || IsCancelling())
        return;
    SetCancelling(true);
    // Without a worker to ask, the click cancels at once.
    auto* worker = new CancelThread(this);
    if (worker->Create() != wxTHREAD_NO_ERROR) {
        delete worker;
        SetUserCancelled();
        PostForcedClose();
        return;
    }
    m_slots->SetCancelWorker(worker);
    if (worker->Run() != wxTHREAD_NO_ERROR) {
        m_slots->CancelWorkerExited(worker);
        SetUserCancelled();
        PostForcedClose();
    }
}

void ThreadWindow::AskCancelQuestion(std::shared_ptr<CancelQuestion> question)
{
    if (m_closed) {
        question->Answer(false);
        return;
    }
    m_questionOpen = true;
    bool yes = false;
    {
        Vesko_MessageBox box(_("Are you sure you want to cancel?"), _("Message"),
                             wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, this);
        yes = box.GetResult() == 2;
    }
    m_questionOpen = false;
    question->Answer(yes && !m_closed);
    if (m_destroyAfterQuestion)
        Destroy();
}

bool ThreadWindow::IsCancelling()
{
    std::lock_guard<std::mutex> guard(m_cancellingLock);
    return m_cancelling;
}

void ThreadWindow::SetCancelling(bool cancelling)
{
    std::lock_guard<std::mutex> guard(m_cancellingLock);
    m_cancelling = cancelling;
}

// ---- progress -------------------------------------------------------------------

int ThreadWindow::RowOfCallingThread() const
{
    return m_slots->RowOf(wxThread::This());
}

void ThreadWindow::SetStatusText(const wxString& text, int)
{
    if (text.empty() || wxThread::IsMain())
        return;
    const int row = RowOfCallingThread();
    if (row < 0)
        return;
    {
        std::lock_guard<std::mutex> rows(m_rowLock);
        if (row >= static_cast<int>(m_rows.size()) || m_rows[row].text == text)
            return;
        m_rows[row].text = text.Clone();
    }
    PostRowRepaint(row);
}

int ThreadWindow::SetProgress(double done, double total)
{
    if (wxThread::IsMain())
        return 0;
    const int row = RowOfCallingThread();
    if (row < 0)
        return 0;
    const int percent = Percent(done, total);
    {
        std::lock_guard<std::mutex> rows(m_rowLock);
        if (row >= static_cast<int>(m_rows.size()) || m_rows[row].percent == percent)
            return percent;
        m_rows[row].percent = percent;
    }
    PostRowRepaint(row);
    return percent;
}

void ThreadWindow::AddResults(const CoverHitList& hits)
{
    if (!m_results || hits.empty())
        return;
    std::lock_guard<std::mutex> guard(m_resultLock);
    m_results->insert(m_results->end(), hits.begin(), hits.end());
}

wxString ThreadWindow::GetStatusLine()
{
    std::lock_guard<std::mutex> rows(m_rowLock);
    return m_status.Clone();
}

void ThreadWindow::SetStatusLine(const wxString& text)
{
    std::lock_guard<std::mutex> rows(m_rowLock);
    m_status = text.Clone();
}

wxString ThreadWindow::GetRowText(int row)
{
    std::lock_guard<std::mutex> rows(m_rowLock);
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[row].text.Clone() : wxString();
}

int ThreadWindow::GetRowPercent(int row)
{
    std::lock_guard<std::mutex> rows(m_rowLock);
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[row].percent : 0;
}

// Workers only change row data; the GUI thread paints. One repaint request
// per row is pending at a time, however fast a plug-in reports.
void ThreadWindow::PostRowRepaint(int row)
{
    {
        std::lock_guard<std::mutex> rows(m_rowLock);
        if (row < 0 || row >= static_cast<int>(m_rows.size()) || m_rows[row].repaintPosted)
            return;
        m_rows[row].repaintPosted = true;
    }
    CallAfter([this, row] {
        {
            std::lock_guard<std::mutex> rows(m_rowLock);
            if (row < static_cast<int>(m_rows.size()))
                m_rows[row].repaintPosted = false;
        }
        RepaintRow(row);
    });
}

void ThreadWindow::PostStatusRepaint()
{
    CallAfter([this] { RefreshRect(wxRect(0, 0, GetClientSize().x, m_textHeight + 20)); });
}

void ThreadWindow::RepaintRow(int row)
{
    if (!IsShown())
        return;
    wxRect rect;
    {
        std::lock_guard<std::mutex> rows(m_rowLock);
        if (row < 0 || row >= static_cast<int>(m_rows.size()))
            return;
        const ProgressRow& r = m_rows[row];
        rect = wxRect(r.x, r.y, r.width, kRowHeight);
    }
    if (rect.width < 1)
        Refresh();  // not painted yet: its place is not known
    else
        RefreshRect(rect);
}

// ---- look -----------------------------------------------------------------------

void ThreadWindow::PlaceCancelButton()
{
    if (m_cancelButton)
        m_cancelButton->Move(GetClientSize().x - m_cancelButton->GetSize().x, 0);
}

// Not skipped: the frame's default would stretch its only child, the
// button, over the whole window.
void ThreadWindow::OnSize(wxSizeEvent&)
{
    PlaceCancelButton();
    Refresh();
}

void ThreadWindow::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(*wxBLACK);
    const int textHeight = m_textHeight > 0 ? m_textHeight : dc.GetTextExtent("dg").y;

    dc.DrawText(GetStatusLine() + "...", 10, 10);
    dc.SetPen(wxPen(*wxBLACK, 1));
    dc.SetBrush(wxBrush(GetBackgroundColour()));

    const int clientWidth = GetClientSize().x;
    int y = textHeight + 20;
    for (int i = 0; i < m_rowCount; ++i) {
        const wxString label = wxString::Format("%d.", i + 1);
        const int w = dc.GetTextExtent(label).x;
        m_labelWidth = w;
        dc.DrawText(label, 5, y + (kRowHeight - textHeight) / 2);
        ProgressRow row;
        {
            std::lock_guard<std::mutex> rows(m_rowLock);
            if (i >= static_cast<int>(m_rows.size()))
                break;
            ProgressRow& r = m_rows[i];
            r.x = w + 10;
            r.y = y;
            r.width = clientWidth - w - 15;
            row = r;
            row.text = r.text.Clone();
        }
        DrawRow(dc, row);
        y += kRowStep;
    }
}

void ThreadWindow::DrawRow(wxDC& dc, const ProgressRow& row)
{
    if (row.width < 1 || row.width >= GetSize().x)
        return;
    const int p = std::clamp(row.percent, 0, 100);

    dc.SetPen(wxPen(*wxBLACK, 1));
    dc.SetBrush(p == 100 ? wxBrush(kFull) : *wxWHITE_BRUSH);
    dc.DrawRectangle(row.x, row.y, row.width, kRowHeight);

    if (p > 0 && p < 100) {
        // A gradient from the light start colour towards the full colour,
        // one strip per step of the larger colour distance.
        const int dr = kFull.Red() - kGradientStart.Red();
        const int dg = kFull.Green() - kGradientStart.Green();
        const int db = kFull.Blue() - kGradientStart.Blue();
        const int strips = std::min(100, std::max({std::abs(dr), std::abs(dg), std::abs(db)}));
        const double inner = row.width - 2;
        const double s = inner / strips;
        const int stepR = dr / strips, stepG = dg / strips, stepB = db / strips;
        int r = kGradientStart.Red(), g = kGradientStart.Green(), b = kGradientStart.Blue();
        dc.SetPen(*wxTRANSPARENT_PEN);
        double fraction = 0;
        int x = row.x + 1;
        const int whole = static_cast<int>(s);
        for (int k = 0; k < strips; ++k) {
            int w = whole;
            fraction += s - whole;
            if (fraction >= 1.0) {
                ++w;
                fraction -= 1.0;
            }
            dc.SetBrush(wxBrush(wxColour(r, g, b)));
            dc.DrawRectangle(x, row.y + 1, w, kRowHeight - 2);
            x += w;
            if (k * s >= inner * p / 100.0)
                break;
            r += stepR;
            g += stepG;
            b += stepB;
        }
        dc.SetPen(wxPen(*wxBLACK, 1));
    }

    if (!row.text.empty()) {
        const wxFont previous = dc.GetFont();
        dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        if (s_rowTextHeight < 0)
            s_rowTextHeight = dc.GetTextExtent(row.text).y;
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(row.text, row.x + 5, row.y + (18 - s_rowTextHeight) / 2);
        dc.SetFont(previous);
    }
}
