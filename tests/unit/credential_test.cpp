/*
 * Tests turning a credential into a tagged text with a nonce, under a key kept in a file below
 * XDG_CONFIG_HOME, and turning it back. The fixture points that variable at a fresh folder, so
 * every test starts without a key and ProtectCredential makes one. Damaged texts, another key or a
 * key file others may read all give an empty result rather than wrong bytes.
 */
#include "platform/Credential.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <sys/stat.h>

namespace {

class CredentialTest : public testing::Test
{
protected:
    TempDir m_config;
    // Members are built in declaration order, so the folder exists before the variable names it.
    ScopedEnv m_xdg{"XDG_CONFIG_HOME", m_config.Path()};
};

TEST_F(CredentialTest, RoundTripWithAPrivateKeyFile)
{
    const wxString digest = "0123456789abcdef0123456789abcdef";
    wxString stored = ProtectCredential(digest);
    ASSERT_TRUE(IsProtectedCredential(stored)) << stored;
    EXPECT_FALSE(stored.Contains(digest));
    EXPECT_EQ(UnprotectCredential(stored), digest);
    // A fresh nonce each time: equal passwords don't give equal texts.
    EXPECT_NE(ProtectCredential(digest), stored);

    EXPECT_TRUE(CredentialKeyFile().StartsWith(m_config.Path()));
    struct stat st;
    ASSERT_EQ(stat(CredentialKeyFile().utf8_str(), &st), 0);
    // The key file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CredentialTest, UnreadableValuesGiveEmptyNeverGarbage)
{
    wxString stored = ProtectCredential("secret digest");
    ASSERT_FALSE(stored.empty());
    wxString flipped = stored;
    // Changes the character three from the end, which lies before the at most two '=' a base64
    // text ends with, and always to a different letter.
    wxUniChar last = flipped[flipped.length() - 3];
    flipped[flipped.length() - 3] = last == 'A' ? 'B' : 'A';
    const wxString bad[] = {
        flipped,            // tag no longer matches
        "prot1:",           // nothing after the tag
        "prot1:%%%%",       // not base64
        "prot1:AAAA",       // too short for nonce and tag
        stored.Left(20),    // truncated
    };
    for (const wxString& b : bad)
        EXPECT_EQ(UnprotectCredential(b), "") << b;

    // The same value under another key.
    WriteTextFile(CredentialKeyFile(), wxString('7', 64) + "\n");
    EXPECT_EQ(UnprotectCredential(stored), "");
}

TEST_F(CredentialTest, PlainValuesPassThrough)
{
    // Text without the protected prefix comes back unchanged.
    EXPECT_EQ(UnprotectCredential("5f933566e6a228758725650790720349"), "5f933566e6a228758725650790720349");
    EXPECT_EQ(UnprotectCredential(""), "");
    EXPECT_EQ(ProtectCredential(""), "");
}

TEST_F(CredentialTest, DamagedKeyFileIsReplacedOnNextProtect)
{
    // Makes the key file's folder so a damaged key can be put there before anything is protected.
    // The protect then replaces it with a 64-character key.
    ASSERT_TRUE(wxMkdir(m_config.Path() + "sleevefind"));
    WriteTextFile(CredentialKeyFile(), "not a key");
    ASSERT_TRUE(wxFileExists(CredentialKeyFile()));
    wxString stored = ProtectCredential("abc");
    ASSERT_TRUE(IsProtectedCredential(stored));
    EXPECT_EQ(UnprotectCredential(stored), "abc");
    EXPECT_EQ(ReadTextFile(CredentialKeyFile()).Trim().length(), 64u);
}

TEST_F(CredentialTest, KeyFileOthersMayReadIsNotUsed)
{
    const wxString stored = ProtectCredential("abc");
    ASSERT_TRUE(IsProtectedCredential(stored));
    const wxString key = CredentialKeyFile();
    // Both group-readable and other-readable keys are refused. Only the first round expects the
    // warning, since it is given once per run; the second mode and each repeated call log nothing.
    for (mode_t mode : {0640, 0604}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(key.utf8_str(), mode), 0);
        LogCapture log;
        EXPECT_EQ(UnprotectCredential(stored), "");
        EXPECT_EQ(UnprotectCredential(stored), "");
        // Said once for the whole run, and why.
        if (mode == 0640) {
            ASSERT_EQ(log.Entries().size(), 1u) << log.AllText();
            EXPECT_EQ(log.Entries()[0].level, wxLOG_Warning);
            EXPECT_TRUE(log.AllText().Contains(key)) << log.AllText();
        } else {
            EXPECT_TRUE(log.Entries().empty()) << log.AllText();
        }
    }
    // Protecting again makes a new private key; what the old one guarded stays closed.
    const wxString again = ProtectCredential("abc");
    ASSERT_TRUE(IsProtectedCredential(again));
    EXPECT_EQ(UnprotectCredential(again), "abc");
    EXPECT_EQ(UnprotectCredential(stored), "");
    struct stat st;
    ASSERT_EQ(stat(key.utf8_str(), &st), 0);
    // The new key is owner-only again.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
