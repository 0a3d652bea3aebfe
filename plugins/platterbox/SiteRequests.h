#pragma once
// The requests the plug-in sends: the search address with its term and
// filter words, and the download form with its "Referer". Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace platterbox {

// The site's word for a category bit ("xbox", "gba" ...); empty when the
// site has none (Audio, no bit, several bits).
std::u16string GroupName(uint32_t category);

struct SearchTerms {
    std::u16string term;                   // upper case, the longest word
    std::vector<std::u16string> filters;   // the other words, upper case
};

// Splits a title into the search term and the filter words. False when the
// title holds nothing but blanks.
bool ChooseSearchTerms(const std::u16string& title, SearchTerms* out);

// base + "search.php?group=" ... "&boolean=AND&Button=Search".
std::u16string SearchAddress(const std::u16string& base, const std::u16string& group, const std::u16string& term);

struct DownloadForm {
    std::u16string body;
    std::u16string referer; // the whole header line, "Referer: ..."
};

// The form for one part bit of a cover name in a category's group.
DownloadForm MakeDownloadForm(const std::u16string& base, uint32_t part, const std::u16string& name,
                              const std::u16string& group);

} // namespace platterbox
