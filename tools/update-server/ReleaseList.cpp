/*
 * Reads, writes, signs and verifies the Ed25519-signed release list. The list has a format line, a
 * program line, a serial line, file lines of name, version and SHA-256, and a final signature line
 * over everything before it. ParseReleaseList admits one spelling per line, so SignedPart rebuilt
 * from a parsed list reproduces the bytes read, and VerifyReleaseList relies on that. Base64 and
 * FromBase64 wrap OpenSSL's block codec, and FromBase64 accepts only canonical text.
 * GenerateReleaseKey and SignWithReleaseKey create and use the PEM private key file.
 */
#include "tools/update-server/ReleaseList.h"

#include "tools/update-server/Release.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace updsrv {

namespace {

const char kFormatLine[] = "sleevefind-release-list 1";
// Ed25519 raw public keys are 32 bytes and its signatures 64.
constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

using Key = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

bool AllDigits(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

bool IsVersion(const std::string& s)
{
    // Splits at the first two dots, and a third dot lands in the last part and fails the digit
    // test. At most 9 digits keeps each part within int, and leading zeros are refused: "1.02.3"
    // fails while "1.0.3" passes.
    const size_t a = s.find('.');
    const size_t b = a == std::string::npos ? a : s.find('.', a + 1);
    if (b == std::string::npos)
        return false;
    // One spelling per version, as the check answer writes it: no leading zeros.
    for (const std::string& part : {s.substr(0, a), s.substr(a + 1, b - a - 1), s.substr(b + 1)})
        if (!AllDigits(part) || part.size() > 9 || (part.size() > 1 && part[0] == '0'))
            return false;
    return true;
}

bool IsSha256(const std::string& s)
{
    // Uppercase hex is refused, so each digest has exactly one spelling.
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string PublicKeyOf(EVP_PKEY* key)
{
    unsigned char raw[kPublicKeyBytes];
    size_t len = sizeof(raw);
    // Empty when the key has no raw public form of exactly 32 bytes.
    if (EVP_PKEY_get_raw_public_key(key, raw, &len) != 1 || len != sizeof(raw))
        return std::string();
    return Base64(std::string(reinterpret_cast<char*>(raw), len));
}

} // namespace

std::string ReleaseList::SignedPart() const
{
    // Every line ends in "\n", the exact form the parser reads back line by line.
    std::string out = std::string(kFormatLine) + "\nprogram " + program + "\nserial " + std::to_string(serial) + "\n";
    for (const File& f : files)
        out += "file " + f.name + "|" + f.version + "|" + f.sha256 + "\n";
    return out;
}

std::string WriteReleaseList(const ReleaseList& list, const std::string& signature)
{
    return list.SignedPart() + "signature " + Base64(signature) + "\n";
}

bool ParseReleaseList(const std::string& bytes, ReleaseList* list, std::string* signature, std::string* error)
{
    auto fail = [error](const std::string& why) {
        *error = why;
        return false;
    };
    if (bytes.size() > kReleaseListMaxBytes)
        return fail("the release list is larger than 1 MiB");
    *list = ReleaseList();
    size_t at = 0;
    int number = 0;
    // The next line without its "\n"; the last may lack it.
    auto next = [&](std::string* line) {
        // Nothing after a final "\n" counts as a line, because at has then reached the end.
        if (at >= bytes.size())
            return false;
        const size_t end = bytes.find('\n', at);
        *line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? bytes.size() : end + 1;
        ++number;
        return true;
    };
    auto where = [&]() { return "line " + std::to_string(number) + ": "; };
    std::string line;
    if (!next(&line) || line != kFormatLine)
        return fail("the first line is not \"" + std::string(kFormatLine) + "\"");
    if (!next(&line) || line.compare(0, 8, "program ") != 0 || line.size() == 8)
        return fail(where() + "expected \"program NAME\"");
    list->program = line.substr(8);
    // At most 18 digits always fit unsigned long long, so stoull cannot overflow; "serial 0" is
    // allowed but "serial 07" is not.
    if (!next(&line) || line.compare(0, 7, "serial ") != 0 || !AllDigits(line.substr(7)) || line.size() > 7 + 18 ||
        (line.size() > 8 && line[7] == '0'))
        return fail(where() + "expected \"serial N\" with at most 18 digits");
    list->serial = std::stoull(line.substr(7));
    std::set<std::string> names;
    // The loop stops at the first line that is not a file line, and that line must be the
    // signature. If the input ends first, line still holds the last file line and fails the
    // signature test below.
    while (next(&line) && line.compare(0, 5, "file ") == 0) {
        const std::string rest = line.substr(5);
        const size_t bar1 = rest.find('|');
        const size_t bar2 = bar1 == std::string::npos ? bar1 : rest.find('|', bar1 + 1);
        if (bar2 == std::string::npos)
            return fail(where() + "expected \"file NAME|VERSION|SHA256\"");
        // Splits at the first two bars; a third bar stays in the digest part and fails IsSha256.
        ReleaseList::File f{rest.substr(0, bar1), rest.substr(bar1 + 1, bar2 - bar1 - 1), rest.substr(bar2 + 1)};
        if (!Release::IsPublishableName(f.name))
            return fail(where() + "not a plain file name");
        if (!IsVersion(f.version))
            return fail(where() + "the version is not x.y.z");
        if (!IsSha256(f.sha256))
            return fail(where() + "the digest is not 64 lowercase hexadecimal digits");
        // The clients match program files to local ones without regard to case.
        if (!names.insert(Lower(f.name)).second)
            return fail(where() + f.name + " is listed twice");
        list->files.push_back(f);
    }
    if (line.compare(0, 10, "signature ") != 0)
        return fail(where() + "expected \"file ...\" or \"signature ...\"");
    // The signature must decode canonically to exactly 64 bytes.
    if (!FromBase64(line.substr(10), signature) || signature->size() != kSignatureBytes)
        return fail(where() + "the signature is not base64 of 64 bytes");
    // A newline after the signature is consumed by next, so only real extra bytes fail here.
    if (at < bytes.size())
        return fail("there is more after the signature");
    return true;
}

bool VerifyReleaseList(const std::string& bytes, const std::string& publicKeyBase64, const std::string& program,
                       ReleaseList* list, std::string* error)
{
    std::string signature, raw;
    if (!ParseReleaseList(bytes, list, &signature, error))
        return false;
    if (!FromBase64(publicKeyBase64, &raw) || raw.size() != kPublicKeyBytes) {
        *error = "the public key is not base64 of 32 bytes";
        return false;
    }
    if (list->program != program) {
        *error = "the list is for the program \"" + list->program + "\"";
        return false;
    }
    // A key OpenSSL cannot build leaves key null, which the check below reports as a mismatch.
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.data()),
                                        raw.size()),
            EVP_PKEY_free);
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const std::string signedPart = list->SignedPart();
    // The signed part is rebuilt from what was read; the parser admits only
    // one spelling of each line, so it is the bytes that came.
    if (!key || !ctx || bytes.compare(0, signedPart.size(), signedPart) != 0 ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) != 1) {
        *error = "the signature does not match the list";
        return false;
    }
    return true;
}

std::string Base64(const std::string& bytes)
{
    // EVP_EncodeBlock writes 4 characters for every 3 bytes or fewer, plus a terminating NUL: 32
    // bytes need 44 characters and a 45-byte buffer.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // Resizing to the returned length drops the NUL.
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool FromBase64(const std::string& text, std::string* bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.empty() || text.size() % 4 != 0)
        return false;
    // Counts the trailing "=": a 44-character key ending in one "=" has pad 1.
    const size_t pad = text.size() - text.find_last_not_of('=') - 1;
    // At most two pad characters, and the first character outside the alphabet must be where the
    // padding begins, so an "=" inside the text fails.
    if (pad > 2 || text.find_first_not_of(alphabet) != text.size() - pad)
        return false;
    std::string out(text.size() / 4 * 3, '\0');
    // EVP_DecodeBlock yields 3 bytes per 4 characters, padding included, so the pad is cut
    // afterwards: 44 characters give 33 bytes, less 1, which leaves 32.
    if (EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size())) < 0)
        return false;
    out.resize(out.size() - pad);
    // Only the canonical form: the bits that padding leaves over must be zero.
    if (Base64(out) != text)
        return false;
    *bytes = out;
    return true;
}

bool GenerateReleaseKey(const std::string& path, std::string* publicKeyBase64, std::string* error)
{
    EVP_PKEY* made = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                               EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1) {
        *error = "OpenSSL cannot make an Ed25519 key";
        return false;
    }
    Key key(made, EVP_PKEY_free);
    // O_EXCL refuses an existing path and O_NOFOLLOW a final symlink; mode 0600 also passes
    // SignWithReleaseKey's permission check later.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = path + ": " + (errno == EEXIST ? std::string("exists already; a key is never overwritten")
                                                : std::string(strerror(errno)));
        return false;
    }
    FILE* f = fdopen(fd, "w");
    // A failed fdopen leaves fd open, so it is closed here and the new empty file removed.
    if (f == nullptr) {
        close(fd);
        unlink(path.c_str());
        *error = path + ": " + strerror(errno);
        return false;
    }
    // The key is flushed and synced before closing, so it has reached the disk before success is
    // reported.
    const bool written = PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                         fflush(f) == 0 && fsync(fd) == 0;
    if (fclose(f) != 0 || !written) {
        unlink(path.c_str());
        *error = path + ": the key could not be written";
        return false;
    }
    *publicKeyBase64 = PublicKeyOf(key.get());
    // False when no public key can be taken from the new key.
    return !publicKeyBase64->empty();
}

bool SignWithReleaseKey(const std::string& keyPath, const std::string& data, std::string* signature,
                        std::string* publicKeyBase64, std::string* error)
{
    // fstat runs on the opened descriptor, so the permissions checked belong to the very file that
    // is read.
    const int fd = open(keyPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        *error = keyPath + ": " + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    // Any group or other permission bit, as in mode 0640, refuses the key.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 077) != 0) {
        close(fd);
        *error = keyPath + ": a private key must be a file that only its owner can read (chmod 600)";
        return false;
    }
    FILE* f = fdopen(fd, "r");
    Key key(f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    // Once fdopen has taken fd, fclose closes it too; only when fdopen fails is fd closed
    // directly.
    if (f)
        fclose(f);
    else
        close(fd);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        *error = keyPath + ": not an Ed25519 private key in PEM";
        return false;
    }
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char sig[kSignatureBytes];
    size_t len = sizeof(sig);
    // Ed25519 signs the data in one pass without a separate digest, hence the null digest type;
    // output of any length other than 64 bytes is an error.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
        len != sizeof(sig)) {
        *error = "OpenSSL cannot sign with " + keyPath;
        return false;
    }
    signature->assign(reinterpret_cast<char*>(sig), len);
    *publicKeyBase64 = PublicKeyOf(key.get());
    return true;
}

} // namespace updsrv
