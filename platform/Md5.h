#pragma once
// MD5 digests as the update server gives them: 32 lowercase hexadecimal
// digits. No GUI; any thread.

#include <wx/string.h>

// The digest of a file's bytes from offset skip on (a staging file's content
// follows its status byte); empty when the file cannot be opened or read.
wxString Md5OfFile(const wxString& path, long long skip = 0);

// The digest of the UTF-8 bytes of text.
wxString Md5OfText(const wxString& text);
