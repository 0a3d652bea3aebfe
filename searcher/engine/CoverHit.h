#pragma once
// One search result: which site found it, the hit's name, its position among
// that plug-in's hits (what Download and Download_Preview take) and the
// parts the site holds for it.

#include <wx/string.h>

#include <cstdint>
#include <vector>

struct CoverHit {
    wxString site;
    wxString name;
    uint32_t index = 0;
    uint32_t parts = 0;
};

// The hits of the last search; owned by the main window, filled by a search run.
using CoverHitList = std::vector<CoverHit>;
