// The libretro plug-in: box art of the consoles' games from the libretro
// thumbnail collection, found by matching the words against the file list
// of each console's folder.

#include "plugins/common/SourcePlugin.h"
#include "plugins/libretro/LibretroSearch.h"

const sources::SourceSite sources::ThisSite = {
    u"Libretro Thumbnails",
    u"Game box art from the libretro thumbnail collection",
    u"https://thumbnails.libretro.com/",
    u"Libretro",
    SF_CATEGORY_PSX | SF_CATEGORY_PSX2 | SF_CATEGORY_XBOX | SF_CATEGORY_GAMECUBE | SF_CATEGORY_GAMEBOY |
        SF_CATEGORY_DREAMCAST | SF_CATEGORY_CDI | SF_CATEGORY_PC,
    true, // each category has its own folders
    "libretro-preview",
    libretro::SearchBoxarts,
};
