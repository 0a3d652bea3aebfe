#include "platform/FileVersion.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr char kSectionName[] = ".fileversion";
// Longer texts are cut, as the Windows version resource reader does.
constexpr size_t kReadLimit = 256;
constexpr size_t kCutTo = 250;

bool LibraryReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = elf_version(EV_CURRENT) != EV_NONE; });
    return ready;
}

std::string Text(const char* data, size_t size)
{
    std::string text(data, size < kReadLimit ? size : kReadLimit);
    const size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    else if (text.size() >= kReadLimit)
        text.resize(kCutTo);
    return text;
}

// The text of the ".fileversion" section; empty when there is none or the
// headers are damaged. libelf checks every offset against the image.
std::string FindVersion(Elf* elf)
{
    if (elf == nullptr || elf_kind(elf) != ELF_K_ELF)
        return std::string();
    GElf_Ehdr ehdr;
    if (gelf_getehdr(elf, &ehdr) == nullptr)
        return std::string();
    // A table whose entries are not the size of a section header is no
    // program of ours; libelf would read it with its own stride.
    const int elfClass = gelf_getclass(elf);
    const size_t entry = elfClass == ELFCLASS64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    if (ehdr.e_shoff == 0 || ehdr.e_shentsize != entry)
        return std::string();
    size_t strIndex = 0;
    if (elf_getshdrstrndx(elf, &strIndex) != 0)
        return std::string();

    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr shdr;
        if (gelf_getshdr(scn, &shdr) == nullptr)
            return std::string();
        const char* name = elf_strptr(elf, strIndex, shdr.sh_name);
        if (name == nullptr || std::strcmp(name, kSectionName) != 0)
            continue;
        if (shdr.sh_type == SHT_NOBITS)
            return std::string();
        Elf_Data* data = elf_rawdata(scn, nullptr);
        if (data == nullptr || data->d_buf == nullptr)
            return std::string();
        return Text(static_cast<const char*>(data->d_buf), data->d_size);
    }
    return std::string();
}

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
    if (data == nullptr || size == 0 || !LibraryReady())
        return std::string();
    // libelf takes a writable image; it is only read here.
    std::vector<char> image(data, data + size);
    Elf* elf = elf_memory(image.data(), image.size());
    std::string text = FindVersion(elf);
    if (elf != nullptr)
        elf_end(elf);
    return text;
}

wxString ReadFileVersionText(const wxString& path)
{
    if (path.empty() || !LibraryReady())
        return wxString();
    const int fd = open(path.fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return wxString();
    struct stat st;
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Reads only the headers and the one section, never maps the file.
        Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
        text = FindVersion(elf);
        if (elf != nullptr)
            elf_end(elf);
    }
    close(fd);
    return ToText(text);
}
