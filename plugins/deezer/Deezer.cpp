// The Deezer plug-in: album covers found through Deezer's album search.

#include "plugins/common/SourcePlugin.h"
#include "plugins/deezer/DeezerSearch.h"

namespace {

std::vector<sources::SourceHit> Search(const sources::SourceHost& host, const std::string& words, SfCategoryMask)
{
    return deezer::SearchAlbums(host, words);
}

} // namespace

const sources::SourceSite sources::ThisSite = {
    u"Deezer Covers",
    u"Album covers from Deezer",
    u"https://www.deezer.com/",
    u"Deezer",
    SF_CATEGORY_AUDIO,
    false,
    "deezer-preview",
    Search,
};
