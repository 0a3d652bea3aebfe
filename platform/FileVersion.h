#pragma once
// The version text a program file carries. On Linux the build writes it into
// the ELF section ".fileversion" of each program (cmake/FileVersion.cmake);
// this reads it back without loading or running the file. Any thread.

#include <wx/string.h>

#include <cstddef>
#include <string>

// The version text of the file at path, such as "2.3.4"; empty when the file
// cannot be read, is not ELF or has no such section.
wxString ReadFileVersionText(const wxString& path);

// The same over a file image in memory. Every offset and size in the image is
// checked against its length, so any bytes are safe to pass.
std::string ReadFileVersionFromBytes(const unsigned char* data, size_t size);
