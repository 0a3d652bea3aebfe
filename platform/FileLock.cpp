#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FileLock::~FileLock()
{
    Unlock();
}

FileLock::Result FileLock::TryLock(const wxString& path)
{
    Unlock();
    // flock() needs no write access, so a lock file this user may only read
    // still serves. A link is not followed: it could have the file made, or
    // the lock taken, somewhere else. Non-blocking, because opening a FIFO
    // for reading would wait for a writer. Close-on-exec: a program started
    // meanwhile must not hold the lock on.
    const int fd = open(std::string(path.fn_str()).c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0600);
    if (fd < 0)
        return Result::Unavailable;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Result::Unavailable;
    }
    // Earlier versions made it readable by all, and whoever can open it can
    // hold the lock.
    if (st.st_uid == geteuid() && (st.st_mode & 077) != 0)
        fchmod(fd, st.st_mode & 0700);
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
