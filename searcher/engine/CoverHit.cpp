#include "searcher/engine/CoverHit.h"

#include <algorithm>
#include <numeric>

namespace {

int BitOf(uint32_t partBit)
{
    for (int i = 0; i < CoverHit::kPartBits; ++i)
        if (partBit == (1u << i))
            return i;
    return -1;
}

} // namespace

uint32_t PictureSize::LongSide() const
{
    if (width > 0 && height > 0)
        return std::max(width, height);
    return atMost;
}

wxString PictureSize::Text() const
{
    if (width > 0 && height > 0)
        return wxString::Format(wxString::FromUTF8("%u\u00d7%u"), width, height);
    if (atMost > 0)
        return wxString::Format(wxString::FromUTF8("\u2264%u"), atMost);
    return wxString();
}

uint32_t CoverHit::ShownPart(uint32_t selectedPart) const
{
    if (selectedPart != 0 && (parts & selectedPart) == selectedPart && BitOf(selectedPart) >= 0)
        return selectedPart;
    if (parts & 1u)
        return 1u;
    for (int i = 0; i < kPartBits; ++i)
        if (parts & (1u << i))
            return 1u << i;
    return 0;
}

const PictureSize& CoverHit::SizeOf(uint32_t partBit) const
{
    static const PictureSize none;
    const int bit = BitOf(partBit);
    return bit < 0 ? none : sizes[bit];
}

PictureSize* CoverHit::SizeAt(uint32_t partBit)
{
    const int bit = BitOf(partBit);
    return bit < 0 ? nullptr : &sizes[bit];
}

void CoverHit::TakeFetchedSize(uint32_t partBit, const PictureSize& size, bool learnt)
{
    const int bit = BitOf(partBit);
    if (bit < 0)
        return;
    sizeFetched[bit] = true;
    if (learnt)
        sizes[bit] = size;
}

bool ShowsHit(const CoverHit& hit, uint32_t minSize, uint32_t selectedPart)
{
    if (minSize == 0)
        return true;
    const uint32_t side = hit.SizeOf(hit.ShownPart(selectedPart)).LongSide();
    return side == 0 || side >= minSize;
}

std::vector<size_t> ListedHits(const CoverHitList& hits, HitColumn column, bool descending, uint32_t minSize,
                               uint32_t selectedPart)
{
    std::vector<size_t> order;
    for (size_t i = 0; i < hits.size(); ++i)
        if (ShowsHit(hits[i], minSize, selectedPart))
            order.push_back(i);
    auto side = [&](size_t i) { return hits[i].SizeOf(hits[i].ShownPart(selectedPart)).LongSide(); };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        switch (column) {
        case HitColumn::Site: {
            const int c = hits[a].site.CmpNoCase(hits[b].site);
            return descending ? c > 0 : c < 0;
        }
        case HitColumn::Name: {
            const int c = hits[a].name.CmpNoCase(hits[b].name);
            return descending ? c > 0 : c < 0;
        }
        case HitColumn::Size: {
            const uint32_t sa = side(a), sb = side(b);
            if ((sa == 0) != (sb == 0))
                return sb == 0;   // unknown last
            return descending ? sa > sb : sa < sb;
        }
        }
        return false;
    });
    return order;
}
