#include "searcher/engine/Workers.h"

#include "platform/AtomicFile.h"
#include "plugin_host/ProgressReport.h"
#include "plugin_host/Utf16.h"
#include "searcher/engine/CoverHit.h"
#include "searcher/engine/ThreadWindow.h"
#include "searcher/engine/WorkerSlots.h"
#include "settings/Settings.h"

#include <wx/intl.h>

#include <filesystem>
#include <system_error>

MainThread::MainThread(ThreadWindow* window, PluginFunctions* plugin)
    : wxThread(wxTHREAD_DETACHED), m_window(window), m_plugin(plugin), m_slots(window->GetSlots())
{
}

bool MainThread::TestDestroy()
{
    return m_stop.load() || wxThread::TestDestroy();
}

void MainThread::OnExit()
{
    m_slots->Exited(this);
}

// ---- search ---------------------------------------------------------------

LeechThread::LeechThread(ThreadWindow* window, PluginFunctions* plugin, const wxString& text, uint32_t category)
    : MainThread(window, plugin), m_text(text.Clone()), m_category(category)
{
}

wxThread::ExitCode LeechThread::Entry()
{
    const wxString site = FromUtf16(m_plugin->Get_ShortSite());
    ReportProgress(ToUtf16(wxString::Format(_("Searching with '%s'"), site)).c_str(), 0, 100);

    CoverHitList hits;
    const std::u16string text = ToUtf16(m_text);
    const char16_t* name = nullptr;
    SfPartMask parts = 0;
    bool found = m_plugin->Find_First(text.c_str(), m_category, &name, &parts) != 0;

    int max = TheSettings ? TheSettings->GetMaxResults() : 0;
    if (max < 0)
        max = 0;

    int count = 0;
    while (found && name) {
        const wxString copied = FromUtf16(name);
        ++count;
        if (TestDestroy())
            break;
        if (max != 0 && count > max)
            break;
        hits.push_back(CoverHit{site, copied, static_cast<uint32_t>(hits.size()), parts});
        found = m_plugin->Find_Next(&name, &parts) != 0;
    }

    // A stopped worker hands nothing over.
    m_slots->Finish(this, [&hits](ThreadWindow* window) { window->AddResults(hits); }, m_row, wxString());
    return 0;
}

// ---- cover download ---------------------------------------------------------

DownloadCoverThread::DownloadCoverThread(ThreadWindow* window, PluginFunctions* plugin, uint32_t index,
                                         uint32_t part, const wxString& name, const wxString& path)
    : MainThread(window, plugin), m_index(index), m_part(part), m_name(name.Clone()), m_path(path.Clone())
{
}

wxThread::ExitCode DownloadCoverThread::Entry()
{
    ReportProgress(u"", 0, 100);
    // The plug-in writes a temporary beside the cover. Only a finished
    // download takes the cover's name, so a failed or cancelled one leaves
    // nothing behind and an older file of that name whole.
    AtomicFile file(m_path);
    bool ok = false;
    if (file.Create())
        ok = m_plugin->Download(m_index, m_part, ToUtf16(m_name).c_str(), ToUtf16(file.TempPath()).c_str()) != 0;
    std::error_code ec;
    ok = ok && std::filesystem::file_size(std::filesystem::path(file.TempPath().utf8_string()), ec) > 0 && !ec;

    // Put in place under the slot lock, so that a cancel either comes first
    // and nothing is saved, or finds the run done.
    m_slots->Finish(this, [&](ThreadWindow*) {
        if (ok)
            file.Commit();
    }, m_row, wxString());
    return 0;
}

// ---- preview ------------------------------------------------------------------

DownloadPreviewThread::DownloadPreviewThread(ThreadWindow* window, PluginFunctions* plugin, uint32_t index,
                                             uint32_t part, const wxString& name)
    : MainThread(window, plugin), m_index(index), m_part(part), m_name(name.Clone())
{
}

wxThread::ExitCode DownloadPreviewThread::Entry()
{
    ReportProgress(u"", 0, 100);
    // The file is the plug-in's: never deleted here, not even on a cancel.
    const char16_t* path = m_plugin->Download_Preview(m_index, m_part, ToUtf16(m_name).c_str());
    m_slots->Finish(this, nullptr, m_row, FromUtf16(path));
    return 0;
}

// ---- cancel -------------------------------------------------------------------

CancelThread::CancelThread(ThreadWindow* window) : MainThread(window, nullptr) {}

wxThread::ExitCode CancelThread::Entry()
{
    // The GUI thread shows the question; the other workers go on meanwhile.
    std::shared_ptr<CancelQuestion> question = m_slots->BeginQuestion(this);
    if (!question)
        return 0;
    const bool yes = question->Wait();

    // The window's destruction clears m_window under this lock first.
    auto lock = m_slots->LockCancel();
    if (m_window) {
        if (yes) {
            m_window->SetStatusLine(_("Canceling"));
            m_window->PostStatusRepaint();
            wxThread::Yield();
            m_window->SetUserCancelled();
            m_window->PostForcedClose();
        }
        m_window->SetCancelling(false);
    }
    return 0;
}

void CancelThread::OnExit()
{
    m_slots->CancelWorkerExited(this);
}
