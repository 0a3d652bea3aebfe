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
