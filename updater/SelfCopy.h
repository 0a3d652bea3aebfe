#pragma once
// The Updater never works from its own executable, which it may have to
// replace: started as "Updater" it copies itself to "Updater.tmp", starts the
// copy with the same switches and ends. No GUI.

#include "platform/FileLock.h"

#include <wx/arrstr.h>
#include <wx/string.h>

// True when path is a working copy (ends with ".tmp", case-sensitively).
bool IsWorkingCopy(const wxString& exePath);

// The working copy of an executable: its path followed by ".tmp".
wxString WorkingCopyOf(const wxString& exePath);

// The lock the working copy holds for its life, so that no second copy
// installs into the same folder: a file beside the executable. The launcher
// holds it too, from before it touches the copy until it ends.
wxString CopyLockOf(const wxString& exePath);
// Takes the lock, trying again for up to waitMs while another process holds
// it (a launcher that is about to end).
FileLock::Result TakeCopyLock(FileLock* lock, const wxString& path, int waitMs);
// What the launcher or the copy says and ends with when it did not get the
// lock; empty once it holds it. A lock file that cannot be opened refuses
// too: without the lock two copies could install into the same folder.
wxString CopyLockRefusal(FileLock::Result result, const wxString& lockPath);

enum class SelfCopyResult { Ok, CannotRemove, CannotCopy };

// Removes a copy left by an earlier run and copies exe to copy with the same
// permission bits (so the copy can run). A failed copy leaves nothing behind.
SelfCopyResult MakeWorkingCopy(const wxString& exe, const wxString& copy);

// The argument vector that starts the copy: its path, then the beta switch
// when beta is on.
wxArrayString WorkingCopyArgv(const wxString& copy, bool beta);

// The launcher's messages; not translated, as no language is loaded yet.
wxString CannotRemoveCopyMessage();
wxString CannotCopyMessage();
