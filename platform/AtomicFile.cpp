#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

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

mode_t ModeFor(const std::string& target, const AtomicFileOptions& options)
{
    mode_t mode;
    struct stat st;
    if (options.mode >= 0)
        mode = static_cast<mode_t>(options.mode) & 07777;
    else if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;
    else
        mode = 0666 & ~CurrentMask();
    if (options.executable)
        mode |= (mode & 0444) >> 2;
    return mode;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself survive a crash. Best effort: the file is in place
// already, and some file systems cannot sync a folder.
void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

AtomicFile::AtomicFile(const wxString& target, AtomicFileOptions options) : m_target(target), m_options(options) {}

AtomicFile::~AtomicFile()
{
    Discard();
}

bool AtomicFile::Fail()
{
    if (!m_error)
        m_error = errno ? errno : EIO;
    Discard();
    return false;
}

void AtomicFile::CloseStream()
{
    if (m_stream) {
        if (fclose(m_stream) != 0)
            m_writeFailed = true;
        m_stream = nullptr;
    }
    if (m_buffer) {
        // It may have held a secret (the credential key).
        explicit_bzero(m_buffer, kBufferSize);
        delete[] m_buffer;
        m_buffer = nullptr;
    }
}

bool AtomicFile::Create()
{
    Discard();
    m_error = 0;
    m_exists = false;
    m_writeFailed = false;
    const std::string target = Native(m_target);
    if (target.empty() || target.back() == '/') {
        m_error = EISDIR;
        return false;
    }
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        m_error = EISDIR;
        return false;
    }
    const size_t slash = target.rfind('/');
    // Cut short so that the temporary's name fits wherever the target's does,
    // and between characters: half a character does not convert back to the
    // name that was made, and that temporary could then not be removed.
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Hidden, so that a folder view never offers the unfinished file.
    const std::string pattern = folder + "." + name + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    m_temp = wxString(buf.data(), wxConvFile);
    m_stream = fdopen(fd, "wb");
    if (!m_stream) {
        m_error = errno;
        close(fd);
        Discard();
        return false;
    }
    return true;
}

bool AtomicFile::SetTarget(const wxString& target)
{
    const std::string path = Native(target);
    if (path.empty() || path.back() == '/' || FolderOf(path) != FolderOf(Native(m_target)))
        return false;
    m_target = target;
    return true;
}

bool AtomicFile::Write(const void* data, std::size_t size)
{
    if (!m_stream || m_writeFailed)
        return false;
    if (!m_buffer) {
        m_buffer = new char[kBufferSize];
        setvbuf(m_stream, m_buffer, _IOFBF, kBufferSize);
    }
    if (size > 0 && fwrite(data, 1, size, m_stream) != size) {
        m_error = errno ? errno : EIO;
        m_writeFailed = true;
        return false;
    }
    return true;
}

bool AtomicFile::Prepare()
{
    if (m_temp.empty()) {
        if (!m_error)
            m_error = EBADF;
        return false;
    }
    errno = 0;
    if (m_stream && fflush(m_stream) != 0)
        m_writeFailed = true;
    CloseStream();
    if (m_writeFailed)
        return Fail();

    const std::string temp = Native(m_temp), target = Native(m_target);
    // Opened again: another writer may have put a new file under the name.
    const int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail();
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fchmod(fd, ModeFor(target, m_options)) == 0 &&
              fsync(fd) == 0;
    if (!ok) {
        const int error = errno;
        close(fd);
        errno = error;
        return Fail();
    }
    if (close(fd) != 0)
        return Fail();
    return true;
}

// link() never replaces: whoever was first keeps the name.
bool AtomicFile::LinkInPlace(bool keepWhenTaken)
{
    const std::string temp = Native(m_temp), target = Native(m_target);
    m_exists = false;
    if (link(temp.c_str(), target.c_str()) != 0) {
        m_exists = errno == EEXIST;
        if (m_exists && keepWhenTaken)
            return false;
        return Fail();
    }
    unlink(temp.c_str());
    m_temp.clear();
    SyncFolder(FolderOf(target));
    return true;
}

bool AtomicFile::Commit()
{
    if (!Prepare())
        return false;
    if (!m_options.replace)
        return LinkInPlace(false);
    const std::string temp = Native(m_temp), target = Native(m_target);
    if (rename(temp.c_str(), target.c_str()) != 0)
        return Fail();
    m_temp.clear();
    SyncFolder(FolderOf(target));
    return true;
}

bool AtomicFile::CommitIfFree()
{
    return Prepare() && LinkInPlace(true);
}

void AtomicFile::Discard()
{
    CloseStream();
    if (!m_temp.empty()) {
        const int error = errno;
        unlink(Native(m_temp).c_str());
        errno = error;
        m_temp.clear();
    }
}

bool WriteFileAtomically(const wxString& target, const void* data, std::size_t size, AtomicFileOptions options)
{
    AtomicFile file(target, options);
    return file.Create() && file.Write(data, size) && file.Commit();
}
