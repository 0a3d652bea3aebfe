#include "updater/Install.h"

#include "update_client/LocalFiles.h"
#include "update_client/Md5.h"
#include "update_client/UpdateRequests.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Native(const wxString& path)
{
    return std::string(path.fn_str());
}

// The permissions of the new file: those of the file it replaces, else the
// usual ones; programs and plug-ins may be run by whoever may read them.
mode_t ModeFor(const wxString& target, bool executable)
{
    mode_t mode;
    struct stat st;
    if (stat(Native(target).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (executable)
        mode |= (mode & 0444) >> 2;
    return mode;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the staging file's content after its status byte into a new file
// beside the target and renames it over the target.
bool ReplaceTarget(const wxString& staging, const wxString& target, bool executable)
{
    FILE* in = fopen(Native(staging).c_str(), "rb");
    if (!in)
        return false;
    std::string tmpl = Native(target) + ".new.XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        fclose(in);
        return false;
    }
    bool ok = fgetc(in) == '1';
    char buf[1024];
    while (ok) {
        const size_t n = fread(buf, 1, sizeof buf, in);
        if (n == 0) {
            ok = !ferror(in);
            break;
        }
        ok = WriteAll(fd, buf, n);
    }
    fclose(in);
    ok = ok && fchmod(fd, ModeFor(target, executable)) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(name.data(), Native(target).c_str()) == 0;
    if (!ok)
        unlink(name.data());
    return ok;
}

} // namespace

wxString StagingFileOf(const wxString& target)
{
    return target + ".updating";
}

InstallOutcome InstallServerFile(const wxString& folder, const wxString& name, const wxString& serverDigest,
                                 const DownloadToFn& download)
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
    } else if (executable && Md5OfFile(staging, 1) != serverDigest) {
        out.failure = InstallOutcome::Failure::Digest;
    } else if (!ReplaceTarget(staging, target, executable)) {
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
