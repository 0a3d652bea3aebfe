#pragma once
// Result pages in the site's markup, for the tests of the page reader.

#include <string>
#include <vector>

namespace pagetest {

inline const char* HeaderRow()
{
    return "</TD></TR><TR><TD><B><U>TITLE</U></B></TD><TD><B><U>COVER PARTS</U></B></TD><TD></TD></TR>";
}

// One row as the site writes it: a link, the title, the parts cell.
inline std::string Row(const std::string& title, const std::string& parts)
{
    return "<TR><TD><a href=\"xbox_h.php\">" + title + "</a></td><td>" + parts + "</td><TD></TD></TR>\r\n";
}

inline std::string Page(const std::vector<std::string>& rows, const std::string& header = HeaderRow())
{
    std::string page = "<HTML><BODY><TABLE><TR><TD>Results" + header + "\r\n";
    for (const std::string& r : rows)
        page += r;
    return page + "\r\n</TABLE></BODY></HTML>";
}

inline std::u16string Wide(const std::string& s)
{
    std::u16string out;
    for (unsigned char c : s)
        out += static_cast<char16_t>(c);
    return out;
}

} // namespace pagetest
