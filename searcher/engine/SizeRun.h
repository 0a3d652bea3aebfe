#pragma once
// Learns the picture sizes a search could not tell, after its hits are
// listed: each plug-in with the optional size export is asked, with a request
// allowed, about its hits' parts of unknown size; a few plug-ins at a time,
// each one's hits one after another (a plug-in takes one call at a time).
// Needs no window.
//
// Owning thread: construct, Start, Stop (or destroy). The callbacks come from
// the workers. A search, download or preview of the same plug-ins must not
// run meanwhile: stop this run first. Stop asks every worker to stop (a fetch
// under way stops with it) and waits until all have ended.

#include "plugin_host/plugin_api.h"
#include "searcher/engine/CoverHit.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class SizeWorker;

class SizeRun
{
public:
    struct Task {
        PluginFunctions* plugin;
        size_t hit;       // the place in the hit list it was made from
        uint32_t index;   // the hit's index for its plug-in
        uint32_t part;    // one part bit
    };
    // A size learnt (or not: size unchanged and learnt false). Worker thread.
    using Found = std::function<void(const Task& task, const PictureSize& size, bool learnt)>;
    // Every task asked (not after Stop). Worker thread.
    using Ended = std::function<void()>;

    static constexpr int kWorkers = 3;

    SizeRun(std::vector<Task> tasks, Found found, Ended ended);
    ~SizeRun();
    SizeRun(const SizeRun&) = delete;
    SizeRun& operator=(const SizeRun&) = delete;

    // The tasks for hits: for each hit, the part shown for selectedPart (see
    // CoverHit::ShownPart; allParts: every part it has) when its size is not
    // known yet and it was never asked with a request; pluginOf names the
    // hit's plug-in (null: skipped), which must have the export.
    static std::vector<Task> TasksFor(const CoverHitList& hits,
                                      const std::function<PluginFunctions*(const wxString& site)>& pluginOf,
                                      uint32_t selectedPart, bool allParts = false);

    // Starts the workers; false when there is nothing to ask.
    bool Start();
    void Stop();
    // Any thread: whether some worker is still asking.
    bool Running() const { return m_running.load() > 0; }

    // For the workers.
    bool StopRequested() const { return m_stop.load(); }
    // The next plug-in's tasks; false when none is left or the run stops.
    bool TakeGroup(std::vector<Task>* group);
    void Report(const Task& task, const PictureSize& size, bool learnt);
    void WorkerEnded();

private:
    std::vector<std::vector<Task>> m_groups;   // one per plug-in, in the hits' order
    size_t m_nextGroup = 0;
    std::mutex m_lock;
    Found m_found;
    Ended m_ended;
    std::vector<SizeWorker*> m_workers;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_running{0};
};
