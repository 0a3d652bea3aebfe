#include "platform/Browser.h"

wxString CleanBrowserCommand(const wxString& command)
{
    wxString cmd = command;
    if (cmd.Contains("http://"))
        cmd.Replace("file://", "");
    return cmd;
}

void OpenInBrowser(const wxString& address, const BrowserServices& services)
{
    wxString command;
    switch (services.lookup(address, &command)) {
    case BrowserServices::Lookup::NoFileType:
        if (!services.launchDefault(address))
            services.reportNoFileType();
        return;
    case BrowserServices::Lookup::NoCommand:
        if (!services.launchDefault(address))
            services.reportNoCommand();
        return;
    case BrowserServices::Lookup::Found:
        if (!services.run(CleanBrowserCommand(command)) && !services.launchDefault(address))
            services.reportNoCommand();
        return;
    }
}
