/*
 * Computes MD5 digests of a file from an offset, or of text as UTF-8, through OpenSSL's EVP
 * interface, returning lowercase hex. The deleters free the context and close the file on every
 * return.
 */
#include "platform/Md5.h"

#include "platform/Hex.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct FileClose {
    void operator()(FILE* f) const { fclose(f); }
};

} // namespace

wxString Md5OfFile(const wxString& path, long long skip)
{
    if (path.empty() || skip < 0)
        return wxString();
    // The digest is fed in 2048-byte chunks; a larger stdio buffer keeps the
    // number of system calls down on big files. It outlives the stream.
    std::vector<char> streamBuffer(1 << 16);
    std::unique_ptr<FILE, FileClose> file(fopen(path.fn_str(), "rb"));
    if (!file)
        return wxString();
    setvbuf(file.get(), streamBuffer.data(), _IOFBF, streamBuffer.size());
    // A skip past the end still seeks; nothing is then read and the digest is that of no bytes.
    if (skip > 0 && fseeko(file.get(), static_cast<off_t>(skip), SEEK_SET) != 0)
        return wxString();

    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        return wxString();
    unsigned char chunk[2048];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), file.get())) > 0)
        EVP_DigestUpdate(ctx.get(), chunk, got);
    // The read loop stops on both end of file and error; only ferror tells them apart.
    if (ferror(file.get()))
        return wxString();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return wxString();
    // MD5 gives 16 bytes, so 32 hex digits.
    return wxString::FromAscii(HexOf(digest, length).c_str());
}

wxString Md5OfText(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(utf8.data(), utf8.length(), digest, &length, EVP_md5(), nullptr) != 1)
        return wxString();
    return wxString::FromAscii(HexOf(digest, length).c_str());
}
