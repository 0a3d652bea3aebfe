#pragma once
// The searcher's background update check without its windows: bringing the
// Updater up to date, asking which files are outdated, the clean-up, and the
// text of the list the user is asked about. Blocks the calling thread (the
// searcher's update thread); every form takes the program folder so that it
// runs on any folder. No GUI.

#include "update_client/LocalFiles.h"
#include "update_client/ReleaseList.h"
#include "update_client/UpdateProtocol.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>
#include <vector>

// Whether the caller wants the work to stop (the update thread's end request).
using StopRequested = std::function<bool()>;

enum class UpdaterRefresh {
    UpToDate, // the local digest equals the server's: nothing downloaded
    Replaced, // a verified new copy was moved onto the Updater
    Failed,   // no answer, a failed download or a wrong digest: the Updater is as it was
};

// The Updater of folder (folder + the Updater's name) compared with the
// server's digest ("checkupdater") and, when it differs or the file is
// missing, replaced by the server's copy ("updateupdater") through a
// ".updating" staging file: only a download whose digest equals the
// announced one is moved on, by rename, keeping the program executable.
// With a release key the signed list decides instead of the server's
// digest: the Updater is compared with, and a download must match, the
// SHA-256 the list gives it.
UpdaterRefresh RefreshUpdaterIn(const wxString& folder, const ReleaseVouch& vouch);
// The same with the list fetched first (FetchReleaseVouch).
UpdaterRefresh RefreshUpdaterIn(const wxString& folder);

// The labels of the outdated entries the user is told about, unsorted.
// language is the locale's canonical name (nl_NL) or empty: with one, only
// catalogs and images named after it ("nl." or "nl_NL.") are offered.
// Restricted entries are left out only when registeredOnly is set and
// isAdmitted (asked at most once, and only then) says no.
wxArrayString OutdatedLabels(const std::vector<UpdateEntry>& entries, const wxString& language,
                             const LocalVersionFn& localVersion, bool registeredOnly,
                             const std::function<bool()>& isAdmitted);

// What the check reports: the number of labels and the labels sorted, one a
// line, white space stripped at both ends.
struct AutoUpdateResult {
    int count = 0;
    wxString text;
};
AutoUpdateResult MakeAutoUpdateResult(wxArrayString labels);

// The whole check on folder: the signed release list (with a release key),
// the Updater refresh, "check" with the stored credentials, the clean-up and
// the list. A release list the key does not accept, a failed check or a stop
// request after the "check" request gives count 0 and changes nothing.
AutoUpdateResult RunAutoUpdateCheckIn(const wxString& folder, const wxString& language, const StopRequested& stop);

// The folder RunAutoUpdateCheck works on: the program folder unless set;
// empty restores it (tests run the check on a folder of their own).
void SetAutoUpdateFolder(const wxString& folder);
wxString GetAutoUpdateFolder();
AutoUpdateResult RunAutoUpdateCheck(const wxString& language, const StopRequested& stop);

// The list as the prompt shows it: more than 10 lines become the first 10,
// each followed by "\n", then "\n...\n".
wxString ShortenUpdateList(const wxString& text);
