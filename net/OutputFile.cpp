#include "net/OutputFile.h"

namespace net {

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
}

OutputFile::~OutputFile()
{
    Close();
}

void OutputFile::Buffer()
{
    m_buffer.reset(new char[kBufferSize]);
    setvbuf(m_file, m_buffer.get(), _IOFBF, kBufferSize);
}

bool OutputFile::Create(const wxString& path)
{
    Close();
    m_file = fopen(path.fn_str(), "wb");
    if (!m_file)
        return false;
    Buffer();
    return true;
}

bool OutputFile::Attach(int fd)
{
    Close();
    m_file = fdopen(fd, "wb");
    if (!m_file)
        return false;
    Buffer();
    return true;
}

bool OutputFile::Write(const char* data, std::size_t size)
{
    return m_file && fwrite(data, 1, size, m_file) == size;
}

bool OutputFile::Close()
{
    if (!m_file)
        return false;
    bool ok = fclose(m_file) == 0;
    m_file = nullptr;
    m_buffer.reset();
    return ok;
}

}
