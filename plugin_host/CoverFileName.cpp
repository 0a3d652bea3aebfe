#include "plugin_host/CoverFileName.h"

#include "platform/AtomicFile.h"
#include "plugin_host/Categories.h"

#include <wx/filefn.h>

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

wxString NumberedCoverPath(const wxString& path, int n)
{
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of(wxFILE_SEP_PATH);
    const bool hasExtension = dot != wxString::npos && (separator == wxString::npos || dot > separator + 1);
    const wxString stem = hasExtension ? path.Left(dot) : path;
    const wxString extension = hasExtension ? path.Mid(dot) : wxString();
    return wxString::Format("%s-%d%s", stem, n, extension);
}

bool PlaceCoverKeepingOthers(AtomicFile& file)
{
    const wxString own = file.Target();
    // Far more than anyone saves of one part; past it the name counts as taken.
    constexpr int kMostNumbers = 9999;
    for (int n = 1; n <= kMostNumbers; ++n) {
        if (n > 1 && !file.SetTarget(NumberedCoverPath(own, n)))
            return false;
        if (file.CommitIfFree())
            return true;
        if (!file.AlreadyExists())
            return false;
    }
    return false;
}
