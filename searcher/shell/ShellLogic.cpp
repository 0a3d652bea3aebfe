#include "searcher/shell/ShellLogic.h"

#include "platform/Names.h"
#include "platform/ProgramFolder.h"
#include "plugin_host/Categories.h"

#include <wx/defs.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

PartStates PartStatesForHit(uint32_t parts)
{
    PartStates states;
    for (int i = 0; i < kPartLabelCount; ++i) {
        uint32_t bit = 1u << i;
        states[i] = bit == parts ? kPartSelected : (parts & bit) ? kPartOffered : kPartNotOffered;
    }
    return states;
}

PartStates PartStatesAfterClick(const PartStates& states, int clicked)
{
    PartStates after = states;
    if (clicked < 0 || clicked >= kPartLabelCount || states[clicked] == kPartNotOffered)
        return after;
    for (PartState& s : after)
        if (s == kPartSelected)
            s = kPartOffered;
    after[clicked] = kPartSelected;
    return after;
}

uint32_t SelectedPartBit(const PartStates& states)
{
    for (int i = 0; i < kPartLabelCount; ++i)
        if (states[i] == kPartSelected)
            return 1u << i;
    return 0;
}

int PartLabelForKey(int keyCode, int modifiers)
{
    if (modifiers & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_META))
        return -1;
    if (keyCode >= '1' && keyCode < '1' + kPartLabelCount)
        return keyCode - '1';
    if (keyCode >= WXK_NUMPAD1 && keyCode < WXK_NUMPAD1 + kPartLabelCount)
        return keyCode - WXK_NUMPAD1;
    return -1;
}

void PartLabelMinSize(int widestText, int tallestText, int borderX, int borderY, int* width, int* height)
{
    *width = std::max(80, widestText + borderX + 3);
    *height = std::max(15, tallestText + borderY + 1);
}

int StartCategory(const wxArrayString& names, const wxString& stored)
{
    if (names.empty())
        return -1;
    const uint32_t category = CategoryFromStoredName(stored);
    for (size_t i = 0; category != 0 && i < names.size(); ++i)
        if (CategoryFromName(names[i]) == category)
            return static_cast<int>(i);
    return 0;
}

void ResultColumnWidths(int clientWidth, int sizeNeeded, int* siteWidth, int* nameWidth, int* sizeWidth)
{
    if (clientWidth < 0)
        clientWidth = 0;
    *sizeWidth = std::min(std::max(sizeNeeded, 0), clientWidth / 3);
    const int rest = clientWidth - *sizeWidth;
    *siteWidth = rest * 30 / 100;
    *nameWidth = rest * 70 / 100;
}

TranslationOffer DecideTranslationOffer(const wxString& systemName,
                                        const std::function<bool(const wxString&)>& hasLanguage)
{
    TranslationOffer offer;
    wxString name = systemName;
    name.Trim(true).Trim(false);
    if (name.empty())
        return offer;
    wxString shortName = name;
    int paren = name.Find('(');
    if (paren != wxNOT_FOUND) {
        shortName = name.Left(paren);
        shortName.Trim(true).Trim(false);
    }
    if (hasLanguage(shortName) || hasLanguage(name))
        return offer;
    offer.ask = true;
    offer.language = shortName;
    return offer;
}

wxString TranslationQuestion(const wxString& language)
{
    // Built by concatenation: the language name is not a format.
    return "'" + language + "' is not yet translated for this program.\nDo you want to translate it?";
}

wxString TranslationRemark(const wxString& siteAddress)
{
    return "Normally you will be transferred to:\n\n" + siteAddress +
           "\n\nIf not, please log in & choose 'Translations'\n\nIf you need any help, please feel free to contact me!";
}

wxString InstanceLockName(const wxString& userId)
{
    return wxString::Format(".veskoware-%s.lock", userId);
}

wxString InstanceSignalName(const wxString& userId)
{
    return wxString::Format(".veskoware-%s.raise", userId);
}

namespace {

std::string Native(const wxString& path)
{
    return std::string(path.fn_str());
}

// A folder, not a link to one, that no other user may enter.
bool IsUsersAlone(const wxString& folder)
{
    struct stat st;
    return lstat(Native(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

wxString InstanceLockFolder(const wxString& home, const wxString& runtimeFolder, const wxString& tempFolder)
{
    struct stat st;
    if (!home.empty() && stat(Native(home).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        access(Native(home).c_str(), W_OK | X_OK) == 0)
        return home;
    // Relative runtime folders are invalid and ignored.
    if (runtimeFolder.StartsWith("/") && IsUsersAlone(runtimeFolder))
        return runtimeFolder;
    const wxString own = OwnTempFolder(tempFolder);
    mkdir(Native(own).c_str(), 0700);
    return IsUsersAlone(own) ? own : wxString();
}

wxString OwnTempFolder(const wxString& tempFolder)
{
    return (tempFolder.empty() ? wxString("/tmp") : tempFolder) +
           wxString::Format("/sleevefind-%lu", static_cast<unsigned long>(geteuid()));
}

wxString NoLockFolderMessage(const wxString& home, const wxString& ownTempFolder)
{
    return "SleeveFind cannot make sure that it runs only once: it has no folder for its lock file.\n"
           "Your home folder \"" + home + "\" does not exist or cannot be written to, and the folder \"" +
           ownTempFolder + "\" cannot be made for you alone (it may belong to another user).\n\n"
           "SleeveFind starts all the same; please do not start it twice.";
}

wxString UnusableLockMessage(const wxString& lockFile)
{
    return "SleeveFind cannot make sure that it runs only once: its lock file \"" + lockFile +
           "\" cannot be used. It must be an ordinary file of yours that only you may read and write; "
           "remove it when SleeveFind is not running.\n\n"
           "SleeveFind starts all the same; please do not start it twice.";
}

wxArrayString LeftOverPatterns(const wxString& programFolder)
{
    wxArrayString patterns;
    patterns.Add(programFolder + SF_UPDATER_COPY);
    patterns.Add(programFolder + "*.mo");
    patterns.Add(programFolder + "*.png");
    patterns.Add(programFolder + SF_PLUGIN_PATTERN);
    return patterns;
}

void RemoveLeftOvers(const wxString& programFolder)
{
    // A file that cannot be removed is left alone; start-up goes on.
    for (const wxString& pattern : LeftOverPatterns(programFolder))
        RemoveMatchingFiles(pattern);
}

} // namespace shell
