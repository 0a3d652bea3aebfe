#include "searcher/update/UpdatePrompt.h"

#include "platform/Names.h"
#include "platform/Process.h"
#include "settings/MessageBox.h"
#include "settings/Settings.h"
#include "update_client/AutoUpdate.h"

#include <wx/intl.h>
#include <wx/window.h>

bool AskToUpdate(int count, const wxString& text, wxWindow* mainWindow)
{
    if (count == 0)
        return false;
    const wxString message =
        wxString::Format("%s\n\n%s", _("Do you want to update the following files?"), ShortenUpdateList(text));
    const long style = wxYES_NO | wxICON_INFORMATION;

    int answer;
    if (TheSettings == nullptr || TheSettings->GetAutoUpdateRegistered()) {
        Vesko_MessageBox box(message, "Message", style);
        answer = box.GetResult();
    } else {
        // Ticking the box means: from now on only admitted updates, and no box.
        bool registeredOnly = false;
        Vesko_MessageBox box(message, "Message", style, nullptr, &registeredOnly);
        answer = box.GetResult();
        TheSettings->SetAutoUpdateRegistered(registeredOnly);
    }
    if (answer != wxYES)
        return false;

    wxArrayString argv;
    argv.push_back(GetAutoUpdateFolder() + SF_UPDATER_EXE);
    // A failure to start is not reported: the searcher closes either way.
    StartProgram(argv);
    if (mainWindow != nullptr)
        mainWindow->Close(true);
    return true;
}
