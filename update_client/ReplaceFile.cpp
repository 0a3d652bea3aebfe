#include "update_client/ReplaceFile.h"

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

// umask() can only be read by setting it, and for that moment a file that
// another thread creates would get no mask at all. So it is read here once,
// while the program starts on one thread, and later from /proc.
mode_t ReadMaskBySetting()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}
const mode_t g_maskAtStart = ReadMaskBySetting();

mode_t CurrentMask()
{
    FILE* status = fopen("/proc/self/status", "re");
    if (!status)
        return g_maskAtStart;
    char line[256];
    mode_t mask = g_maskAtStart;
    while (fgets(line, sizeof line, status)) {
        unsigned int value;
        if (sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value) & 0777;
            break;
        }
    }
    fclose(status);
    return mask;
}

mode_t ModeFor(const wxString& target, bool executable)
{
    mode_t mode;
    struct stat st;
    if (stat(Native(target).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;
    else
        mode = 0666 & ~CurrentMask();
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

} // namespace

wxString StagingFileOf(const wxString& target)
{
    return target + ".updating";
}

bool ReplaceFileFrom(const wxString& source, size_t offset, const wxString& target, bool executable)
{
    FILE* in = fopen(Native(source).c_str(), "rb");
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
    bool ok = fseek(in, static_cast<long>(offset), SEEK_SET) == 0;
    char buf[16384];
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
