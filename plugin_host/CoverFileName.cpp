#include "plugin_host/CoverFileName.h"

#include "plugin_host/Categories.h"

wxString CoverFileName(const wxString& hitName, uint32_t part)
{
    wxString word = part == 4 ? wxString("cd") : PartName(part).Lower();
    wxString name = hitName + "-" + word + ".jpg";
    for (auto it = name.begin(); it != name.end(); ++it) {
        wxUniChar c = *it;
        if (c == ' ' || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|' || c < 32 || c == 127)
            *it = '_';
    }
    return name;
}
