// The iTunes plug-in: album artwork for music and film posters for the video
// categories, found through the iTunes Search service.

#include "plugins/common/SourcePlugin.h"
#include "plugins/itunes/ITunesSearch.h"

const sources::SourceSite sources::ThisSite = {
    u"iTunes Covers",
    u"Album and film artwork from the iTunes Store",
    u"https://www.apple.com/itunes/",
    u"iTunes",
    SF_CATEGORY_AUDIO | SF_CATEGORY_DVD | SF_CATEGORY_VCD | SF_CATEGORY_VHS,
    true, // albums or films, by the one category
    "itunes-preview",
    itunes::SearchStore,
};
