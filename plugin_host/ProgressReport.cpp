#include "plugin_host/ProgressReport.h"

#include "net/StopRequest.h"

#include <wx/thread.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {
struct SinkState {
    std::mutex lock;
    std::shared_ptr<const ProgressSink> sink;
};

// Never destroyed: a plug-in may still report while the process exits (from
// a library that is unloaded last).
SinkState& State()
{
    static SinkState* state = new SinkState;
    return *state;
}

// Workers asked to stop that have not ended yet.
std::atomic<int> s_stopping{0};
} // namespace

extern "C" int32_t ReportProgress(const char16_t* text, double done, double total)
{
    // No exception may unwind into the plug-in; a report that fails is dropped.
    try {
        std::shared_ptr<const ProgressSink> sink;
        {
            SinkState& state = State();
            std::lock_guard<std::mutex> lock(state.lock);
            sink = state.sink;
        }
        // Called outside the lock: a sink may take its window's own locks.
        if (sink)
            (*sink)(text, done, total);
    } catch (...) {
    }
    // Lets a plug-in that waits for threads of its own notice a cancel.
    return PluginStopRequested() ? 1 : 0;
}

bool PluginStopRequested()
{
    if (net::IsStopRequested())
        return true;
    // The searcher stops the workers of a run all together, so a helper
    // thread belongs to a worker being stopped whenever one is.
    return s_stopping.load() > 0 && !wxThread::This() && !wxThread::IsMain();
}

void BeginWorkerStop()
{
    ++s_stopping;
}

void EndWorkerStop()
{
    --s_stopping;
}

void SetProgressSink(ProgressSink sink)
{
    std::shared_ptr<const ProgressSink> next;
    if (sink)
        next = std::make_shared<const ProgressSink>(std::move(sink));
    SinkState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.sink.swap(next);
    // The old sink goes when its last running report ends, outside the lock.
}
