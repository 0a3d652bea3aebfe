#include "platform/ProgramFolder.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <climits>
#include <mutex>
#include <unistd.h>

wxString GetProgramFolder()
{
    static std::once_flag once;
    static wxString folder;
    std::call_once(once, [] {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
        wxString exe;
        if (n > 0) {
            buf[n] = '\0';
            exe = wxString::FromUTF8(buf, n);
            if (exe.empty()) // not UTF-8: keep the bytes as the file system has them
                exe = wxString(buf, wxConvFile);
        }
        int sep = exe.Find(wxFILE_SEP_PATH, true);
        folder = sep == wxNOT_FOUND ? wxString(wxFILE_SEP_PATH) : exe.Left(sep + 1);
    });
    return folder;
}

bool RemoveMatchingFiles(const wxString& pattern)
{
    bool ok = true;
    // Collect first: removing while the directory is being walked may skip entries.
    wxArrayString files;
    for (wxString f = wxFindFirstFile(pattern, wxFILE); !f.empty(); f = wxFindNextFile())
        files.push_back(f);
    for (const wxString& f : files)
        if (!wxRemoveFile(f))
            ok = false;
    return ok;
}
