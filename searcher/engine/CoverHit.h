#pragma once
// One search result: which site found it, the hit's name, its position among
// that plug-in's hits (what Download and Download_Preview take), the parts
// the site holds for it and what is known of each part's picture.

#include <wx/string.h>

#include <cstdint>
#include <vector>

// What is known of one part's picture: its size, or only a bound on its long
// side, and its file type.
struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t atMost = 0;   // the long side is at most this (when the size is not known)
    wxString type;         // "jpg", "png", …; empty when not known

    static PictureSize Exact(uint32_t width, uint32_t height)
    {
        PictureSize size;
        size.width = width;
        size.height = height;
        return size;
    }
    static PictureSize AtMost(uint32_t longSide)
    {
        PictureSize size;
        size.atMost = longSide;
        return size;
    }

    bool Known() const { return (width > 0 && height > 0) || atMost > 0; }
    // The long side, or its bound; 0 when not known.
    uint32_t LongSide() const;
    // "1000×1000", "≤1200", or empty.
    wxString Text() const;
};

struct CoverHit {
    static constexpr int kPartBits = 8;

    CoverHit() = default;
    CoverHit(const wxString& site, const wxString& name, uint32_t index, uint32_t parts)
        : site(site), name(name), index(index), parts(parts)
    {
    }

    wxString site;
    wxString name;
    uint32_t index = 0;
    uint32_t parts = 0;
    // Per part bit (Front = 0 … Inlay = 7).
    PictureSize sizes[kPartBits];
    // Per part bit: the plug-in was asked with a request allowed.
    bool sizeFetched[kPartBits] = {};

    // The part whose size the list shows: selectedPart when the hit has it,
    // else the Front, else its first part; 0 when it has none.
    uint32_t ShownPart(uint32_t selectedPart = 0) const;
    // The size of one part bit (an empty size for anything else).
    const PictureSize& SizeOf(uint32_t partBit) const;
    // Null for anything but one part bit.
    PictureSize* SizeAt(uint32_t partBit);
    // What a request told of one part (learnt false: nothing); either way
    // the part is not asked again.
    void TakeFetchedSize(uint32_t partBit, const PictureSize& size, bool learnt);
};

// The hits of the last search; owned by the main window, filled by a search run.
using CoverHitList = std::vector<CoverHit>;

// The list's order and filter, shared by the window and sleevefind-cli.
enum class HitColumn { Site, Name, Size };

// Whether a hit stays listed under "hide hits smaller than minSize pixels"
// (0 hides nothing): a hit whose shown part's size is unknown always stays;
// one known only by a bound goes when the bound is below minSize.
bool ShowsHit(const CoverHit& hit, uint32_t minSize, uint32_t selectedPart = 0);

// Indexes into hits of those ShowsHit keeps, in the order of column (stable:
// equal keys keep the search's order); descending reverses it. Hits of unknown
// size come last in either direction.
std::vector<size_t> ListedHits(const CoverHitList& hits, HitColumn column, bool descending, uint32_t minSize,
                               uint32_t selectedPart = 0);
