#include "searcher/shell/ShellLogic.h"

#include "platform/Names.h"
#include "platform/ProgramFolder.h"

#include <algorithm>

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

void PartLabelMinSize(int widestText, int tallestText, int borderX, int borderY, int* width, int* height)
{
    *width = std::max(80, widestText + borderX + 3);
    *height = std::max(15, tallestText + borderY + 1);
}

void ResultColumnWidths(int clientWidth, int* siteWidth, int* nameWidth)
{
    if (clientWidth < 0)
        clientWidth = 0;
    *siteWidth = clientWidth * 30 / 100;
    *nameWidth = clientWidth * 70 / 100;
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
