#pragma once
// The decisions of the searcher's shell that need no window: the part
// labels' selection model, where the main window goes, the list's column
// split, the one-time translation offer and the start-up clean-up. The
// windows call these, so each rule is tested without a display.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <functional>

namespace shell {

// The eight part labels, label i for the part bit 1 << i.
constexpr int kPartLabelCount = 8;

// A label's look: not offered by the selected hit, offered, selected.
enum PartState { kPartNotOffered = 0, kPartOffered = 1, kPartSelected = 2 };
using PartStates = std::array<PartState, kPartLabelCount>;

// The labels after a row is selected whose hit has parts: a hit with a
// single part has it selected at once, one with several has none selected.
PartStates PartStatesForHit(uint32_t parts);

// The labels after a click on label clicked: a label that is not offered
// ignores the click; otherwise it becomes the one selected label.
PartStates PartStatesAfterClick(const PartStates& states, int clicked);

// The bit of the first selected label; 0 when none is.
uint32_t SelectedPartBit(const PartStates& states);

// The label a key chooses: the digits 1 to 8, on the main keys or the keypad,
// without Ctrl, Alt or Meta, choose labels 0 to 7; -1 for any other key.
int PartLabelForKey(int keyCode, int modifiers);

// Every label's minimum size: the widest and tallest label text plus the
// system's border, at least 80 x 15 pixels.
void PartLabelMinSize(int widestText, int tallestText, int borderX, int borderY, int* width, int* height);

// The category the main window starts with, as an index into names (the
// translated names offered, in bit order): the stored one when it is
// offered, else the first; -1 when none is offered.
int StartCategory(const wxArrayString& names, const wxString& stored);

// The result list's columns: "Size" as wide as its texts need (never more
// than a third of the list), then "Site" 30 and "Name" 70 percent of the rest,
// each rounded down.
void ResultColumnWidths(int clientWidth, int sizeNeeded, int* siteWidth, int* nameWidth, int* sizeWidth);

// The one-time offer to translate the program into the system's language.
struct TranslationOffer {
    bool ask = false;        // show the question
    wxString language;       // the language as the question names it
};
// systemName: the toolkit's English name of the system language;
// hasLanguage(name) tells whether a catalogue exists for that English name.
TranslationOffer DecideTranslationOffer(const wxString& systemName,
                                        const std::function<bool(const wxString&)>& hasLanguage);
// The question and the remark of the offer; shown as they stand.
wxString TranslationQuestion(const wxString& language);
wxString TranslationRemark(const wxString& siteAddress);

// The per-user single-instance lock's name.
wxString InstanceLockName(const wxString& userId);
// The name of the pipe beside that lock on which a second start asks the
// running instance to come to the front.
wxString InstanceSignalName(const wxString& userId);
// The folder that holds that lock: the home folder, as ever; where there is
// none this user may write to (a service account, a fresh container), the
// runtime folder when it is the user's alone, else OwnTempFolder, made if
// needed. Empty when none of them fits.
wxString InstanceLockFolder(const wxString& home, const wxString& runtimeFolder, const wxString& tempFolder);
// A folder for this user alone in the temporary folder.
wxString OwnTempFolder(const wxString& tempFolder);
// Said when the lock cannot be had; the program runs all the same.
wxString NoLockFolderMessage(const wxString& home, const wxString& ownTempFolder);
wxString UnusableLockMessage(const wxString& lockFile);

// What the start-up removes from the program folder (ending with the
// separator), in this order; only files directly in that folder.
wxArrayString LeftOverPatterns(const wxString& programFolder);
void RemoveLeftOvers(const wxString& programFolder);

} // namespace shell
