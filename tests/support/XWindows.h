#pragma once
// Top-level windows of a process seen from the X server (tests under Xvfb,
// which has no window manager), and closing them the way a close box does.
// Each call opens its own display connection, so any thread may use them.

#include <sys/types.h>

// True when a viewable top-level window of pid with this title exists; with
// close, each such window is also sent the window manager's close request.
bool FindWindowOf(pid_t pid, const char* title, bool close);

// Waits up to seconds for such a window and closes it; false when none came.
bool CloseWindowOf(pid_t pid, const char* title, int seconds = 20);
