#include "platform/Process.h"

#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

bool StartProgram(const wxArrayString& argv, wxString* error)
{
    if (argv.empty() || argv[0].empty()) {
        if (error)
            *error = strerror(ENOENT);
        return false;
    }
    std::vector<wxCharBuffer> storage;
    storage.reserve(argv.size());
    std::vector<char*> args;
    for (const wxString& a : argv) {
        storage.push_back(a.fn_str());
        args.push_back(storage.back().data());
    }
    args.push_back(nullptr);

    // posix_spawnp reports a failed exec (missing file, no permission) as its
    // result, unlike fork+exec where the parent only sees a child that exits.
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        if (error)
            *error = wxString(strerror(rc), wxConvLocal);
        return false;
    }
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
