#pragma once
#include <wx/string.h>

// Protection of the stored login credential, bound to the user: AES-256-GCM
// under a random key kept in a file only the user can read. The protected
// form is text ("prot1:" + base64 of nonce, ciphertext and tag) so it can
// live in the settings file. Any thread.

// The key file: $XDG_CONFIG_HOME/sleevefind/credential.key (~/.config when unset).
wxString CredentialKeyFile();

// The protected form of plain; empty for an empty input. Creates the key
// file on first use. On failure logs an error and returns empty, so the
// clear text is never handed back for storing.
wxString ProtectCredential(const wxString& plain);

// True when stored is in the protected form.
bool IsProtectedCredential(const wxString& stored);

// The clear text of a protected value; empty when it cannot be opened (other
// key, damaged text, no key file, a key file that group or others may read;
// the last is logged once per process as a warning). A value not in the
// protected form (a plain digest from an older settings file) is returned
// unchanged. Protecting replaces such an exposed key with a new one.
wxString UnprotectCredential(const wxString& stored);
