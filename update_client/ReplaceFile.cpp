#include "update_client/ReplaceFile.h"

#include "platform/AtomicFile.h"

#include <cstdio>
#include <memory>

namespace {
struct FileClose {
    void operator()(FILE* f) const { fclose(f); }
};
} // namespace

wxString StagingFileOf(const wxString& target)
{
    return target + ".updating";
}

bool ReplaceFileFrom(const wxString& source, size_t offset, const wxString& target, bool executable)
{
    std::unique_ptr<FILE, FileClose> in(fopen(source.fn_str(), "rbe"));
    if (!in || fseeko(in.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    AtomicFileOptions options;
    options.executable = executable;
    AtomicFile out(target, options);
    if (!out.Create())
        return false;
    char buf[16384];
    for (;;) {
        const size_t n = fread(buf, 1, sizeof buf, in.get());
        if (n == 0)
            break;
        if (!out.Write(buf, n))
            return false;
    }
    return !ferror(in.get()) && out.Commit();
}
