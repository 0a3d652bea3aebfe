#pragma once
// A release key made at test time and release lists signed with it, in the
// form docs/update-signing.md gives, written here independently of the
// release tool so that each checks the other. SetKeyForClients points the
// programs of a build without a key at this one.

#include "tests/support/TempDir.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class TestReleaseKey
{
public:
    TestReleaseKey();
    ~TestReleaseKey();
    TestReleaseKey(const TestReleaseKey&) = delete;
    TestReleaseKey& operator=(const TestReleaseKey&) = delete;

    // The public key as a build or the environment carries it (base64).
    const std::string& PublicKey() const { return m_public; }
    // body + "signature <base64>\n".
    std::string Sign(const std::string& body) const;

    struct File {
        std::string name, version, bytes;
    };
    // A whole signed list.
    std::string List(unsigned long long serial, const std::vector<File>& files,
                     const std::string& program = "sleevefind") const;

    // SLEEVEFIND_UPDATE_PUBLIC_KEY set to this key while the object lives.
    std::unique_ptr<ScopedEnv> SetKeyForClients() const;

private:
    void* m_key = nullptr;   // EVP_PKEY
    std::string m_public;
};

// SHA-256 of bytes, lower-case hexadecimal.
std::string Sha256Hex(const std::string& bytes);
