#pragma once
// The Updater's command line: "beta" lifts its own restrictions, "h"/"help"
// prints the usage. No GUI.

#include <wx/cmdline.h>

// Adds the two switches, in this order, to parser. The application's own
// parsing (OnCmdLineParsed, OnCmdLineHelp, OnCmdLineError) acts on them.
void DescribeUpdaterCommandLine(wxCmdLineParser& parser);

// The switch that hands beta on to the working copy.
extern const char* const kBetaSwitch;
