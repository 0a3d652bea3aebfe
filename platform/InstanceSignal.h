#pragma once
// How a second start of the program asks the running one to come to the
// front. The running instance listens on a named pipe beside its
// single-instance lock, in a folder that is the user's own; a second start
// writes to it and leaves. Linux: a FIFO watched by the toolkit's event
// loop, so the request is handled on the GUI thread, also while a modal
// dialog runs. GUI thread.

#include <wx/string.h>

#include <functional>
#include <memory>

class wxEventLoopSource;

class InstanceSignalListener
{
public:
    InstanceSignalListener();
    // Stops listening and removes the pipe.
    ~InstanceSignalListener();

    InstanceSignalListener(const InstanceSignalListener&) = delete;
    InstanceSignalListener& operator=(const InstanceSignalListener&) = delete;

    // Makes the pipe at path (replacing one a crashed instance left) and
    // calls onSignal whenever a second start knocks. False when the pipe
    // cannot be made or watched, or something else has that name: then no
    // second start can reach this one, which changes nothing else.
    bool Listen(const wxString& path, std::function<void()> onSignal);

private:
    class Reader;
    void Stop();

    wxString m_path;
    int m_readFd = -1;
    int m_keepOpenFd = -1;
    std::unique_ptr<Reader> m_reader;
    wxEventLoopSource* m_source = nullptr;
};

// Knocks on the running instance's pipe without ever waiting for it; true
// when a listening instance has the request.
bool SendInstanceSignal(const wxString& path);
