#pragma once
// Where each server file lives locally, how its local version is read, and
// the clean-up the server's list asks for. These forms take the program
// folder and the server-dependent answers as parameters, so they run on any
// folder; UpdateRequests.h has the forms both programs call. No GUI.
// The searcher calls them on its update thread, the Updater on its GUI thread.

#include "update_client/UpdateProtocol.h"
#include "update_client/UpdateVersion.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>
#include <vector>

enum class UpdateKind { Main, PlugIn, Language, Image };

// "Main", "PlugIn", "Language", "Image".
const char* UpdateKindName(UpdateKind kind);

// Decided from the end of the name, case-sensitively: the plug-in ending
// (".so"), ".mo", an image ending (the searcher also takes "tif"), else Main.
UpdateKind ClassifyName(const wxString& name);

// Server file names decide local paths, so only a plain file name is taken:
// not empty, no path separator ("/" or "\"), no "..", not absolute, not ".",
// and for a catalog a non-empty folder part before ".mo".
bool IsSafeServerName(const wxString& name);

// Where the local copy of a server file is read (folder ends with the
// separator); empty for a name that is not safe. Program files match an
// existing file of the folder without regard to case ("updater" is the
// installed "Updater").
wxString LocalPathOf(const wxString& folder, const wxString& name);

// True for the server's entry of the Updater itself: the Updater's program
// name without regard to case, the way program files are matched.
bool IsUpdaterEntry(const wxString& name);

// Where a downloaded file is written: *dir ends with the separator. False,
// with nothing set, for a name that is not safe.
bool InstallTargetOf(const wxString& folder, const wxString& name, wxString* dir, wxString* file);

// The server's digest of an image, asked when the check line has none.
using ServerMd5Fn = std::function<wxString(const wxString& fileName)>;

// The version of the local copy of a server file: the program's file-version
// text, the plug-in's version export, the catalog's "Project-Id-Version: ",
// or for an image the server version when the bytes match the server's
// digest and one step below it otherwise. Missing or unreadable files read
// low (0.0.0, an image one step below), so they are offered for update.
UpdateVersion GetLocalVersionIn(const wxString& folder, const wxString& name, const wxString& serverVersion,
                                const wxString& serverDigest, const ServerMd5Fn& serverMd5);

// The version export of a plug-in library; 0.0.0 when it does not load or
// exports neither "Get_PluginVersion" nor "GetPlugin_Version".
UpdateVersion ReadPluginVersion(const wxString& path);

// The clean-up over the lines of a check answer: the local copy of every
// restricted file is deleted unless the account is admitted (isAdmitted is
// asked on the first line), then every language folder and image that the
// server does not list. Nothing outside "languages", "images" and the
// files the server names is ever deleted, and symbolic links are removed,
// never followed. Failed deletions are skipped. An answer that lists no
// file at all (a failed check) deletes nothing.
void CleanUpInstallationIn(const wxString& folder, const wxArrayString& lines,
                           const std::function<bool()>& isAdmitted);

// What that clean-up would remove, nothing removed: each path, and whether
// it is a folder removed with its contents (a link is removed, never
// followed).
struct CleanUpItem {
    wxString path;
    bool folder = false;
};
std::vector<CleanUpItem> PlanCleanUpIn(const wxString& folder, const wxArrayString& lines,
                                       const std::function<bool()>& isAdmitted);

// The order the Updater installs in: plug-ins after every other file,
// otherwise by name without regard to case.
bool InstallsBefore(const wxString& a, const wxString& b);

// One file the server offers in a newer version than the local copy.
struct OutdatedFile {
    UpdateEntry entry;
    UpdateKind kind;
    UpdateVersion local;
    UpdateVersion server;
};
// The local version of an entry (GetLocalVersion with the server version
// as parsed and formatted again, and the entry's digest).
using LocalVersionFn = std::function<UpdateVersion(const UpdateEntry&)>;
// The entries whose local version is lower than the server's, in install
// order; entries whose names are not safe are left out.
std::vector<OutdatedFile> ListOutdatedFiles(const std::vector<UpdateEntry>& entries, const LocalVersionFn& localVersion);
