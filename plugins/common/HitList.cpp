/*
 * Holds one search's hits and answers the host's enumeration, download, preview and size requests
 * for them. Next walks m_hits with a cursor, and Image checks an index and a single part bit,
 * which every request below passes through first. Download and Preview save through the host and
 * keep a file only when IsPictureFile accepts it. Size answers from the search's figures, or once
 * per part from a ranged fetch read by ReadPictureHeader, and caches the outcome in m_learned.
 * Preview files go in WorkFolder under the list's prefix, and Discard deletes them; Replace and
 * the destructor both call Discard.
 */
#include "plugins/common/HitList.h"

#include "plugins/common/PictureHeader.h"
#include "plugins/common/SourceText.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sources {

std::string WorkFolder()
{
    char buf[PATH_MAX];
    // The running program's path comes through /proc. readlink writes no terminating NUL, so n
    // builds the string and one byte of buf is left spare.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return std::string();
    std::string exe(buf, static_cast<std::size_t>(n));
    // Everything up to and including the last slash: /opt/app/bin/tool gives /opt/app/bin/work/.
    std::string folder = exe.substr(0, exe.rfind('/') + 1) + "work/";
    struct stat st;
    // When the folder is missing it is created. If mkdir fails, a second stat still accepts a
    // folder that appeared after the first check, so the result is empty only when all three fail.
    if (stat(folder.c_str(), &st) != 0 && mkdir(folder.c_str(), 0777) != 0 && stat(folder.c_str(), &st) != 0)
        return std::string();
    return folder;
}

bool IsPictureFile(const std::string& path)
{
    // The buffer is zeroed and n stays the count actually read, which is 0 when the file cannot be
    // opened.
    unsigned char head[12] = {};
    std::size_t n = 0;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        n = std::fread(head, 1, sizeof head, in);
        std::fclose(in);
    }
    auto starts = [&](std::size_t at, const char* bytes) {
        const std::size_t length = std::strlen(bytes);
        // A signature counts only when all its bytes were read, so a 5-byte file never matches the
        // 8-byte PNG one.
        return n >= at + length && std::memcmp(head + at, bytes, length) == 0;
    };
    // WebP needs RIFF at 0 and WEBP at 8, because RIFF alone is a generic container.
    return starts(0, "\xFF\xD8\xFF") || starts(0, "\x89PNG\r\n\x1A\n") || starts(0, "GIF8") ||
           (starts(0, "RIFF") && starts(8, "WEBP"));
}

namespace {

// Enough for the frame header of any JPEG whose metadata is not huge.
constexpr std::size_t kHeadBytes = 65536;
// This must agree with kHeadBytes: bytes 0 to 65535 inclusive are 65536 bytes.
const char kHeadRange[] = "Range: bytes=0-65535";

// The first bytes of the picture at address, redirects followed as a
// download does, asked once. Through a file: the host's text answer ends at
// the first NUL byte, and every picture has some within its first bytes. A
// service that ignores the range sends it all; only the start is read.
std::string FirstBytes(const SourceHost& host, const std::string& prefix, const std::string& address)
{
    const std::string folder = WorkFolder();
    if (folder.empty())
        return std::string();
    std::string pattern = folder + prefix + "-head-XXXXXX";
    // mkstemp replaces the six X's in place and creates the file, giving the body a unique name.
    // The descriptor is closed at once because only the path is passed on.
    int fd = mkstemp(&pattern[0]);
    if (fd < 0)
        return std::string();
    close(fd);
    ServiceCall call;
    call.busy.clear();
    call.headers = {kHeadRange};
    call.bodyFile = pattern;
    call.headBytes = kHeadBytes;
    FetchAnswer answer = GetServiceAnswer(host, address, call);
    // A failed or stopped call gives an empty string, which Size reads as nothing learned.
    return answer.ok ? std::move(answer.body) : std::string();
}

} // namespace

void HitList::Replace(std::vector<SourceHit> hits)
{
    // Discard comes first because the old hits' preview files and learned sizes are keyed by index
    // and would otherwise attach to the new hits. It also restarts the cursor.
    Discard();
    m_hits = std::move(hits);
}

void HitList::Discard()
{
    // Only previews that were saved have a file; a failed attempt keeps an entry with an empty
    // one.
    for (const auto& kept : m_previews)
        if (!kept.second.file.empty())
            std::remove(kept.second.file.c_str());
    m_previews.clear();
    m_learned.clear();
    m_hits.clear();
    m_cursor = 0;
}

bool HitList::Next(const char16_t** outName, SfPartMask* outParts)
{
    if (!outName || !outParts || m_cursor >= m_hits.size())
        return false;
    // The post-increment moves the cursor past the hit returned, so the next call hands out the
    // following one.
    const SourceHit& hit = m_hits[m_cursor++];
    *outName = hit.name.c_str();
    *outParts = hit.parts;
    return true;
}

const PartImage* HitList::Image(uint32_t index, SfPartMask part) const
{
    // part & (part - 1) clears the lowest set bit, so it is zero only for a single bit: 4 passes,
    // while 6 gives 4 and is refused.
    if (index >= m_hits.size() || part == 0 || (part & (part - 1)) != 0 || (m_hits[index].parts & part) == 0)
        return nullptr;
    auto it = m_hits[index].images.find(part);
    // An entry whose image address is empty counts as no image.
    return it == m_hits[index].images.end() || it->second.image.empty() ? nullptr : &it->second;
}

bool HitList::Download(const SourceHost& host, uint32_t index, SfPartMask part, const char16_t* name,
                       const char16_t* destinationPath)
{
    const PartImage* image = Image(index, part);
    if (!host.Ready() || !image || !name || !*name || !destinationPath || !*destinationPath)
        return false;
    host.Report(0, 0);
    const std::string path = Utf16ToUtf8(destinationPath);
    // A save that succeeds but brings no picture (an HTML page, a PDF) falls through to the
    // fallback, which is saved to the same destination.
    if (host.SaveFollowingRedirects(image->image, destinationPath, true) && IsPictureFile(path))
        return true;
    if (!image->fallback.empty() && host.SaveFollowingRedirects(image->fallback, destinationPath, true) &&
        IsPictureFile(path))
        return true;
    std::remove(path.c_str());
    return false;
}

const char16_t* HitList::Preview(const SourceHost& host, uint32_t index, SfPartMask part, const char16_t* name)
{
    const PartImage* image = Image(index, part);
    if (!host.Ready() || !image || !name || !*name)
        return nullptr;
    // operator[] creates an empty entry on first use. A non-empty path means an earlier call saved
    // the file, so the same pointer is returned again.
    PreviewFile& kept = m_previews[{index, part}];
    if (!kept.path.empty())
        return kept.path.c_str();
    // This clears whatever a failed earlier attempt left, so the call retries from scratch.
    kept = PreviewFile();

    std::string folder = WorkFolder();
    // Each failure returns the entry's empty path, which is a valid pointer to "".
    if (folder.empty())
        return kept.path.c_str();
    std::string pattern = folder + m_prefix + "-XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0)
        return kept.path.c_str();
    close(fd);
    host.Report(0, 0);
    // The small preview picture is preferred; without one, the full image is fetched.
    const std::string& address = image->preview.empty() ? image->image : image->preview;
    std::u16string path = Utf8ToUtf16(pattern);
    if (host.SaveFollowingRedirects(address, path, true) && IsPictureFile(pattern)) {
        kept.path = path;
        // Both forms are kept: the UTF-16 path for the host and the UTF-8 name for std::remove in
        // Discard.
        kept.file = pattern;
    } else {
        std::remove(pattern.c_str());
    }
    return kept.path.c_str();
}

bool HitList::Size(const SourceHost& host, uint32_t index, SfPartMask part, bool fetch, PictureSize* out)
{
    const PartImage* image = Image(index, part);
    if (!image || !out)
        return false;
    const auto key = std::make_pair(index, part);
    // A part fetched before is answered from m_learned without another request, even when fetch is
    // false.
    auto learned = m_learned.find(key);
    if (learned != m_learned.end()) {
        *out = learned->second;
        return true;
    }
    *out = image->size;
    // Without fetch, with an exact size already, or with the host not ready, the search's figures
    // are the answer. Nothing is cached, so a later call with fetch may still ask.
    if (!fetch || image->size.Exact() || !host.Ready())
        return true;

    // The full image address is read, not the preview, because that is what Download saves.
    const std::string bytes = FirstBytes(host, m_prefix, image->image);
    PictureHeader header;
    if (bytes.empty()) {
        // A stopped worker learned nothing: a later call may ask again.
        // Otherwise what the search told stands.
        if (host.StopRequested())
            return true;
    } else if (ReadPictureHeader(bytes, &header)) {
        *out = PictureSize();
        out->width = header.width;
        out->height = header.height;
        out->type = header.type;
    } else if (!header.type.empty()) {
        // A picture whose size lies past the bytes read: its type at least.
        out->type = header.type;
    } else {
        // No picture there: Download saves the fallback, if any.
        *out = image->fallback.empty() ? PictureSize() : image->fallbackSize;
    }
    // Every outcome except a stop is stored, no picture included, so each part costs at most one
    // ranged request.
    m_learned[key] = *out;
    return true;
}

} // namespace sources
