#include "searcher/engine/Workers.h"

#include "platform/AtomicFile.h"
#include "plugin_host/CoverFileName.h"
#include "plugin_host/HostFetch.h"
#include "plugin_host/ProgressReport.h"
#include "plugin_host/Utf16.h"
#include "searcher/engine/CoverHit.h"
#include "searcher/engine/SearchRun.h"

#include <wx/filefn.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

RunWorker::RunWorker(SearchRun& run, PluginFunctions* plugin)
    : wxThread(wxTHREAD_JOINABLE), m_run(run), m_plugin(plugin)
{
}

bool RunWorker::TestDestroy()
{
    return m_stop.load() || wxThread::TestDestroy();
}

void RunWorker::RequestStop()
{
    m_stop = true;
    // Announced once, so that the plug-in's own threads stop with this one;
    // not after the worker has ended.
    int running = 0;
    if (m_announced.compare_exchange_strong(running, 1))
        BeginWorkerStop();
}

void RunWorker::OnExit()
{
    // Before the run hears of the end, so that whoever awaits it finds the
    // stop over.
    if (m_announced.exchange(2) == 1)
        EndWorkerStop();
    m_run.Exited(this);
}

// ---- search ---------------------------------------------------------------

SearchWorker::SearchWorker(SearchRun& run, PluginFunctions* plugin, const wxString& text, const wxString& searching,
                         uint32_t category, int maxResults)
    : RunWorker(run, plugin), m_text(text.Clone()), m_searching(searching.Clone()), m_category(category),
      m_maxResults(maxResults)
{
}

void ReadKnownSizes(PluginFunctions* plugin, CoverHit* hit)
{
    if (!plugin->Get_Hit_Size)
        return;
    for (int bit = 0; bit < CoverHit::kPartBits; ++bit)
        if (hit->parts & (1u << bit))
            ReadPictureSize(plugin, hit->index, 1u << bit, false, &hit->sizes[bit]);
}

bool ReadPictureSize(PluginFunctions* plugin, uint32_t index, uint32_t part, bool fetch, PictureSize* size)
{
    uint32_t width = 0, height = 0, atMost = 0;
    const char16_t* type = nullptr;
    if (!plugin->Get_Hit_Size || !plugin->Get_Hit_Size(index, part, fetch ? 1 : 0, &width, &height, &atMost, &type))
        return false;
    PictureSize read;
    // A size with one side missing is no size.
    if (width > 0 && height > 0) {
        read.width = width;
        read.height = height;
    } else {
        read.atMost = atMost;
    }
    if (type)
        read.type = FromUtf16(type).Left(8).Lower();
    if (!read.Known() && read.type.empty())
        return false;
    *size = read;
    return true;
}

wxThread::ExitCode SearchWorker::Entry()
{
    const wxString site = FromUtf16(m_plugin->Get_ShortSite());
    ReportProgress(ToUtf16(wxString::Format(m_searching, site)).c_str(), 0, 100);

    CoverHitList hits;
    const std::u16string text = ToUtf16(m_text);
    const char16_t* name = nullptr;
    SfPartMask parts = 0;
    TakeFetchTally(m_plugin);  // what came before belongs to other calls
    bool found = m_plugin->Find_First(text.c_str(), m_category, &name, &parts) != 0;

    int count = 0;
    while (found && name) {
        const wxString copied = FromUtf16(name);
        ++count;
        if (TestDestroy())
            break;
        if (m_maxResults != 0 && count > m_maxResults)
            break;
        CoverHit hit;
        hit.site = site;
        hit.name = copied;
        hit.index = static_cast<uint32_t>(hits.size());
        hit.parts = parts;
        ReadKnownSizes(m_plugin, &hit);
        hits.push_back(std::move(hit));
        found = m_plugin->Find_Next(&name, &parts) != 0;
    }

    // Nothing found because the site gave no answer is not "no results".
    const bool unreachable = hits.empty() && TakeFetchTally(m_plugin).unreachable > 0;
    // A stopped worker hands nothing over.
    m_run.Finish(this, m_row, &hits, wxString(), [&](RunReport& report) {
        if (unreachable)
            report.unreachable.push_back(site.Clone());
    });
    return 0;
}

// ---- cover download ---------------------------------------------------------

CoverWorker::CoverWorker(SearchRun& run, PluginFunctions* plugin, uint32_t index, uint32_t part,
                                         const wxString& name, const wxString& path)
    : RunWorker(run, plugin), m_index(index), m_part(part), m_name(name.Clone()), m_path(path.Clone())
{
}

wxThread::ExitCode CoverWorker::Entry()
{
    ReportProgress(u"", 0, 100);
    // The plug-in writes a temporary beside the cover. Only a finished
    // download takes the cover's name, so a failed or cancelled one leaves
    // nothing behind and an older file of that name whole.
    auto file = std::make_shared<AtomicFile>(m_path);
    const bool created = file->Create();
    const int createError = file->Error();
    bool delivered = false;
    TakeFetchTally(m_plugin);
    if (created)
        delivered =
            m_plugin->Download(m_index, m_part, ToUtf16(m_name).c_str(), ToUtf16(file->TempPath()).c_str()) != 0;
    const FetchTally tally = TakeFetchTally(m_plugin);
    std::error_code ec;
    const bool filled =
        delivered && std::filesystem::file_size(std::filesystem::path(file->TempPath().utf8_string()), ec) > 0 && !ec;
    // The name ends in what the file holds (a PNG is no ".jpg").
    const wxString target = filled ? SavedCoverPath(m_path, file->TempPath()) : m_path;
    const bool named = filled && file->SetTarget(target);
    const int nameError = named ? 0 : file->AlreadyExists() ? EEXIST : file->Error();

    // Put in place under the run's lock, so that a cancel either comes first
    // and nothing is saved, or finds the download done. A name that is taken
    // is never replaced here: the cover waits for whoever decides.
    const wxString site = FromUtf16(m_plugin->Get_ShortSite());
    m_run.Finish(this, m_row, nullptr, wxString(), [&](RunReport& report) {
        report.site = site.Clone();
        report.name = m_name.Clone();
        report.part = m_part;
        report.target = target.Clone();
        if (!created) {
            report.save = RunReport::Save::FolderNotWritable;
            report.failed = RunReport::Failed::Create;
            report.path = wxPathOnly(m_path);
            report.error = createError;
        } else if (!named) {
            report.save = tally.unreachable > 0 ? RunReport::Save::Unreachable : RunReport::Save::NotDelivered;
            report.failed = !delivered ? RunReport::Failed::Download
                            : !filled  ? RunReport::Failed::Empty
                                       : RunReport::Failed::Name;
            if (report.failed == RunReport::Failed::Name)
                report.error = nameError;
        } else if (file->CommitIfFree()) {
            report.save = RunReport::Save::Saved;
            report.path = file->Target().Clone();
        } else if (file->AlreadyExists()) {
            report.save = RunReport::Save::NameTaken;
            report.path = file->Target().Clone();
            report.pending = file;
        } else {
            report.save = RunReport::Save::FolderNotWritable;
            report.failed = RunReport::Failed::Place;
            report.path = wxPathOnly(m_path);
            report.error = file->Error();
        }
    });
    return 0;
}

// ---- preview ------------------------------------------------------------------

PreviewWorker::PreviewWorker(SearchRun& run, PluginFunctions* plugin, uint32_t index,
                                             uint32_t part, const wxString& name)
    : RunWorker(run, plugin), m_index(index), m_part(part), m_name(name.Clone())
{
}

wxThread::ExitCode PreviewWorker::Entry()
{
    ReportProgress(u"", 0, 100);
    // The file is the plug-in's: never deleted here, not even on a cancel.
    const char16_t* path = m_plugin->Download_Preview(m_index, m_part, ToUtf16(m_name).c_str());
    m_run.Finish(this, m_row, nullptr, FromUtf16(path));
    return 0;
}

// ---- cancel -------------------------------------------------------------------

CancelWorker::CancelWorker(SearchRun& run) : RunWorker(run, nullptr) {}

wxThread::ExitCode CancelWorker::Entry()
{
    // The user is asked elsewhere (the GUI thread); the other workers go on meanwhile.
    std::shared_ptr<CancelQuestion> question = m_run.BeginQuestion();
    if (question)
        m_run.CancelAnswered(question->Wait());
    return 0;
}
