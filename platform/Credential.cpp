/*
 * Protects a stored login password with AES-256-GCM under a random per-user key, kept as hex text
 * in a file that only its owner may read, and turns the stored text back into clear text.
 * Protecting loads the key, making or replacing it when it is missing, damaged or exposed, then
 * stores nonce, ciphertext and tag as prefixed base64. Unprotecting reverses this but never writes
 * a key, so text from another key, or with no key file, gives an empty result. Keys and clear text
 * are wiped with OPENSSL_cleanse once used.
 */
#include "platform/Credential.h"
#include "platform/AtomicFile.h"
#include "platform/Hex.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// UnprotectCredential strips this prefix by its length before decoding the base64 that follows it.
const char kPrefix[] = "prot1:";
// The packed layout is nonce, then ciphertext, then tag; GCM ciphertext is as long as the text, so
// a 5-byte password packs into 12 + 5 + 16 = 33 bytes.
const size_t kKeyLen = 32, kNonceLen = 12, kTagLen = 16;
// Binds a protected value to its use, so it can't be swapped for another field.
const unsigned char kAad[] = "SleeveFind login credential";

// Decodes pairs of digits in either case, e.g. "aB" gives 0xab; an odd length or any non-hex
// character fails, and out may then hold the bytes decoded so far.
bool FromHex(const std::string& s, std::vector<unsigned char>& out)
{
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (s.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = val(s[i]), lo = val(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    return true;
}

// Missing is only ENOENT on open; Exposed is a key file with group or other bits, or one that
// cannot be stat'ed; Invalid is content that is not exactly 64 hex digits; Error is any other open
// or read failure.
enum class KeyRead { Ok, Missing, Invalid, Exposed, Error };

KeyRead ReadKey(const std::string& path, std::vector<unsigned char>& key)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyRead::Missing : KeyRead::Error;
    // Like an ssh key: one that others may have read protects nothing.
    struct stat st;
    // Mode 0640 leaves 040 after the mask and is refused; only modes like 0600 or 0400 pass.
    if (fstat(fd, &st) != 0 || (st.st_mode & 077) != 0) {
        close(fd);
        return KeyRead::Exposed;
    }
    char buf[256];
    // A single read: a valid key file is 64 digits and a newline, far below the buffer size.
    ssize_t n = read(fd, buf, sizeof(buf));
    close(fd);
    if (n < 0)
        return KeyRead::Error;
    std::string text(buf, static_cast<size_t>(n));
    // Trailing LF and CR are dropped, so the newline WriteNewKey appends, or a CRLF ending, still
    // decodes.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (!FromHex(text, key) || key.size() != kKeyLen)
        return KeyRead::Invalid;
    return KeyRead::Ok;
}

// Writes a new random key beside path and moves it into place. With
// replace false an existing key wins (another process made it first).
bool WriteNewKey(const std::string& path, bool replace)
{
    // The folder is everything before the last '/' of the key path.
    std::string dir = path.substr(0, path.rfind('/'));
    // Create the folder chain with owner-only rights for the part we make.
    for (size_t pos = 1; pos != std::string::npos;) {
        // Each pass extends the prefix to the next '/', e.g. "/home", "/home/u",
        // "/home/u/.config"; the last find gives npos, so substr takes the whole folder and the
        // loop ends. Folders that exist already keep their rights.
        pos = dir.find('/', pos + 1);
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    unsigned char key[kKeyLen];
    if (RAND_bytes(key, sizeof key) != 1)
        return false;
    // 32 random bytes become 64 hex digits plus a newline, the form ReadKey expects.
    std::string text = HexOf(key, sizeof key) + "\n";
    OPENSSL_cleanse(key, sizeof key);
    AtomicFileOptions options;
    options.mode = 0600;
    options.replace = replace;
    AtomicFile file(wxString::FromUTF8(path.c_str()), options);
    const bool ok = file.Create() && file.Write(text.data(), text.size()) && file.Commit();
    OPENSSL_cleanse(&text[0], text.size());
    // When another process committed its key first, that is success too, because LoadKey rereads
    // whatever key is on disk.
    return ok || file.AlreadyExists();
}

// Says once per process why the stored password is not read.
void TellExposedOnce()
{
    // exchange makes the first caller, on any thread, the only one to log.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        wxLogWarning(_("The key file \"%s\" can be read by other users, so it is not used. Please enter your "
                       "password again."),
                     CredentialKeyFile());
}

// With create false nothing is written, so reading a value never changes the key file.
bool LoadKey(bool create, std::vector<unsigned char>& key)
{
    std::string path = CredentialKeyFile().utf8_string();
    KeyRead r = ReadKey(path, key);
    if (r == KeyRead::Ok)
        return true;
    if (r == KeyRead::Exposed && !create)
        TellExposedOnce();
    // An Error result is not repaired, since the file may hold a good key that just could not be
    // read.
    if (!create || r == KeyRead::Error)
        return false;
    // A damaged or exposed key can open nothing any more; a fresh one at
    // least protects what is stored from now on.
    if (!WriteNewKey(path, r != KeyRead::Missing))
        return false;
    // Rereads rather than trusting the written bytes, so the key used is the one on disk, also
    // when another process won the race.
    return ReadKey(path, key) == KeyRead::Ok;
}

std::string Base64(const std::vector<unsigned char>& in)
{
    // Four characters per three bytes rounded up, plus the NUL EVP_EncodeBlock writes; 33 bytes
    // give 44 + 1, and the resize drops the NUL.
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), in.data(), static_cast<int>(in.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

bool Unbase64(const std::string& in, std::vector<unsigned char>& out)
{
    // Only padded base64 is accepted; an empty or unpadded length is rejected before decoding.
    if (in.empty() || in.size() % 4)
        return false;
    out.assign(in.size() / 4 * 3, 0);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0)
        return false;
    size_t len = static_cast<size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes.
    if (in[in.size() - 1] == '=') --len;
    // For 34 bytes the text is 48 characters ending "=="; decoding reports 36, and both checks
    // bring it to 34.
    if (in[in.size() - 2] == '=') --len;
    out.resize(len);
    return true;
}

// EVP_CIPHER_CTX_new may return null, so callers test ctx before use; the destructor frees it on
// every path.
struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

// XDG_CONFIG_HOME is used only when set, non-empty and absolute; otherwise ~/.config.
wxString CredentialKeyFile()
{
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty() || !wxIsAbsolutePath(base))
        base = wxGetHomeDir() + "/.config";
    return base + "/sleevefind/credential.key";
}

bool IsProtectedCredential(const wxString& stored)
{
    return stored.StartsWith(kPrefix);
}

wxString ProtectCredential(const wxString& plain)
{
    // An empty password stays empty and creates no key file.
    if (plain.empty())
        return wxString();
    std::vector<unsigned char> key;
    if (!LoadKey(true, key)) {
        wxLogError(_("Could not create the key file \"%s\" that protects the stored password."),
                   CredentialKeyFile());
        return wxString();
    }
    std::string text = plain.utf8_string();
    std::vector<unsigned char> out(kNonceLen + text.size() + kTagLen);
    CipherCtx c;
    int len = 0;
    // The random nonce fills the first 12 bytes and is the IV; the AAD goes in with a null output
    // and without its terminating NUL; the tag is written right after the ciphertext.
    bool ok = c.ctx && RAND_bytes(out.data(), kNonceLen) == 1
              && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), out.data()) == 1
              && EVP_EncryptUpdate(c.ctx, nullptr, &len, kAad, sizeof kAad - 1) == 1
              && EVP_EncryptUpdate(c.ctx, out.data() + kNonceLen, &len,
                                   reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size())) == 1
              && EVP_EncryptFinal_ex(c.ctx, out.data() + kNonceLen + len, &len) == 1
              && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagLen,
                                     out.data() + kNonceLen + text.size()) == 1;
    OPENSSL_cleanse(&text[0], text.size());
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok) {
        wxLogError(_("Could not protect the password."));
        return wxString();
    }
    return wxString(kPrefix) + wxString::FromAscii(Base64(out).c_str());
}

wxString UnprotectCredential(const wxString& stored)
{
    if (!IsProtectedCredential(stored))
        return stored;
    std::vector<unsigned char> data;
    // Text too short to hold a nonce and a tag is rejected before any key is loaded.
    if (!Unbase64(stored.Mid(strlen(kPrefix)).ToStdString(), data) || data.size() < kNonceLen + kTagLen)
        return wxString();
    std::vector<unsigned char> key;
    if (!LoadKey(false, key))
        return wxString();
    size_t clen = data.size() - kNonceLen - kTagLen;
    // One extra byte keeps the buffer non-empty when the ciphertext is empty.
    std::vector<unsigned char> plain(clen + 1);
    CipherCtx c;
    int len = 0, fin = 0;
    // DecryptFinal fails when the tag does not match, as with another key, altered text or other
    // AAD, and then nothing is returned.
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), data.data()) == 1
              && EVP_DecryptUpdate(c.ctx, nullptr, &len, kAad, sizeof kAad - 1) == 1
              && EVP_DecryptUpdate(c.ctx, plain.data(), &len, data.data() + kNonceLen, static_cast<int>(clen)) == 1
              && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagLen,
                                     data.data() + kNonceLen + clen) == 1
              && EVP_DecryptFinal_ex(c.ctx, plain.data() + len, &fin) == 1; // tag check
    OPENSSL_cleanse(key.data(), key.size());
    wxString result;
    if (ok)
        result = wxString::FromUTF8(reinterpret_cast<const char*>(plain.data()), static_cast<size_t>(len + fin));
    // The clear bytes are wiped whether or not decryption succeeded.
    OPENSSL_cleanse(plain.data(), plain.size());
    return result;
}
