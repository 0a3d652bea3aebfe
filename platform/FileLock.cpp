#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

FileLock::~FileLock()
{
    Unlock();
}

FileLock::Result FileLock::TryLock(const wxString& path)
{
    Unlock();
    // Close-on-exec: a program started meanwhile must not hold the lock on.
    const int fd = open(std::string(path.fn_str()).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return Result::Unavailable;
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? Result::Busy : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Locked;
}

void FileLock::Unlock()
{
    if (m_fd >= 0) {
        close(m_fd); // releases the lock
        m_fd = -1;
    }
}
