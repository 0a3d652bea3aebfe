#pragma once
// The stop request both fetches watch: on a toolkit worker thread it is that
// thread's TestDestroy(); the GUI thread and threads the toolkit did not
// start have none.

namespace net {

// True when the calling thread is a worker that has been asked to stop.
bool IsStopRequested();

}
