/*
 * Gives the documents folder, else the home folder, with trailing separators stripped but a lone
 * root kept.
 */
#include "platform/Documents.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

wxString GetDocumentsFolder()
{
    wxString dir = wxStandardPaths::Get().GetDocumentsDir();
    if (dir.empty())
        dir = wxGetHomeDir();
    while (dir.length() > 1 && dir.Last() == wxFILE_SEP_PATH)
        dir.RemoveLast();
    return dir;
}
