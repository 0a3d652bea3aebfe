#include "searcher/shell/Help.h"

#include "platform/Browser.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/translation.h>

namespace {

std::function<void(const wxString&)>& Opener()
{
    static std::function<void(const wxString&)> opener;
    return opener;
}

} // namespace

wxString HelpGuidePath(const wxString& programFolder)
{
    return programFolder + "help" + wxFILE_SEP_PATH + "index.html";
}

void SetHelpOpener(std::function<void(const wxString& address)> opener)
{
    Opener() = std::move(opener);
}

void ShowHelp(const wxString& programFolder)
{
    const wxString guide = HelpGuidePath(programFolder);
    if (!wxFileName::FileExists(guide)) {
        wxMessageBox(_("Not yet implemented!"), "Message", wxOK | wxCENTRE, nullptr);
        return;
    }
    // A file address, escaped, so that folders with blanks or non-ASCII names open too.
    const wxString address = wxFileName::FileNameToURL(wxFileName(guide));
    if (Opener())
        Opener()(address);
    else
        OpenInBrowser(address);
}
