#include "platform/InstanceSignal.h"

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Native(const wxString& path)
{
    return std::string(path.fn_str());
}

} // namespace

class InstanceSignalListener::Reader : public wxEventLoopSourceHandler
{
public:
    Reader(int fd, std::function<void()> onSignal) : m_fd(fd), m_onSignal(std::move(onSignal)) {}

    void OnReadWaiting() override
    {
        // Several starts in a row are one request.
        char buffer[256];
        bool knocked = false;
        while (read(m_fd, buffer, sizeof buffer) > 0)
            knocked = true;
        if (knocked && m_onSignal)
            m_onSignal();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

private:
    int m_fd;
    std::function<void()> m_onSignal;
};

InstanceSignalListener::InstanceSignalListener() = default;

InstanceSignalListener::~InstanceSignalListener()
{
    Stop();
}

bool InstanceSignalListener::Listen(const wxString& path, std::function<void()> onSignal)
{
    Stop();
    const std::string native = Native(path);
    // The caller holds the instance lock, so a pipe found here is a crashed
    // instance's; anything else of that name is not ours to remove.
    struct stat st;
    if (lstat(native.c_str(), &st) == 0 && (!S_ISFIFO(st.st_mode) || unlink(native.c_str()) != 0))
        return false;
    if (mkfifo(native.c_str(), 0600) != 0)
        return false;
    m_path = path;
    m_readFd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A writer of our own: without one the pipe would report its end over
    // and over once the first knocking start has closed it.
    m_keepOpenFd = open(native.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_readFd < 0 || m_keepOpenFd < 0) {
        Stop();
        return false;
    }
    m_reader = std::make_unique<Reader>(m_readFd, std::move(onSignal));
    m_source = wxEventLoopBase::AddSourceForFD(m_readFd, m_reader.get(), wxEVENT_SOURCE_INPUT);
    if (m_source == nullptr) {
        Stop();
        return false;
    }
    return true;
}

void InstanceSignalListener::Stop()
{
    delete m_source;
    m_source = nullptr;
    m_reader.reset();
    if (m_readFd >= 0)
        close(m_readFd);
    if (m_keepOpenFd >= 0)
        close(m_keepOpenFd);
    m_readFd = m_keepOpenFd = -1;
    if (!m_path.empty())
        unlink(Native(m_path).c_str());
    m_path.clear();
}

bool SendInstanceSignal(const wxString& path)
{
    // Never blocks: without a listener the open fails at once (ENXIO), and
    // a link or a file of that name is not written to.
    const int fd = open(Native(path).c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const bool sent = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_uid == geteuid() &&
                      write(fd, "raise\n", 6) == 6;
    close(fd);
    return sent;
}
