#include "tests/support/ReleaseSigning.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace {

std::string Base64(const unsigned char* data, std::size_t size)
{
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

} // namespace

TestReleaseKey::TestReleaseKey()
{
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1)
        throw std::runtime_error("no Ed25519 key");
    EVP_PKEY_CTX_free(ctx);
    m_key = key;
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &length) != 1 || length != sizeof raw)
        throw std::runtime_error("no raw public key");
    m_public = Base64(raw, length);
}

TestReleaseKey::~TestReleaseKey()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
}

std::string TestReleaseKey::Sign(const std::string& body) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(m_key)) == 1 &&
                    EVP_DigestSign(ctx, signature, &length, reinterpret_cast<const unsigned char*>(body.data()),
                                   body.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("signing failed");
    return body + "signature " + Base64(signature, length) + "\n";
}

std::string TestReleaseKey::List(unsigned long long serial, const std::vector<File>& files,
                                 const std::string& program) const
{
    std::string body = "sleevefind-release-list 1\nprogram " + program + "\nserial " + std::to_string(serial) + "\n";
    for (const File& f : files)
        body += "file " + f.name + "|" + f.version + "|" + Sha256Hex(f.bytes) + "\n";
    return Sign(body);
}

std::unique_ptr<ScopedEnv> TestReleaseKey::SetKeyForClients() const
{
    return std::make_unique<ScopedEnv>("SLEEVEFIND_UPDATE_PUBLIC_KEY", wxString(m_public));
}

std::string Sha256Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}
