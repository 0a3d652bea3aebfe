#pragma once
// Installing one downloaded server file, without the window. The server's
// answer goes to a staging file beside the target ("<target>.updating");
// only a complete, accepted (and for programs and plug-ins, digest-checked)
// answer replaces the target, through a new file renamed over it, so the
// installed file is never half-written. No GUI.

#include "update_client/ReleaseList.h"
#include "update_client/UpdateFetch.h"

#include <wx/string.h>

#include <functional>

enum class InstallResult { Installed, Failed, Refused };

struct InstallOutcome {
    InstallResult result = InstallResult::Failed;
    // Why it failed, for the message the window shows.
    enum class Failure { None, NoFolder, Download, Digest, Unsigned, Write } failure = Failure::None;
    wxString folder;   // the install folder (for NoFolder)
    wxString message;  // the server's text of a refusal
};

// Writes the server's "download" answer for name to the staging file; true
// when the whole answer arrived (UpdateFetch returned "1").
using DownloadToFn = std::function<bool(const wxString& staging)>;

// Installs server file name into the program folder (ending with the
// separator). With a release key (vouch.required) the signed list must name
// the file with the SHA-256 of what arrived, whatever its kind; without one
// serverDigest, the check line's MD5, must match for programs and plug-ins.
// Programs and plug-ins are left executable.
InstallOutcome InstallServerFile(const wxString& folder, const wxString& name, const wxString& serverDigest,
                                 const ReleaseVouch& vouch, const DownloadToFn& download);

// The usual download: "download" with the stored credentials.
DownloadToFn StoredCredentialsDownload(const wxString& name, const FetchProgress& progress);
