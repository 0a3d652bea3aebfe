#pragma once
// File names the programs look for in their program folder. A Windows build
// keeps the ".exe" and ".dll" forms here; everything else uses these names.

#define SF_SEARCHER_EXE "SleeveFind"
#define SF_UPDATER_EXE "Updater"
#define SF_CLI_EXE "sleevefind-cli"
#define SF_UPDATER_COPY SF_UPDATER_EXE ".tmp"
// Held by the working copy of the Updater while it runs.
#define SF_UPDATER_LOCK SF_UPDATER_EXE ".lock"
#define SF_PLUGIN_EXT ".so"
#define SF_PLUGIN_PATTERN "*.so"
#define SF_SETTINGS_FILE "SleeveFind.ini"
