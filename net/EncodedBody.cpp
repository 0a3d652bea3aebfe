#include "net/EncodedBody.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <zlib.h>

#include <memory>
#include <vector>

namespace net {

namespace {
constexpr std::size_t kFileBuffer = 64 * 1024;

struct FileCloser
{
    void operator()(FILE* f) const { fclose(f); }
};
}

EncodedBodyFile::~EncodedBodyFile()
{
    Remove();
}

bool EncodedBodyFile::Create()
{
    Remove();
    // A failure is the fetch's result, not a message for the user.
    wxLogNull quiet;
    wxFile file;
    wxString path = wxFileName::CreateTempFileName(wxFileName::GetTempDir() + wxFILE_SEP_PATH + "Vsk", &file);
    if (path.empty())
        return false;
    m_path = path;
    if (!m_file.Attach(file.fd()))
        return false;   // the wxFile still owns the descriptor and closes it
    file.Detach();
    return true;
}

bool EncodedBodyFile::Write(const char* data, std::size_t size)
{
    return m_file.Write(data, size);
}

bool EncodedBodyFile::Close()
{
    return m_file.Close();
}

void EncodedBodyFile::Remove()
{
    m_file.Close();
    if (!m_path.empty()) {
        wxRemoveFile(m_path);
        m_path.clear();
    }
}

DecodeResult DecodeFile(const wxString& path, std::size_t blockSize,
                        const std::function<bool(const char*, std::size_t)>& sink,
                        const std::function<bool()>& cancel)
{
    std::unique_ptr<FILE, FileCloser> in(fopen(path.fn_str(), "rb"));
    if (!in || blockSize == 0)
        return DecodeResult::Unreadable;

    z_stream z{};
    // 15 + 32: gzip or zlib framing, detected from the header.
    if (inflateInit2(&z, 15 + 32) != Z_OK)
        return DecodeResult::Corrupt;
    struct End
    {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};

    std::vector<unsigned char> input(kFileBuffer);
    std::vector<unsigned char> output(blockSize);
    bool eof = false;
    bool anyInput = false;
    auto fill = [&]() -> bool {
        if (z.avail_in > 0 || eof)
            return true;
        std::size_t n = fread(input.data(), 1, input.size(), in.get());
        if (n == 0) {
            if (ferror(in.get()))
                return false;
            eof = true;
        }
        anyInput = anyInput || n > 0;
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(n);
        return true;
    };

    for (;;) {
        if (!fill())
            return DecodeResult::Corrupt;
        if (eof && z.avail_in == 0 && !anyInput)
            return DecodeResult::Ok;   // an empty body
        if (cancel && cancel())
            return DecodeResult::Cancelled;
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        int ret = inflate(&z, Z_NO_FLUSH);
        std::size_t produced = output.size() - z.avail_out;
        if (produced > 0 && sink && !sink(reinterpret_cast<const char*>(output.data()), produced))
            return DecodeResult::SinkFailed;
        if (ret == Z_STREAM_END) {
            // gzip allows several members one after another.
            if (!fill())
                return DecodeResult::Corrupt;
            if (z.avail_in >= 2 && z.next_in[0] == 0x1f && z.next_in[1] == 0x8b) {
                inflateReset(&z);
                continue;
            }
            return DecodeResult::Ok;   // anything after the stream is ignored
        }
        if (ret != Z_OK && ret != Z_BUF_ERROR)
            return DecodeResult::Corrupt;
        if (produced == 0 && z.avail_in == 0 && eof)
            return DecodeResult::Corrupt;   // cut short
    }
}

}
