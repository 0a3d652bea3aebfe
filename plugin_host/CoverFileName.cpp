#include "plugin_host/CoverFileName.h"

#include "plugin_host/Categories.h"

#include <cstdio>
#include <cstring>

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

wxString PictureExtension(const wxString& path)
{
    unsigned char head[12] = {};
    std::size_t n = 0;
    if (FILE* in = std::fopen(path.fn_str(), "rb")) {
        n = std::fread(head, 1, sizeof head, in);
        std::fclose(in);
    }
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1A\n", 8) == 0)
        return ".png";
    if (n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return ".gif";
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
        return ".webp";
    return ".jpg";
}

wxString SavedCoverPath(const wxString& plannedPath, const wxString& downloadedFile)
{
    wxString stem = plannedPath;
    if (stem.Lower().EndsWith(".jpg"))
        stem.RemoveLast(4);
    return stem + PictureExtension(downloadedFile);
}
