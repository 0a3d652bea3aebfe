#include "settings/CatalogHeader.h"

#include <wx/ffile.h>
#include <wx/filename.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMagic = 0x950412deu;
constexpr uint32_t kMagicSwapped = 0xde120495u;
// Anything larger is not a catalog this program ships; refuse rather than
// read it whole.
constexpr wxFileOffset kMaxCatalogSize = 64 * 1024 * 1024;

uint32_t ReadU32(const unsigned char* p, bool swapped)
{
    // The file's own byte order is the order the magic number reads right in.
    uint32_t native;
    memcpy(&native, p, 4);
    if (!swapped)
        return native;
    return ((native & 0xffu) << 24) | ((native & 0xff00u) << 8) | ((native >> 8) & 0xff00u) | (native >> 24);
}

// Entry `index` of the table at tableOffset: its string's offset and length,
// false when the entry or the string (with its terminating zero) lies
// outside the file.
bool ReadEntry(const unsigned char* data, size_t size, bool swapped, uint32_t tableOffset,
               uint32_t* strOffset, uint32_t* strLength)
{
    if (tableOffset > size || size - tableOffset < 8)
        return false;
    *strLength = ReadU32(data + tableOffset, swapped);
    *strOffset = ReadU32(data + tableOffset + 4, swapped);
    if (*strOffset > size || size - *strOffset < static_cast<uint64_t>(*strLength))
        return false;
    return true;
}

} // namespace

wxString ReadCatalogHeaderFieldFromBytes(const unsigned char* data, size_t size, const wxString& field)
{
    if (data == nullptr || size <= 28 || field.empty())
        return wxString();
    uint32_t magic;
    memcpy(&magic, data, 4);
    bool swapped;
    if (magic == kMagic)
        swapped = false;
    else if (magic == kMagicSwapped)
        swapped = true;
    else
        return wxString();

    const uint32_t idTable = ReadU32(data + 12, swapped);
    const uint32_t strTable = ReadU32(data + 16, swapped);

    uint32_t idOffset, idLength;
    if (!ReadEntry(data, size, swapped, idTable, &idOffset, &idLength))
        return wxString();
    // The header is the translation of the empty message identifier.
    if (idLength != 0 || idOffset >= size || data[idOffset] != 0)
        return wxString();

    uint32_t headerOffset, headerLength;
    if (!ReadEntry(data, size, swapped, strTable, &headerOffset, &headerLength))
        return wxString();

    // Up to the terminating zero, never past the entry or the file.
    const unsigned char* begin = data + headerOffset;
    const unsigned char* end = begin + headerLength;
    const unsigned char* zero = static_cast<const unsigned char*>(memchr(begin, 0, headerLength));
    if (zero != nullptr)
        end = zero;

    // Field names are ASCII; search the bytes.
    const wxScopedCharBuffer name = field.utf8_str();
    const std::string header(reinterpret_cast<const char*>(begin), end - begin);
    const size_t at = header.find(name.data(), 0, name.length());
    if (at == std::string::npos)
        return wxString();
    const size_t valueStart = at + name.length();
    const size_t lineFeed = header.find('\n', valueStart);
    if (lineFeed == std::string::npos)
        return wxString();
    const std::string value = header.substr(valueStart, lineFeed - valueStart);
    // Catalogs are written in UTF-8, so a translator's name with accents reads
    // right; a value that is not UTF-8 keeps one character per byte.
    wxString text = wxString::FromUTF8(value.data(), value.size());
    if (text.empty() && !value.empty())
        text = wxString(value.data(), wxConvISO8859_1, value.size());
    return text;
}

wxString ReadCatalogHeaderField(const wxString& path, const wxString& field)
{
    if (path.empty() || !wxFileName::FileExists(path))
        return wxString();
    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return wxString();
    const wxFileOffset length = file.Length();
    if (length == wxInvalidOffset || length < 0 || length > kMaxCatalogSize)
        return wxString();
    std::vector<unsigned char> data(static_cast<size_t>(length));
    if (length > 0 && file.Read(data.data(), data.size()) != data.size())
        return wxString();
    return ReadCatalogHeaderFieldFromBytes(data.data(), data.size(), field);
}
