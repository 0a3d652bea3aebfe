#pragma once
// An exclusive lock on a file, held by this process until the object goes
// (or the process ends). Used to keep a second copy of a program from
// working on the same folder. Any thread; not shared between threads.

#include <wx/string.h>

class FileLock
{
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    enum class Result { Locked, Busy, Unavailable };
    // Creates the file if needed (readable by this user only) and takes the
    // lock without waiting. Busy when another process holds it; Unavailable
    // when the file cannot be opened or is no plain file, a link included
    // (then nothing is held).
    Result TryLock(const wxString& path);
    void Unlock();
    bool IsLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
