#include "updater/SelfCopy.h"

#include "platform/Names.h"
#include "updater/CommandLine.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

bool IsWorkingCopy(const wxString& exePath)
{
    return exePath.EndsWith(".tmp");
}

wxString WorkingCopyOf(const wxString& exePath)
{
    return exePath + ".tmp";
}

wxString CopyLockOf(const wxString& exePath)
{
    return wxFileName(exePath).GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) + SF_UPDATER_LOCK;
}

FileLock::Result TakeCopyLock(FileLock* lock, const wxString& path, int waitMs)
{
    const int step = 50;
    for (int waited = 0;; waited += step) {
        const FileLock::Result r = lock->TryLock(path);
        if (r != FileLock::Result::Busy || waited >= waitMs)
            return r;
        wxMilliSleep(step);
    }
}

wxString CopyLockRefusal(FileLock::Result result, const wxString& lockPath)
{
    switch (result) {
    case FileLock::Result::Locked:
        return wxString();
    case FileLock::Result::Busy:
        return CannotRemoveCopyMessage();
    case FileLock::Result::Unavailable:
        break;
    }
    return "The updater could not open its lock file \"" + lockPath +
           "\", so it cannot make sure that it runs only once.\nPlease ensure that the program folder belongs to "
           "you and can be written to, and that this file is an ordinary file; then run the updater again.";
}

SelfCopyResult MakeWorkingCopy(const wxString& exe, const wxString& copy)
{
    wxLogNull quiet; // the caller says what went wrong
    // Removed rather than overwritten: on Linux a copy that still runs can be
    // unlinked, but not opened for writing.
    if (wxFileName::Exists(copy, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW) && !wxRemoveFile(copy))
        return SelfCopyResult::CannotRemove;
    // wxCopyFile gives the copy the source's permissions, the executable bit included.
    if (!wxCopyFile(exe, copy, false)) {
        wxRemoveFile(copy);
        return SelfCopyResult::CannotCopy;
    }
    return SelfCopyResult::Ok;
}

wxArrayString WorkingCopyArgv(const wxString& copy, bool beta)
{
    wxArrayString argv;
    argv.push_back(copy);
    if (beta)
        argv.push_back(kBetaSwitch);
    return argv;
}

wxString CannotRemoveCopyMessage()
{
    return "The updater could not overwrite the temporary updater-file.\nPlease ensure the \"" SF_UPDATER_EXE
           "\" process is not running anymore, and try to run the updater again afterwards.";
}

wxString CannotCopyMessage()
{
    return "The updater could not copy to the temporary updater-file.\nPlease ensure the \"" SF_UPDATER_EXE
           "\" process is not running anymore, and try to run the updater again afterwards.";
}
