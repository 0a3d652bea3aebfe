/*
 * Checks how downloaded cover pictures are named and placed. CoverFileName joins a title and a
 * part word, replacing characters a file name can't hold. PictureExtension reads the saved bytes,
 * and SavedCoverPath swaps the wanted extension for the one those bytes show. NumberedCoverPath
 * puts a counter before the extension, and PlaceCoverKeepingOthers uses such names to move an
 * AtomicFile to a name no file has yet. Each test writes into its own TempDir.
 */
#include "plugin_host/CoverFileName.h"
#include "platform/AtomicFile.h"
#include "plugin_host/plugin_api.h"

#include "tests/support/TempDir.h"
#include "tests/support/WxPrint.h"

#include <gtest/gtest.h>
#include <wx/dir.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Writes in binary mode, so zero bytes and line ends arrive unchanged. ASSERT_NE only returns from
// this helper, so the calling test goes on after a failed open.
void WriteBytes(const wxString& path, const std::string& bytes)
{
    FILE* out = fopen(path.fn_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

TEST(CoverFileName, NameThenPartWordAndNothingThatLeavesTheFolder)
{
    struct Case {
        const char* name;
        uint32_t part;
        const char* file;
    } cases[] = {
        {"Best of 2004", SF_PART_FRONT, "Best_of_2004-front.jpg"},
        {"Best of 2004", SF_PART_BACK, "Best_of_2004-back.jpg"},
        {"Halo", SF_PART_CD1, "Halo-cd.jpg"},
        {"Halo", SF_PART_CD2, "Halo-cd2.jpg"},
        {"Halo", SF_PART_CD4, "Halo-cd4.jpg"},
        {"Halo", SF_PART_INSIDE, "Halo-inside.jpg"},
        {"Halo", SF_PART_INLAY, "Halo-inlay.jpg"},
        {"AC/DC: Live", SF_PART_CD1, "AC_DC__Live-cd.jpg"},
        {"..\\..\\up", SF_PART_FRONT, ".._.._up-front.jpg"},
        {"a*b?c\"d<e>f|g", SF_PART_FRONT, "a_b_c_d_e_f_g-front.jpg"},
        {"tab\there\nnew\x7f", SF_PART_FRONT, "tab_here_new_-front.jpg"},
    };
    // Each disallowed or control character becomes one underscore, and so does each space: 'AC/DC:
    // Live' turns its slash, colon and space into three, giving AC_DC__Live. CD1 gives plain '-cd'
    // while other discs add their number, and dots stay, so '..' survives only inside a name with
    // no separator left.
    for (const Case& c : cases)
        EXPECT_EQ(CoverFileName(wxString::FromUTF8(c.name), c.part), c.file) << c.name;
    // Letters of other scripts stay.
    EXPECT_EQ(CoverFileName(wxString::FromUTF8("Caf\xC3\xA9 del Mar"), SF_PART_FRONT),
              wxString::FromUTF8("Caf\xC3\xA9_del_Mar-front.jpg"));
}

// The saved name ends in what the file holds, whatever the site called it.
TEST(CoverFileName, ExtensionOfWhatWasSaved)
{
    TempDir dir;
    const struct {
        const char* what;
        std::string bytes;
        const char* extension;
    } cases[] = {
        {"JPEG", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), ".jpg"},
        {"PNG", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), ".png"},
        {"GIF 89a", "GIF89a\x10\0\x10\0", ".gif"},
        {"GIF 87a", "GIF87a\x10\0\x10\0", ".gif"},
        {"WebP", std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), ".webp"},
        {"a RIFF that is no WebP", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), ".jpg"},
        {"a PNG cut short", "\x89PNG", ".jpg"},
        {"unknown bytes", "<html>", ".jpg"},
        {"empty", "", ".jpg"},
    };
    for (const auto& c : cases) {
        // One file is reused for every case, and 'wb' truncates it, so no bytes of an earlier,
        // longer case remain.
        const wxString file = dir.File("download.tmp");
        WriteBytes(file, c.bytes);
        EXPECT_EQ(PictureExtension(file), c.extension) << c.what;
        // Bytes matching no known kind, a PNG too short to check and an empty file all fall back
        // to '.jpg'.
        EXPECT_EQ(SavedCoverPath("/covers/Quiet_Mountains-front.jpg", file),
                  wxString("/covers/Quiet_Mountains-front") + c.extension)
            << c.what;
    }
    // A file that can't be opened also gives '.jpg'.
    EXPECT_EQ(PictureExtension(dir.File("missing")), ".jpg");
}

TEST(CoverFileName, NumberedNameKeepsTheExtension)
{
    const struct {
        const char* path;
        int n;
        const char* numbered;
    } cases[] = {
        {"/covers/Quiet_Mountains-front.jpg", 2, "/covers/Quiet_Mountains-front-2.jpg"},
        {"/covers/Halo-cd.webp", 12, "/covers/Halo-cd-12.webp"},
        {"/covers.d/Halo", 3, "/covers.d/Halo-3"},
        {"/covers/.hidden", 2, "/covers/.hidden-2"},
    };
    // Only a dot in the file name itself starts an extension, so '/covers.d/Halo' and '.hidden'
    // get the number at the end.
    for (const auto& c : cases)
        EXPECT_EQ(NumberedCoverPath(c.path, c.n), c.numbered) << c.path;
}

// A cover put in place beside others never replaces one, also when several
// are saved under one name at once.
TEST(CoverFileName, PlacingKeepsEveryFileOfThatName)
{
    TempDir dir;
    const wxString name = dir.File("Halo-front.jpg");
    // Creates a temporary AtomicFile aimed at Halo-front.jpg, then lets PlaceCoverKeepingOthers
    // choose its final name, which Target() reports.
    auto place = [&](const std::string& content) {
        AtomicFile file(name);
        EXPECT_TRUE(file.Create());
        EXPECT_TRUE(file.Write(content.data(), content.size()));
        EXPECT_TRUE(PlaceCoverKeepingOthers(file));
        return file.Target();
    };
    EXPECT_EQ(place("first"), name);
    WriteBytes(dir.File("Halo-front-3.jpg"), "put there by hand");
    EXPECT_EQ(place("second"), dir.File("Halo-front-2.jpg"));
    // The name is chosen by what exists, not by counting saves: the hand-made -3 is skipped, so
    // the third save lands on -4.
    EXPECT_EQ(place("third"), dir.File("Halo-front-4.jpg"));
    EXPECT_EQ(ReadTextFile(name), "first");
    EXPECT_EQ(ReadTextFile(dir.File("Halo-front-3.jpg")), "put there by hand");

    std::vector<std::thread> savers;
    for (int i = 0; i < 8; ++i)
        savers.emplace_back([&] { place("at once"); });
    for (std::thread& t : savers)
        t.join();
    wxArrayString files;
    wxDir::GetAllFiles(dir.Path(), &files, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    // Halo-front, -2, -3 and -4 plus eight concurrent saves make 12. Two threads taking one name
    // would give fewer, and a temporary left behind would give more.
    EXPECT_EQ(files.size(), 12u) << "each cover under a name of its own, no temporary left";
}

} // namespace
