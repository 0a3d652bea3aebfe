#pragma once
// Runs a batch of independent jobs (one request each) on a few threads of the
// plug-in's own while the thread that called the plug-in waits, reports
// progress and watches for a stop request.

#include <chrono>
#include <cstddef>
#include <functional>

namespace sources {

// Runs job(0) to job(count - 1) on up to `threads` helper threads, each job
// once. The calling thread waits and calls poll(done, count) at least every
// period and once more at the end; when poll returns true no further job is
// started, and RunOnHelpers returns once the jobs already running have ended.
// A job must not throw (a throw counts as done). Without threads (none could
// be started) the jobs run on the calling thread, polled between jobs.
// True when every job ran and no poll asked to stop, the last one included
// (a stop may have cut a job's request short).
bool RunOnHelpers(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& job,
                  const std::function<bool(std::size_t done, std::size_t total)>& poll,
                  std::chrono::milliseconds period = std::chrono::milliseconds(100));

} // namespace sources
