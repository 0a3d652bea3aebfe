#include "searcher/engine/SizeRun.h"

#include "searcher/engine/Workers.h"

#include <wx/thread.h>

#include <algorithm>

// Asks one plug-in after another about their hits' sizes.
class SizeWorker : public wxThread
{
public:
    explicit SizeWorker(SizeRun& run) : wxThread(wxTHREAD_JOINABLE), m_run(run) {}

    // The host's fetch stops when this says so.
    bool TestDestroy() override { return m_run.StopRequested() || wxThread::TestDestroy(); }

protected:
    ExitCode Entry() override
    {
        std::vector<SizeRun::Task> group;
        while (m_run.TakeGroup(&group)) {
            for (const SizeRun::Task& task : group) {
                if (TestDestroy())
                    break;
                PictureSize size;
                const bool learnt = ReadPictureSize(task.plugin, task.index, task.part, true, &size);
                if (TestDestroy())
                    break;
                m_run.Report(task, size, learnt);
            }
        }
        return nullptr;
    }
    void OnExit() override { m_run.WorkerEnded(); }

private:
    SizeRun& m_run;
};

SizeRun::SizeRun(std::vector<Task> tasks, Found found, Ended ended)
    : m_found(std::move(found)), m_ended(std::move(ended))
{
    for (const Task& task : tasks) {
        auto same = std::find_if(m_groups.begin(), m_groups.end(),
                                 [&](const std::vector<Task>& g) { return g.front().plugin == task.plugin; });
        if (same == m_groups.end())
            m_groups.push_back({task});
        else
            same->push_back(task);
    }
}

SizeRun::~SizeRun()
{
    Stop();
}

std::vector<SizeRun::Task> SizeRun::TasksFor(const CoverHitList& hits,
                                             const std::function<PluginFunctions*(const wxString& site)>& pluginOf,
                                             uint32_t selectedPart, bool allParts)
{
    std::vector<Task> tasks;
    for (size_t i = 0; i < hits.size(); ++i) {
        const CoverHit& hit = hits[i];
        PluginFunctions* plugin = pluginOf ? pluginOf(hit.site) : nullptr;
        if (!plugin || !plugin->Get_Hit_Size)
            continue;
        for (int bit = 0; bit < CoverHit::kPartBits; ++bit) {
            const uint32_t part = 1u << bit;
            if (!(hit.parts & part) || (!allParts && part != hit.ShownPart(selectedPart)))
                continue;
            // A bound is worth making exact; an exact size is not asked again.
            const PictureSize& size = hit.sizes[bit];
            if ((size.width > 0 && size.height > 0) || hit.sizeFetched[bit])
                continue;
            tasks.push_back({plugin, i, hit.index, part});
        }
    }
    return tasks;
}

bool SizeRun::Start()
{
    if (m_groups.empty() || !m_workers.empty())
        return false;
    const int count = std::min<int>(kWorkers, static_cast<int>(m_groups.size()));
    for (int i = 0; i < count; ++i) {
        auto* worker = new SizeWorker(*this);
        ++m_running;
        if (worker->Run() != wxTHREAD_NO_ERROR) {
            --m_running;
            delete worker;
            continue;
        }
        m_workers.push_back(worker);
    }
    return !m_workers.empty();
}

void SizeRun::Stop()
{
    m_stop = true;
    for (SizeWorker* worker : m_workers) {
        worker->Wait();
        delete worker;
    }
    m_workers.clear();
}

bool SizeRun::TakeGroup(std::vector<Task>* group)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stop || m_nextGroup >= m_groups.size())
        return false;
    *group = m_groups[m_nextGroup++];
    return true;
}

void SizeRun::Report(const Task& task, const PictureSize& size, bool learnt)
{
    if (m_found && !m_stop)
        m_found(task, size, learnt);
}

void SizeRun::WorkerEnded()
{
    // The last worker out tells, unless the run was stopped.
    if (--m_running == 0 && !m_stop && m_ended)
        m_ended();
}
