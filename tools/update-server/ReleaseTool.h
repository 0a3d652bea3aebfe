#pragma once
// The publisher's side: signing a release folder, after checking that its
// manifest cannot trap the programs in an endless update.

#include "tools/update-server/Release.h"

#include <cstdint>
#include <string>

namespace updsrv {

// A program file (any name the clients do not take for a plug-in, catalogue
// or picture) is read back at the version in its own version section; one
// announced above that would read as outdated again right after every
// install. False, naming the first such file, when the manifest does that.
bool CheckProgramVersions(Release& release, std::string* error);

// Writes folder/release-list.txt from manifest.txt and the files, signed with
// the private key in keyPath, replacing the old list in one rename. The
// serial is *serial when given, else the old list's plus one, else 1; it must
// be above the old list's, which clients would otherwise take for a replay.
bool SignRelease(const std::string& keyPath, const std::string& folder, const uint64_t* serial, uint64_t* written,
                 std::string* error);

} // namespace updsrv
