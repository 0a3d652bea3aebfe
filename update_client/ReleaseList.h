#pragma once
// The signed release list (docs/update-signing.md): what the publisher vouches
// for, file by file, with an Ed25519 signature over the list. A client with a
// public key installs only files the list names with the digest it names. No
// GUI; any thread.

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

using ReleaseKey = std::array<unsigned char, 32>;

// The key releases are checked with: the build's, else, for a build without
// one, SLEEVEFIND_UPDATE_PUBLIC_KEY from the environment (which can add the
// check, never lift it). False when there is none, or it is not 32 bytes in
// base64: then nothing is checked.
bool ReleasePublicKey(ReleaseKey* key);
// The base64 text of a raw public key; false for anything but 32 bytes.
bool DecodeReleaseKey(const std::string& base64, ReleaseKey* key);

struct ReleaseList {
    struct File {
        wxString version;
        std::string sha256;   // lower-case hexadecimal
    };
    unsigned long long serial = 0;
    std::map<wxString, File> files;   // by the name the check answer gives

    const File* Find(const wxString& name) const;
};

enum class ReleaseListCheck {
    Valid,
    Missing,       // no answer, or not a list at all
    BadSignature,  // a list whose signature does not hold (or none)
    OtherProgram,  // signed, but for another program
    Replayed,      // signed, but older than one accepted before
};

// Reads and checks a list: its form, the signature with key, the program,
// and a serial no lower than lowestSerial.
ReleaseListCheck ReadReleaseList(const std::string& bytes, const ReleaseKey& key, unsigned long long lowestSerial,
                                 ReleaseList* list);

// What the publisher's signature says of the server's files, as a client
// sees it. Without a key nothing is required and every file passes.
struct ReleaseVouch {
    bool required = false;   // the client has a key
    ReleaseListCheck check = ReleaseListCheck::Missing;
    ReleaseList list;

    // Files may be installed: no key, or a valid list.
    bool Usable() const { return !required || check == ReleaseListCheck::Valid; }
    // The file at path (from skip on) is what the list names for name.
    bool Vouches(const wxString& name, const wxString& path, long long skip) const;
    // Why nothing can be installed, for the user (translated); empty when usable.
    wxString Problem() const;
};

// SHA-256 of a file's bytes from offset skip on, lower-case hexadecimal;
// empty when it cannot be read.
std::string Sha256OfFile(const wxString& path, long long skip = 0);

// The highest serial this program folder has accepted (kept in the
// settings), and recording a newer one.
unsigned long long AcceptedReleaseSerial();
void RecordReleaseSerial(unsigned long long serial);
