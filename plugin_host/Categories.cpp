#include "plugin_host/Categories.h"
#include "plugin_host/plugin_api.h"

#include <wx/translation.h>

#include <cwctype>

namespace {
// English names as message identifiers; index = bit position.
const char* const kCategories[SF_CATEGORY_COUNT] = {
    wxTRANSLATE("Audio"), wxTRANSLATE("CDi"), wxTRANSLATE("DreamCast"), wxTRANSLATE("DVD"),
    wxTRANSLATE("GameCube"), wxTRANSLATE("GameBoy"), wxTRANSLATE("PC"), wxTRANSLATE("PSX"),
    wxTRANSLATE("PSX2"), wxTRANSLATE("VCD"), wxTRANSLATE("VHS"), wxTRANSLATE("XBox"),
};
const char* const kParts[SF_PART_COUNT] = {
    wxTRANSLATE("Front"), wxTRANSLATE("Back"), wxTRANSLATE("CD1"), wxTRANSLATE("CD2"),
    wxTRANSLATE("CD3"), wxTRANSLATE("CD4"), wxTRANSLATE("Inside"), wxTRANSLATE("Inlay"),
};

// Index of the single set bit below count, or -1.
int SingleBit(uint32_t mask, int count)
{
    if (mask == 0 || (mask & (mask - 1)) != 0)
        return -1;
    for (int i = 0; i < count; ++i)
        if (mask == (1u << i))
            return i;
    return -1;
}

wxString Lower(const wxString& s)
{
    wxString out;
    out.reserve(s.length());
    for (wxUniChar c : s)
        out += static_cast<wxChar>(std::towlower(static_cast<wint_t>(c.GetValue())));
    return out;
}
} // namespace

wxString CategoryName(uint32_t bit)
{
    int i = SingleBit(bit, SF_CATEGORY_COUNT);
    return i < 0 ? wxString() : wxString(wxGetTranslation(kCategories[i]));
}

uint32_t CategoryFromName(const wxString& text)
{
    wxString wanted = text;
    wanted.Trim(true);
    wanted = Lower(wanted);
    for (int i = 0; i < SF_CATEGORY_COUNT; ++i)
        if (Lower(wxGetTranslation(kCategories[i])) == wanted)
            return 1u << i;
    return 0;
}

wxString CategoryStoredName(uint32_t bit)
{
    int i = SingleBit(bit, SF_CATEGORY_COUNT);
    return i < 0 ? wxString() : wxString(kCategories[i]);
}

uint32_t CategoryFromStoredName(const wxString& text)
{
    wxString wanted = text;
    wanted.Trim(true);
    wanted = Lower(wanted);
    for (int i = 0; i < SF_CATEGORY_COUNT; ++i)
        if (Lower(kCategories[i]) == wanted)
            return 1u << i;
    return CategoryFromName(text);
}

wxString PartName(uint32_t bit)
{
    int i = SingleBit(bit, SF_PART_COUNT);
    return i < 0 ? wxString() : wxString(wxGetTranslation(kParts[i]));
}
