#pragma once
// The host's progress report, handed to every plug-in in On_StartUp. It does
// nothing while no run exists; a run installs a sink for the time it exists
// and takes the reports there.

#include "plugin_host/plugin_api.h"

#include <functional>

// The plug-ins' ProgressCallback. Any worker thread. Returns 1 when the
// calling thread is asked to stop (PluginStopRequested), else 0 (also while
// no run exists), so that a plug-in waiting on threads of its own can give
// up in time.
extern "C" int32_t ReportProgress(const char16_t* text, double done, double total);

// The stop request of the thread a plug-in calls the host on: a worker's
// own; for a thread the plug-in started itself (neither a toolkit thread nor
// the main thread), true while a worker is being stopped, so that what a
// plug-in does on helper threads for its worker ends with it.
bool PluginStopRequested();
// Whoever asks a worker to stop announces it, and says when that worker has
// ended. Any thread; the two calls pair up.
void BeginWorkerStop();
void EndWorkerStop();

// Receives every report while installed. Called on the reporting thread.
using ProgressSink = std::function<void(const char16_t* text, double done, double total)>;

// Installs sink (an empty one removes it). GUI thread. A report already
// running finishes with the sink it started with, so whoever removes a sink
// must have ended the workers that could still be inside it.
void SetProgressSink(ProgressSink sink);
