#pragma once
// The hits of a source plug-in's last search, the image addresses behind
// each part, and the preview files fetched for them. Hit names and preview
// paths handed to the host stay valid until the list is replaced or
// discarded; the preview files go with the list.
//
// Called by one host thread at a time (a search, a download or a preview
// worker), as the host never runs two of them for one plug-in at once.

#include "plugin_host/plugin_api.h"
#include "plugins/common/SourceHost.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sources {

// What is known of a picture before it is fetched.
struct PictureSize
{
    uint32_t width = 0, height = 0;  // both or neither
    uint32_t atMost = 0;             // without them: a bound on the long side, or 0
    std::string type;                // "jpg", "png", "gif", "webp"; empty when not known

    bool Exact() const { return width > 0 && height > 0; }
    bool Known() const { return Exact() || atMost > 0 || !type.empty(); }
};

struct PartImage
{
    std::string image;     // the full picture
    std::string preview;   // a small one for the preview window
    std::string fallback;  // saved instead when image turns out to be no picture
    PictureSize size;          // of image, as the search answer tells it
    PictureSize fallbackSize;  // of fallback
};

// True when the file starts like a JPEG, PNG, GIF or WebP picture.
bool IsPictureFile(const std::string& path);

struct SourceHit
{
    std::u16string name;
    SfPartMask parts = 0;
    std::map<SfPartMask, PartImage> images;   // one per part bit in parts

    void Add(SfPartMask part, const PartImage& image)
    {
        parts |= part;
        images[part] = image;
    }
};

// The "work" folder beside the running program, created when missing, with a
// trailing slash; empty when it cannot be had.
std::string WorkFolder();

class HitList
{
public:
    // prefix: the start of the plug-in's preview file names.
    explicit HitList(std::string prefix) : m_prefix(std::move(prefix)) {}
    ~HitList() { Discard(); }
    HitList(const HitList&) = delete;
    HitList& operator=(const HitList&) = delete;

    void Replace(std::vector<SourceHit> hits);
    // Forgets the hits and deletes their preview files.
    void Discard();
    std::size_t Size() const { return m_hits.size(); }
    const SourceHit& At(std::size_t i) const { return m_hits[i]; }

    // The next hit of the enumeration; false at the end or for a null pointer.
    bool Next(const char16_t** outName, SfPartMask* outParts);

    // The addresses of one part (one bit) of hit index; null when the list
    // has no such hit or the hit lacks the part.
    const PartImage* Image(uint32_t index, SfPartMask part) const;

    // The contract's Download: the full picture into destinationPath, or its
    // fallback when what came is no picture (an old listing names a PDF
    // ".jpg"); false, and no file, when neither is one.
    bool Download(const SourceHost& host, uint32_t index, SfPartMask part, const char16_t* name,
                  const char16_t* destinationPath);
    // The contract's Download_Preview: null for bad arguments, "" when the
    // fetch failed or brought no picture (a later call tries again), else
    // the same path each time.
    const char16_t* Preview(const SourceHost& host, uint32_t index, SfPartMask part, const char16_t* name);

    // What is known of the picture Download saves for one part of hit index:
    // what the search told, or with fetch and no exact size, what the first
    // 64 KiB of the picture tell (one ranged request per part, kept for the
    // list's life). False for bad arguments.
    bool Size(const SourceHost& host, uint32_t index, SfPartMask part, bool fetch, PictureSize* out);

private:
    struct PreviewFile
    {
        std::u16string path;
        std::string file;
    };

    std::string m_prefix;
    std::vector<SourceHit> m_hits;
    std::size_t m_cursor = 0;
    std::map<std::pair<uint32_t, SfPartMask>, PreviewFile> m_previews;
    // What the pictures' first bytes told, once they were asked for.
    std::map<std::pair<uint32_t, SfPartMask>, PictureSize> m_learned;
};

} // namespace sources
