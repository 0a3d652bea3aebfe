#include "plugins/platterbox/SiteRequests.h"

#include "plugins/platterbox/ResultPage.h"
#include "plugins/platterbox/SiteText.h"

#include <string>

namespace platterbox {

std::u16string GroupName(uint32_t category)
{
    switch (category) {
    case 2: return u"cdi";
    case 4: return u"dreamcast";
    case 8: return u"dvd";
    case 16: return u"gamecube";
    case 32: return u"gba";
    case 64: return u"pc";
    case 128: return u"psx";
    case 256: return u"psx2";
    case 512: return u"vcd";
    case 1024: return u"vhs";
    case 2048: return u"xbox";
    default: return std::u16string();
    }
}

bool ChooseSearchTerms(const std::u16string& title, SearchTerms* out)
{
    std::u16string text = ToUpper(TrimBlanks(title));
    if (text.empty())
        return false;
    std::vector<std::u16string> words;
    size_t start = 0;
    while (start <= text.size()) {
        size_t space = text.find(u' ', start);
        if (space == std::u16string::npos)
            space = text.size();
        if (space > start)
            words.push_back(TrimBlanks(text.substr(start, space - start)));
        start = space + 1;
    }
    // The longest word is the search term; the first of equal ones wins.
    size_t best = 0;
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i].size() > words[best].size())
            best = i;
    out->term = words[best];
    words.erase(words.begin() + best);
    out->filters = std::move(words);
    return true;
}

std::u16string SearchAddress(const std::u16string& base, const std::u16string& group, const std::u16string& term)
{
    return base + u"search.php?group=" + group + u"&terms=" + EncodeForAddress(term) +
           u"&boolean=AND&Button=Search";
}

DownloadForm MakeDownloadForm(const std::u16string& base, uint32_t part, const std::u16string& name,
                              const std::u16string& group)
{
    char16_t letter = u'0';
    if (!name.empty()) {
        char16_t first = AsciiLower(name[0]);
        if (first >= u'a' && first <= u'z')
            letter = first;
    }
    DownloadForm form;
    form.body = u"titlelist=" + FromAscii(std::to_string(part).c_str()) + u"&part=" + SitePartName(part) +
                u"&cname=" + EncodeFormValue(name) + u"&type=" + group + u"&letter=" + letter +
                u"&searchfor=&submit=Download+Cover";
    form.referer = u"Referer: " + base + group + u"_" + letter + u".php";
    return form;
}

} // namespace platterbox
