#pragma once
// Putting a downloaded file in place of an installed one. No GUI.

#include <wx/string.h>

#include <cstddef>

// Where a download for target is received first: "<target>.updating".
wxString StagingFileOf(const wxString& target);

// Puts the content of source, from byte offset on, in place of target: a new
// file beside the target takes the target's permissions (the usual ones for
// a new file), plus execute wherever it is readable when executable is set;
// it is synced and renamed over the target, so the target is never
// half-written. source is left as it is. False when anything failed; the
// target is then untouched.
bool ReplaceFileFrom(const wxString& source, size_t offset, const wxString& target, bool executable);
