// The shell's rules that need no window: part labels, placement, column
// split, translation offer, start-up clean-up.

#include "searcher/shell/ShellLogic.h"
#include "gui/WindowPlacement.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>

#include <set>
#include <string>

using namespace shell;

namespace {

// "0120..." -> states, one digit per label.
PartStates States(const char* digits)
{
    // The array starts zeroed, then one state is read per label, so the caller must pass at least
    // kPartLabelCount digits. For example, "21000000" gives state 2 to label 0, state 1 to label 1
    // and 0 to the rest.
    PartStates s{};
    for (int i = 0; i < kPartLabelCount; ++i)
        s[i] = static_cast<PartState>(digits[i] - '0');
    return s;
}

// This reverses States, writing one digit per state, so whole state arrays can be compared as
// strings like "12000000" and failures print readably.
std::string Digits(const PartStates& s)
{
    std::string d;
    for (PartState p : s)
        d += static_cast<char>('0' + p);
    return d;
}

} // namespace

// Both the main-row and keypad digits 1 to 8 map to labels 0 to 7, while 0 and 9 give -1. Shift is
// still accepted, but Control or Alt, and any non-digit key, give -1.
TEST(ShellPartLabels, TheDigitsOneToEightChooseALabel)
{
    const struct {
        int key;
        int modifiers;
        int label;
    } cases[] = {
        {'1', wxMOD_NONE, 0},          {'8', wxMOD_NONE, 7},         {'0', wxMOD_NONE, -1},
        {'9', wxMOD_NONE, -1},         {WXK_NUMPAD1, wxMOD_NONE, 0}, {WXK_NUMPAD8, wxMOD_NONE, 7},
        {WXK_NUMPAD9, wxMOD_NONE, -1}, {WXK_NUMPAD0, wxMOD_NONE, -1}, {'3', wxMOD_SHIFT, 2},
        {'3', wxMOD_CONTROL, -1},      {'3', wxMOD_ALT, -1},         {WXK_SPACE, wxMOD_NONE, -1},
        {'a', wxMOD_NONE, -1},
    };
    // The table rows have no names, so the streamed key and modifiers identify a failing row.
    for (const auto& c : cases)
        EXPECT_EQ(PartLabelForKey(c.key, c.modifiers), c.label) << c.key << " with " << c.modifiers;
}

// The cases pin state 0 as not offered, 1 as offered and 2 as selected. SelectedPartBit returns
// the mask bit of the label in state 2, or 0 when none is.
TEST(ShellPartLabels, SelectingAHitOffersItsPartsAndSelectsASinglePart)
{
    struct Case {
        uint32_t parts;
        const char* states;
        uint32_t selected;
    } cases[] = {
        {0, "00000000", 0},
        {1 | 2, "11000000", 0},          // several parts: none selected yet
        {64, "00000020", 64},            // one part: selected at once
        {1, "20000000", 1},
        {128, "00000002", 128},
        {1 | 4 | 128, "10100001", 0},
        {0xFF, "11111111", 0},
        {0x100 | 2, "01000000", 0},      // bits beyond the eight parts show nothing
    };
    for (const Case& c : cases) {
        // Both functions are checked on the same states. For example, mask 64 is bit 6, so label 6
        // becomes "2" and the selected bit comes back as 64.
        PartStates s = PartStatesForHit(c.parts);
        EXPECT_EQ(Digits(s), c.states) << "parts " << c.parts;
        EXPECT_EQ(SelectedPartBit(s), c.selected) << "parts " << c.parts;
    }
}

// A click changes the states only on an offered or selected label. The clicked label turns red and
// an earlier red one turns white, so at most one stays selected.
TEST(ShellPartLabels, ClickSelectsAnOfferedLabelOnly)
{
    struct Case {
        const char* before;
        int clicked;
        const char* after;
        uint32_t selected;
    } cases[] = {
        {"11000000", 1, "12000000", 2},  // white turns red
        {"21000000", 1, "12000000", 2},  // the previous red turns white
        {"21000000", 0, "21000000", 1},  // clicking the red one keeps it
        {"21000000", 5, "21000000", 1},  // grey: nothing happens
        {"00000000", 3, "00000000", 0},
        {"11111112", 3, "11121111", 8},
        {"11000000", 9, "11000000", 0},  // not a label
    };
    for (const Case& c : cases) {
        PartStates after = PartStatesAfterClick(States(c.before), c.clicked);
        EXPECT_EQ(Digits(after), c.after) << c.before << " click " << c.clicked;
        // In the case "11111112" with label 3 clicked, the result is "11121111" and the selected
        // bit is 1 << 3 = 8.
        EXPECT_EQ(SelectedPartBit(after), c.selected) << c.before << " click " << c.clicked;
    }
}

// PartLabelMinSize writes its result through the two pointers, and the expected sizes for both
// argument sets are pinned here.
TEST(ShellLayout, LabelSizeAndColumnSplit)
{
    int w, h;
    PartLabelMinSize(50, 10, 1, 1, &w, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 15);
    PartLabelMinSize(90, 17, 2, 2, &w, &h);
    EXPECT_EQ(w, 95);
    EXPECT_EQ(h, 20);

    // The size column is taken first and capped at a third of the client width. The rest is split
    // about 30 to 70 between site and name, with fractions dropped. For example, 300 with 200
    // needed caps size at 100, and the remaining 200 gives 60 and 140. A negative width gives all
    // zeros.
    const struct {
        int client, sizeNeeded, site, name, size;
    } cases[] = {
        {333, 0, 99, 233, 0},      // 99.9 and 233.1 rounded down
        {433, 100, 99, 233, 100},  // the size column first, then the split of the rest
        {300, 200, 60, 140, 100},  // the size column takes a third at most
        {-5, 80, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int site, name, size;
        ResultColumnWidths(c.client, c.sizeNeeded, &site, &name, &size);
        EXPECT_EQ(site, c.site) << c.client;
        EXPECT_EQ(name, c.name) << c.client;
        EXPECT_EQ(size, c.size) << c.client;
    }
}

// Without savePosition the window is centred whatever else is stored. Maximised takes priority
// over minimised, a size is applied only when both dimensions are above 0, and an x of -1 centres
// only that axis while y is kept.
TEST(ShellPlacement, StoredSettingsDecideWhereTheWindowGoes)
{
    using K = Placement::Kind;
    StoredPlacement notSaved;
    notSaved.maximized = true;
    notSaved.x = 10;
    EXPECT_EQ(PlanPlacement(notSaved).kind, K::Centre);

    StoredPlacement maximised;
    maximised.savePosition = true;
    maximised.maximized = true;
    maximised.minimized = true;
    maximised.sizeX = 1600;
    maximised.sizeY = 1200;
    Placement p = PlanPlacement(maximised);
    EXPECT_EQ(p.kind, K::Maximise);
    EXPECT_FALSE(p.setSize);  // the maximised window's size is not applied

    StoredPlacement minimised;
    minimised.savePosition = true;
    minimised.minimized = true;
    EXPECT_EQ(PlanPlacement(minimised).kind, K::Minimise);

    StoredPlacement half;
    half.savePosition = true;
    half.x = -1;
    half.y = 200;
    half.sizeX = 700;
    half.sizeY = 0;  // no size unless both are above 0
    p = PlanPlacement(half);
    EXPECT_EQ(p.kind, K::Place);
    EXPECT_FALSE(p.setSize);
    EXPECT_TRUE(p.centreX);
    EXPECT_FALSE(p.centreY);
    EXPECT_EQ(p.y, 200);

    StoredPlacement full;
    full.savePosition = true;
    full.x = 30;
    full.y = 40;
    full.sizeX = 640;
    full.sizeY = 480;
    p = PlanPlacement(full);
    EXPECT_TRUE(p.setSize);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    EXPECT_FALSE(p.centreX || p.centreY);
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
}

TEST(ShellTranslationOffer, AsksOnlyForALanguageWithoutCatalogue)
{
    std::set<wxString> installed = {"Dutch", "German"};
    std::vector<wxString> looked;
    // The callback records every name it is asked about, so the order and number of lookups can be
    // checked afterwards.
    auto has = [&](const wxString& name) {
        looked.push_back(name);
        return installed.count(name) > 0;
    };
    // The system name is trimmed and cut before "(". An offer is made only when no catalogue
    // exists, and it then names the short language. Empty or blank names never ask.
    struct Case {
        wxString system;
        bool ask;
        wxString language;
    } cases[] = {
        {"German (Austria)", false, ""},          // catalogue for the name before "("
        {"  Dutch  ", false, ""},
        {"French (Canadian)", true, "French"},    // named without the country
        {"Spanish", true, "Spanish"},
        {"", false, ""},
        {"   ", false, ""},
    };
    for (const Case& c : cases) {
        TranslationOffer offer = DecideTranslationOffer(c.system, has);
        EXPECT_EQ(offer.ask, c.ask) << c.system;
        EXPECT_EQ(offer.language, c.language) << c.system;
    }
    // Both the short and the full name are tried.
    looked.clear();
    // Only the full name has a catalogue here, so the short-name lookup fails and the full name
    // must still be tried, short name first.
    DecideTranslationOffer("Chinese (Traditional)", [&](const wxString& n) {
        looked.push_back(n);
        return n == "Chinese (Traditional)";
    });
    EXPECT_EQ(looked, (std::vector<wxString>{"Chinese", "Chinese (Traditional)"}));

    // The "%" in the name checks that it is inserted as plain text, not read as a format
    // directive.
    EXPECT_EQ(TranslationQuestion("100% Klingon"),
              "'100% Klingon' is not yet translated for this program.\nDo you want to translate it?");
    EXPECT_EQ(TranslationRemark("http://site.example/"),
              "Normally you will be transferred to:\n\nhttp://site.example/\n\n"
              "If not, please log in & choose 'Translations'\n\nIf you need any help, please feel free to contact me!");
}

// The user name is part of the lock name, so different users get separate lock files.
TEST(ShellStartUp, LockNameHoldsTheUser)
{
    EXPECT_EQ(InstanceLockName("anna"), ".veskoware-anna.lock");
    EXPECT_NE(InstanceLockName("anna"), InstanceLockName("bert"));
}

// Only plain files directly in the folder are deleted. Files in subfolders stay, as do names that
// merely contain a listed extension, such as "notes.png.txt" or "Updater.tmp.updating".
TEST(ShellStartUp, LeftOversGoOnlyFromTheProgramFolderItself)
{
    TempDir dir;
    const wxString sep(wxFILE_SEP_PATH);
    for (const char* sub : {"images", "languages", "languages/nl", "Plugins", "old.png"})
        ASSERT_TRUE(wxMkdir(dir.File(sub)));
    const char* removed[] = {"Updater.tmp", "strays.mo", "flag.png", "Old.so"};
    const char* kept[] = {"Updater",          "SleeveFind",       "SleeveFind.ini",     "images/nl.png",
                          "languages/nl/SleeveFind.mo", "Plugins/Platterbox.so", "notes.png.txt", "Updater.tmp.updating"};
    for (const char* f : removed)
        WriteTextFile(dir.File(f), "x");
    for (const char* f : kept)
        WriteTextFile(dir.File(f), "x");

    RemoveLeftOvers(dir.Path());

    for (const char* f : removed)
        EXPECT_FALSE(wxFileExists(dir.File(f))) << f;
    for (const char* f : kept)
        EXPECT_TRUE(wxFileExists(dir.File(f))) << f;
    // "old.png" is a directory created above, and it must survive even though its name ends like a
    // removed file.
    EXPECT_TRUE(wxDirExists(dir.File("old.png"))) << "a folder is not a file";
}
