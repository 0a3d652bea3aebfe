#pragma once
// The file name a saved cover gets: the hit's name with blanks as "_", then
// "-", the part word ("cd" for the first disc, else the part's name in lower
// case) and ".jpg"; every character that cannot stand in a file name or
// would separate folders also becomes "_", so the file always lands directly
// in the chosen folder. Once the cover is downloaded its name takes the
// extension of what it holds. Any thread.

#include <wx/string.h>

#include <cstdint>

class AtomicFile;

wxString CoverFileName(const wxString& hitName, uint32_t part);

// The extension of the picture the file at path holds, from its first bytes:
// ".png", ".gif" or ".webp" for those, else ".jpg" (JPEG, and anything not
// recognised, as saved covers have always been named).
wxString PictureExtension(const wxString& path);

// plannedPath (a cover's path ending in ".jpg") with the extension of the
// picture that downloadedFile holds.
wxString SavedCoverPath(const wxString& plannedPath, const wxString& downloadedFile);

// The name a cover takes beside another of the same name: "-2", "-3", ...
// before the extension ("Halo-front-2.jpg"); n from 2.
wxString NumberedCoverPath(const wxString& path, int n);

// Puts a downloaded cover in place without replacing any file: under its
// target's name when that is free, else under the first free numbered name.
// False on a failure (file.Error()), or with file.AlreadyExists() when
// every number is taken; file.Target() is the name it took.
bool PlaceCoverKeepingOthers(AtomicFile& file);
