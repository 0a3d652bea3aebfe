#pragma once
// What one source plug-in for an open cover service says about itself: its
// site, the categories it searches and the reader that turns words into
// hits. SourcePlugin.cpp, built into each such plug-in, makes the fifteen
// exports of the contract and Get_Hit_Size from it; the plug-in defines
// ThisSite and nothing else is exported.

#include "plugin_host/plugin_api.h"
#include "plugins/common/HitList.h"
#include "plugins/common/SourceHost.h"

#include <string>
#include <vector>

namespace sources {

struct SourceSite
{
    // The information exports, as the host shows them.
    const char16_t* name;
    const char16_t* info;
    const char16_t* url;
    const char16_t* shortSite;
    SfCategoryMask categories;
    // A mask of several categories is refused rather than searched as one
    // (a site whose query depends on the category).
    bool oneCategoryOnly;
    // The start of the plug-in's preview file names.
    const char* previewPrefix;
    // The hits for trimmed, non-empty words in category; called on a worker.
    std::vector<SourceHit> (*search)(const SourceHost& host, const std::string& words, SfCategoryMask category);
};

// Defined by each plug-in, with constant values only: the exports read it
// while the plug-in's globals are set up.
extern const SourceSite ThisSite;

} // namespace sources
