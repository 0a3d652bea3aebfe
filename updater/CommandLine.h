#pragma once
// The Updater's command line: "beta" lifts its own restrictions, "h"/"help"
// prints the usage. No GUI.

#include <wx/cmdline.h>

enum class CommandLineResult { Run, Help, SyntaxError };

// Adds the two switches, in this order, to parser.
void DescribeUpdaterCommandLine(wxCmdLineParser& parser);

// Parses with the switches described above. Help and syntax errors print the
// parser's usage (and the error) on the toolkit's message output; *beta is
// set only for Run.
CommandLineResult ParseUpdaterCommandLine(wxCmdLineParser& parser, bool* beta);

// The switch that hands beta on to the working copy.
extern const char* const kBetaSwitch;
