#pragma once
// The signed release list (docs/update-signing.md): the names, versions and
// SHA-256 digests of a release, with an Ed25519 signature over them, and the
// keys that sign it. Writing, reading and checking; no state, any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace updsrv {

struct ReleaseList {
    struct File {
        std::string name, version, sha256;
    };
    std::string program;
    uint64_t serial = 0;
    std::vector<File> files;

    // Every line the signature covers, each ended by "\n".
    std::string SignedPart() const;
};

constexpr size_t kReleaseListMaxBytes = 1 << 20;
constexpr uint64_t kReleaseListMaxSerial = 999999999999999999ull; // 18 digits

// Reads a list's lines in their order and form. *signature gets the 64 raw
// bytes of its signature, which this does not check.
bool ParseReleaseList(const std::string& bytes, ReleaseList* list, std::string* signature, std::string* error);

// Parses the list and checks its signature with a public key (base64 of the
// 32 raw bytes) and that it is for program.
bool VerifyReleaseList(const std::string& bytes, const std::string& publicKeyBase64, const std::string& program,
                       ReleaseList* list, std::string* error);

// The list as published: its signed part and the signature line.
std::string WriteReleaseList(const ReleaseList& list, const std::string& signature);

std::string Base64(const std::string& bytes);
// Standard base64 with padding, nothing else; false on anything malformed.
bool FromBase64(const std::string& text, std::string* bytes);

// A new Ed25519 key pair: the private key as PKCS#8 PEM in a new file of mode
// 0600 (never over an existing one), the public key returned in base64.
bool GenerateReleaseKey(const std::string& path, std::string* publicKeyBase64, std::string* error);

// Signs data with the private key in a PEM file, which must be an Ed25519 key
// readable by its owner only. *publicKeyBase64 gets the matching public key.
bool SignWithReleaseKey(const std::string& keyPath, const std::string& data, std::string* signature,
                        std::string* publicKeyBase64, std::string* error);

} // namespace updsrv
