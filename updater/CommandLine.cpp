#include "updater/CommandLine.h"

#include <wx/intl.h>

const char* const kBetaSwitch = "--beta";

void DescribeUpdaterCommandLine(wxCmdLineParser& parser)
{
    parser.AddSwitch("beta", "beta", _("Disable some restrictions"));
    parser.AddSwitch("h", "help", _("show this help message"), wxCMD_LINE_OPTION_HELP);
}
