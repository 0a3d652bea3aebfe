#include "updater/Install.h"

#include "update_client/LocalFiles.h"
#include "platform/Md5.h"
#include "update_client/ReplaceFile.h"
#include "update_client/UpdateRequests.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

InstallOutcome InstallServerFile(const wxString& folder, const wxString& name, const wxString& serverDigest,
                                 const ReleaseVouch& vouch, const DownloadToFn& download)
{
    InstallOutcome out;
    wxString dir, file;
    if (!InstallTargetOf(folder, name, &dir, &file)) {
        out.failure = InstallOutcome::Failure::Write;
        return out;
    }
    if (!wxFileName::DirExists(dir)) {
        wxLogNull quiet;
        if (!wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
            out.failure = InstallOutcome::Failure::NoFolder;
            out.folder = dir;
            return out;
        }
    }
    const wxString target = dir + file;
    const wxString staging = StagingFileOf(target);
    const bool complete = download(staging);

    wxString message;
    const StagingStatus status = complete ? ReadDownloadStaging(staging, &message) : StagingStatus::Failed;
    const UpdateKind kind = ClassifyName(name);
    const bool executable = kind == UpdateKind::Main || kind == UpdateKind::PlugIn;
    if (status == StagingStatus::Failed) {
        out.failure = InstallOutcome::Failure::Download;
    } else if (status == StagingStatus::Refused) {
        out.result = InstallResult::Refused;
        out.message = message;
    } else if (vouch.required && !vouch.Vouches(name, staging, 1)) { // after the status byte
        out.failure = InstallOutcome::Failure::Unsigned;
    } else if (!vouch.required && executable && Md5OfFile(staging, 1) != serverDigest) {
        out.failure = InstallOutcome::Failure::Digest;
    } else if (!ReplaceFileFrom(staging, 1, target, executable)) { // after the status byte
        out.failure = InstallOutcome::Failure::Write;
    } else {
        out.result = InstallResult::Installed;
    }
    wxLogNull quiet;
    wxRemoveFile(staging);
    return out;
}

DownloadToFn StoredCredentialsDownload(const wxString& name, const FetchProgress& progress)
{
    return [name, progress](const wxString& staging) {
        wxString user, pass;
        GetStoredCredentials(&user, &pass);
        return UpdateFetch(DownloadAddress(user, pass, name), staging, progress) == "1";
    };
}
