#pragma once
// A file written in small blocks through a large buffer of its own (the C
// library would write every 4 KiB). Any thread; one owner.

#include <wx/string.h>

#include <cstddef>
#include <cstdio>
#include <memory>

namespace net {

class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates path.
    bool Create(const wxString& path);
    // Takes over an open descriptor.
    bool Attach(int fd);
    bool IsOpen() const { return m_file != nullptr; }
    bool Write(const char* data, std::size_t size);
    // False when buffered data could not be written.
    bool Close();

private:
    void Buffer();
    std::unique_ptr<char[]> m_buffer;
    FILE* m_file = nullptr;
};

}
