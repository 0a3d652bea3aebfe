#pragma once
// The one way files are written that must never be seen half-written
// (saved covers, installed program files, the credential key): the content
// goes to a new temporary file beside the target, which is flushed, synced
// and renamed over the target; the folder is synced after the rename. Until
// Commit succeeds the target keeps what it had (or stays absent), and a
// temporary that is not committed is removed. No GUI; any thread, one owner.

#include <wx/string.h>

#include <cstddef>
#include <cstdio>

struct AtomicFileOptions
{
    // Mode of the file put in place; -1: the target's mode when it is a
    // file, else the usual mode of a new file (0666 less the umask).
    int mode = -1;
    // Adds execute wherever the file is readable.
    bool executable = false;
    // False: an existing target wins and Commit fails with AlreadyExists().
    bool replace = true;
};

class AtomicFile
{
public:
    explicit AtomicFile(const wxString& target, AtomicFileOptions options = {});
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary, empty and open for Write. Fails (nothing made)
    // when the folder is missing or not writable, or the target is a folder.
    bool Create();
    // The temporary's path. Another writer may fill it by path, also by
    // renaming a file over it, before Commit.
    const wxString& TempPath() const { return m_temp; }
    bool Write(const void* data, std::size_t size);
    // Syncs the temporary and puts it in place. On failure the temporary is
    // gone and the target is as it was.
    bool Commit();
    // Puts it in place only while the target's name is free, whatever the
    // options. When the name is taken, false with AlreadyExists() and the
    // temporary kept, so that another name (SetTarget) or Commit can follow.
    bool CommitIfFree();
    // Removes the temporary; the target is as it was.
    void Discard();

    const wxString& Target() const { return m_target; }
    // Before Commit: another name for the target in the same folder (where
    // the temporary is). False, and the target unchanged, for another folder.
    bool SetTarget(const wxString& target);
    // errno of the first failure, 0 when none.
    int Error() const { return m_error; }
    // Commit failed because the target existed and replace was off.
    bool AlreadyExists() const { return m_exists; }

private:
    bool Fail();
    // Flushes, closes and syncs the temporary, with its mode set.
    bool Prepare();
    bool LinkInPlace(bool keepWhenTaken);
    void CloseStream();

    wxString m_target, m_temp;
    AtomicFileOptions m_options;
    FILE* m_stream = nullptr;
    char* m_buffer = nullptr;
    bool m_writeFailed = false;
    bool m_exists = false;
    int m_error = 0;
};

// Writes data as the whole content of target through an AtomicFile.
bool WriteFileAtomically(const wxString& target, const void* data, std::size_t size,
                         AtomicFileOptions options = {});
