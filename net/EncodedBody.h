#pragma once
// Encoded ("gzip"/"deflate") bodies go to a temporary file while they arrive
// and are decoded from it afterwards. Shared by both fetches; any thread.

#include "net/OutputFile.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdio>
#include <functional>

namespace net {

// A new, uniquely named file in the system's temporary folder whose name
// begins with "Vsk". Removed when the object goes, on every path.
class EncodedBodyFile
{
public:
    EncodedBodyFile() = default;
    ~EncodedBodyFile();
    EncodedBodyFile(const EncodedBodyFile&) = delete;
    EncodedBodyFile& operator=(const EncodedBodyFile&) = delete;

    // Creates the file, open for writing.
    bool Create();
    bool Write(const char* data, std::size_t size);
    // Closes the file; false when buffered data could not be written.
    bool Close();
    void Remove();
    const wxString& Path() const { return m_path; }

private:
    wxString m_path;
    OutputFile m_file;
};

enum class DecodeResult
{
    Ok,
    Unreadable,   // the file could not be opened
    Corrupt,      // not gzip/zlib data, or cut short
    Cancelled,
    SinkFailed
};

// Decodes a gzip or zlib file (told apart by its header) and hands the
// decoded bytes to sink, at most blockSize at a time. cancel is asked before
// every block. An empty file decodes to nothing.
DecodeResult DecodeFile(const wxString& path, std::size_t blockSize,
                        const std::function<bool(const char*, std::size_t)>& sink,
                        const std::function<bool()>& cancel);

}
