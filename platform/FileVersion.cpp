#include "platform/FileVersion.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kSectionName[] = ".fileversion";
// Longer texts are cut, as the Windows version resource reader does.
constexpr size_t kReadLimit = 256;
constexpr size_t kCutTo = 250;
// More sections than this is no program of ours (and not a sane file).
constexpr uint64_t kMaxSections = 1u << 20;

// Reads n bytes at offset; false when they are not all inside the file.
using ReadAt = std::function<bool(uint64_t offset, void* out, size_t n)>;

class ElfReader
{
public:
    ElfReader(ReadAt readAt, uint64_t size) : m_read(std::move(readAt)), m_size(size) {}

    std::string FindVersion()
    {
        unsigned char ident[16];
        if (!m_read(0, ident, sizeof(ident)) || memcmp(ident, "\x7f" "ELF", 4) != 0)
            return std::string();
        if (ident[4] == 1)
            m_64 = false;
        else if (ident[4] == 2)
            m_64 = true;
        else
            return std::string();
        if (ident[5] == 1)
            m_bigEndian = false;
        else if (ident[5] == 2)
            m_bigEndian = true;
        else
            return std::string();

        uint64_t shoff, shentsize, shnum, shstrndx;
        if (!Num(m_64 ? 0x28 : 0x20, m_64 ? 8 : 4, &shoff) || !Num(m_64 ? 0x3A : 0x2E, 2, &shentsize) ||
            !Num(m_64 ? 0x3C : 0x30, 2, &shnum) || !Num(m_64 ? 0x3E : 0x32, 2, &shstrndx))
            return std::string();
        m_shoff = shoff;
        m_shentsize = shentsize;
        if (shoff == 0 || shentsize < (m_64 ? 64u : 40u))
            return std::string();
        // Section 0 holds the real count and string-table index when the
        // header's fields overflow.
        if (shnum == 0 && !SectionField(0, Field::Size, &shnum))
            return std::string();
        if (shstrndx == 0xffff && !SectionField(0, Field::Link, &shstrndx))
            return std::string();
        if (shnum == 0 || shnum > kMaxSections || shstrndx >= shnum)
            return std::string();
        // The whole table must lie in the file.
        if (shoff > m_size || (m_size - shoff) / shentsize < shnum)
            return std::string();

        uint64_t strOff, strSize;
        if (!SectionField(shstrndx, Field::Offset, &strOff) || !SectionField(shstrndx, Field::Size, &strSize) ||
            strOff > m_size || m_size - strOff < strSize)
            return std::string();

        for (uint64_t i = 0; i < shnum; ++i) {
            uint64_t name, type, off, size;
            if (!SectionField(i, Field::Name, &name) || !SectionField(i, Field::Type, &type))
                return std::string();
            if (name >= strSize || strSize - name < sizeof(kSectionName))
                continue;
            char found[sizeof(kSectionName)];
            if (!m_read(strOff + name, found, sizeof(found)) || memcmp(found, kSectionName, sizeof(found)) != 0)
                continue;
            constexpr uint64_t kNoBits = 8;
            if (type == kNoBits || !SectionField(i, Field::Offset, &off) || !SectionField(i, Field::Size, &size) ||
                off > m_size || m_size - off < size)
                return std::string();
            return Text(off, size);
        }
        return std::string();
    }

private:
    enum class Field { Name, Type, Offset, Size, Link };

    bool Num(uint64_t offset, size_t width, uint64_t* value)
    {
        unsigned char b[8];
        if (!m_read(offset, b, width))
            return false;
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i) {
            const size_t k = m_bigEndian ? i : width - 1 - i;
            v = (v << 8) | b[k];
        }
        *value = v;
        return true;
    }

    bool SectionField(uint64_t index, Field field, uint64_t* value)
    {
        if (index > (UINT64_MAX - m_shoff) / m_shentsize)
            return false;
        const uint64_t base = m_shoff + index * m_shentsize;
        uint64_t at = 0;
        size_t width = 4;
        switch (field) {
        case Field::Name: at = 0; break;
        case Field::Type: at = 4; break;
        case Field::Offset: at = m_64 ? 24 : 16; width = m_64 ? 8 : 4; break;
        case Field::Size: at = m_64 ? 32 : 20; width = m_64 ? 8 : 4; break;
        case Field::Link: at = m_64 ? 40 : 24; break;
        }
        if (base > UINT64_MAX - at)
            return false;
        return Num(base + at, width, value);
    }

    std::string Text(uint64_t off, uint64_t size)
    {
        const size_t n = static_cast<size_t>(size < kReadLimit ? size : kReadLimit);
        std::string text(n, '\0');
        if (n > 0 && !m_read(off, &text[0], n))
            return std::string();
        const size_t zero = text.find('\0');
        if (zero != std::string::npos)
            text.resize(zero);
        else if (text.size() >= kReadLimit)
            text.resize(kCutTo);
        return text;
    }

    ReadAt m_read;
    uint64_t m_size;
    bool m_64 = true;
    bool m_bigEndian = false;
    uint64_t m_shoff = 0;
    uint64_t m_shentsize = 0;
};

wxString ToText(const std::string& bytes)
{
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return text;
}

} // namespace

std::string ReadFileVersionFromBytes(const unsigned char* data, size_t size)
{
    if (data == nullptr)
        return std::string();
    ElfReader reader(
        [data, size](uint64_t offset, void* out, size_t n) {
            if (offset > size || size - offset < n)
                return false;
            memcpy(out, data + offset, n);
            return true;
        },
        size);
    return reader.FindVersion();
}

wxString ReadFileVersionText(const wxString& path)
{
    if (path.empty())
        return wxString();
    const int fd = open(path.fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return wxString();
    struct stat st;
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        ElfReader reader(
            [fd, size](uint64_t offset, void* out, size_t n) {
                if (offset > size || size - offset < n)
                    return false;
                size_t done = 0;
                while (done < n) {
                    const ssize_t got = pread(fd, static_cast<char*>(out) + done, n - done,
                                              static_cast<off_t>(offset + done));
                    if (got < 0 && errno == EINTR)
                        continue;
                    if (got <= 0)
                        return false;
                    done += static_cast<size_t>(got);
                }
                return true;
            },
            size);
        text = reader.FindVersion();
    }
    close(fd);
    return ToText(text);
}
