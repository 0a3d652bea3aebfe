// The Updater's application: the command line, the self-copy, and the
// working copy's settings, pictures and window.

#include "platform/Names.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "settings/Icons.h"
#include "settings/Languages.h"
#include "settings/LanguagesGui.h"
#include "settings/MessageBox.h"
#include "settings/Settings.h"
#include "updater/CommandLine.h"
#include "updater/MyFrame.h"
#include "updater/SelfCopy.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <memory>

namespace {
const char* const kVersion = "1.2.0";
}

class MyApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    bool OnCmdLineHelp(wxCmdLineParser& parser) override;
    bool OnCmdLineError(wxCmdLineParser& parser) override;

private:
    bool Launch(const wxString& exe);

    bool m_beta = false;
};

wxIMPLEMENT_APP(MyApp);

void MyApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    DescribeUpdaterCommandLine(parser);
}

bool MyApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    m_beta = parser.Found("beta");
    return true;
}

// Help and syntax errors are for whoever typed the command: the parser prints
// the usage on the terminal, and so does the log message.
bool MyApp::OnCmdLineHelp(wxCmdLineParser& parser)
{
    parser.Usage();
    wxLogStderr toTerminal;
    toTerminal.LogText("Help was given, terminating.");
    return false;
}

bool MyApp::OnCmdLineError(wxCmdLineParser& parser)
{
    parser.Usage();
    wxLogStderr toTerminal;
    toTerminal.LogText("Syntax error detected, aborting.");
    return false;
}

bool MyApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;

    const wxString exe = wxStandardPaths::Get().GetExecutablePath();
    if (!IsWorkingCopy(exe))
        return Launch(exe);

    // The working copy.
    InstallUpdaterLanguageHooks();
    auto* settings = new Settings(Settings::Program::Updater);
    settings->InitPaths();
    BuildLanguageTable();
    settings->Load();
    BuildIconList();
    wxInitAllImageHandlers();

    const wxString title = wxString(_("Updater")) + " v" + kVersion;
    auto* frame = new MyFrame(title, m_beta, GetProgramFolder());
    frame->Show();
    SetTopWindow(frame);
    return true;
}

bool MyApp::Launch(const wxString& exe)
{
    const wxString copy = WorkingCopyOf(exe);
    switch (MakeWorkingCopy(exe, copy)) {
    case SelfCopyResult::CannotRemove:
        Vesko_MessageBox(CannotRemoveCopyMessage(), "Message", wxOK | wxICON_INFORMATION | wxCENTRE);
        return false;
    case SelfCopyResult::CannotCopy:
        Vesko_MessageBox(CannotCopyMessage(), "Message", wxOK | wxICON_INFORMATION | wxCENTRE);
        return false;
    case SelfCopyResult::Ok:
        break;
    }
    wxString error;
    if (!StartProgram(WorkingCopyArgv(copy, m_beta), &error)) {
        wxLogError("Failed to create process: %s.", error);
        wxLog::FlushActive();
    }
    return false;
}

int MyApp::OnExit()
{
    delete TheSettings;
    return wxApp::OnExit();
}
