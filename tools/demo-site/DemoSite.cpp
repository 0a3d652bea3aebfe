/*
 * Serves the cover site's pages from the loaded catalogue through httplib routes: a search page,
 * the answer to the download form, and the cover files themselves. AddRoutes may install a delay
 * before routing, then registers three handlers that read only the shared catalogue and a copy of
 * the options. Search results link to the per-group letter index pages whose names IndexLetter
 * derives. The download handler requires the Referer to end with that same index page before it
 * gives the file's size and address. The cover route serves a file only when CoverFile yields its
 * name for a catalogued title and part.
 */
#include "tools/demo-site/DemoSite.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace demosite {

namespace {

// Content type of every HTML page; the catalogue names are ISO-8859-1 bytes, so the pages declare
// that charset.
const char kPageType[] = "text/html; charset=ISO-8859-1";

// Lowercases ASCII only: bytes above 127, such as ISO-8859-1 accented capitals, stay as they are,
// so "ÄBC" becomes "Äbc".
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// The page's letter for a title: its first character in lower case when
// that is a letter, else 0 (the site's index pages are "<group>_<letter>.php").
char IndexLetter(const std::string& name)
{
    // "Zelda" gives 'z'; "007 Agent" gives '0' because '0' lies outside a..z; an empty name gives
    // '0' directly.
    char c = name.empty() ? '0' : Lower(name.substr(0, 1))[0];
    return c >= 'a' && c <= 'z' ? c : '0';
}

// Every space becomes "&nbsp;" so a title does not wrap inside its table cell; all other bytes are
// copied unchanged.
std::string WithNbsp(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += c == ' ' ? std::string("&nbsp;") : std::string(1, c);
    return out;
}

// Callers pass status 200 for answers the site gives as ordinary pages ("not in our collection")
// and a real error status only for refusals and failures.
void ErrorPage(httplib::Response& res, int status, const std::string& text)
{
    res.status = status;
    res.set_content("<html><body><p>" + text + "</p></body></html>", kPageType);
}

// Gives -1 both for a missing path and for one that is not a regular file, such as a folder, so
// callers only need to test for a negative size.
long long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

} // namespace

std::string ResultPage(const std::vector<const Title*>& titles, const std::string& term)
{
    std::ostringstream page;
    page << "<HTML><HEAD><TITLE>Platterbox - Search</TITLE></HEAD><BODY>\r\n"
         << "<TABLE width=\"100%\" border=0><TR><TD colspan=3>" << titles.size() << " results for '" << term
         << "'</TD></TR><TR><TD><B><U>TITLE</U></B></TD><TD><B><U>COVER PARTS</U></B></TD><TD></TD></TR>\r\n";
    // The row counter drives the alternation: the first title gets the small grey font, the second
    // the blue one, and so on.
    size_t row = 0;
    for (const Title* t : titles) {
        // Alternate the two styles the site uses for titles.
        const char* font = row++ % 2 ? "<FONT color=blue>" : "<font size=2 color=#363636>";
        page << "<TR><TD><a href=\"" << t->group << "_" << IndexLetter(t->name) << ".php\"><b>" << font
             << WithNbsp(t->name) << "</font></b></a></td><td>";
        // Each part is written as "[front] " in catalogue order, with a trailing blank after the
        // last one.
        for (const std::string& part : t->parts)
            page << "[" << part << "] ";
        page << "</td><TD></TD></TR>\r\n";
    }
    page << "</TABLE>\r\n</BODY></HTML>\r\n";
    return page.str();
}

// The handlers capture the catalogue by reference, so it must outlive the server. The options are
// captured by copy, so the caller's SiteOptions may go away.
void AddRoutes(httplib::Server& server, const Catalogue& catalogue, const SiteOptions& options)
{
    // The hook is installed only for positive delays. Returning Unhandled lets normal routing go
    // on after the sleep, so every request, cover files included, is slowed.
    if (options.delayMs > 0) {
        int delay = options.delayMs;
        server.set_pre_routing_handler([delay](const httplib::Request&, httplib::Response&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }

    server.Get("/search.php", [&catalogue](const httplib::Request& req, httplib::Response& res) {
        std::string group = req.get_param_value("group");
        std::string term = req.get_param_value("terms");
        // Both the group and the term are needed. Without either, the answer is a 200 page asking
        // for a term rather than an empty result table.
        if (group.empty() || term.empty())
            return ErrorPage(res, 200, "Please enter a search term.");
        res.set_content(ResultPage(catalogue.Search(group, term), term), kPageType);
    });

    server.Post("/download.php", [&catalogue, options](const httplib::Request& req, httplib::Response& res) {
        std::string type = req.get_param_value("type");
        std::string name = req.get_param_value("cname");
        std::string part = req.get_param_value("part");
        std::string letter = req.get_param_value("letter");
        unsigned bit = PartBit(part);
        // The site only answers forms posted from its own index pages.
        std::string referer = req.get_header_value("Referer");
        // Example: type "xbox" and cname "Halo" give "/xbox_h.php". The Referer must end with it,
        // and the letter field must be "h".
        std::string page = "/" + type + "_" + std::string(1, IndexLetter(name)) + ".php";
        // The length test comes first so that the offset given to compare cannot wrap below zero.
        if (referer.size() < page.size() || referer.compare(referer.size() - page.size(), page.size(), page) != 0 ||
            letter != std::string(1, IndexLetter(name)))
            return ErrorPage(res, 403, "Please download covers from our pages.");
        const Title* title = catalogue.Find(type, name);
        // titlelist must be the part's bit in decimal, for example "1" for "front". An unknown
        // part name has bit 0 and gets the same not-in-collection page, as does a part the title
        // does not list.
        if (!title || !bit || req.get_param_value("titlelist") != std::to_string(bit) ||
            std::find(title->parts.begin(), title->parts.end(), part) == title->parts.end())
            return ErrorPage(res, 200, "Sorry, this cover is not in our collection.");

        std::string file = CoverFile(*title, part);
        long long size = FileSize(options.dataFolder + "/" + file);
        if (size < 0)
            return ErrorPage(res, 200, "Sorry, this cover is not available at the moment.");
        char sizeText[64];
        // Sizes of 1000 bytes or more are shown in decimal kilobytes with one decimal, so 45678
        // gives "[45.7 KB]"; smaller ones give, for example, "[512 Bytes]".
        if (size >= 1000)
            snprintf(sizeText, sizeof(sizeText), "[%.1f KB]", size / 1000.0);
        else
            snprintf(sizeText, sizeof(sizeText), "[%lld Bytes]", size);
        std::ostringstream answer;
        // The link points at the loopback address and options.port, so the client fetches the file
        // from this server's covers route.
        answer << "<html><head><title>Platterbox - Download</title></head><body><table>\r\n"
               << "<tr><td><b>" << title->name << "</b> [" << part << "]</td><td>" << sizeText << "</td></tr>\r\n"
               << "<tr><td colspan=2><a href=\"http://127.0.0.1:" << options.port << "/" << file
               << "\">Download cover</a></td></tr>\r\n</table></body></html>\r\n";
        res.set_content(answer.str(), kPageType);
    });

    // Only the files of the catalogue are served, never a path the client made up.
    server.Get(R"(/covers/([a-z0-9]+)/([a-z0-9_]+-[a-z0-9]+\.jpg))",
               [&catalogue, options](const httplib::Request& req, httplib::Response& res) {
                   // The route pattern admits only lowercase letters, digits and underscores;
                   // matches[1] is the group and matches[2] the file name.
                   std::string wanted = "covers/" + req.matches[1].str() + "/" + req.matches[2].str();
                   // This is a linear scan. A file is served only when some title of the requested
                   // group has a part whose CoverFile is exactly the requested path.
                   for (const Title& t : catalogue.Titles()) {
                       if (t.group != req.matches[1].str())
                           continue;
                       for (const std::string& part : t.parts) {
                           if (CoverFile(t, part) != wanted)
                               continue;
                           std::ifstream in(options.dataFolder + "/" + wanted, std::ios::binary);
                           std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                           // A read that stops for any reason other than end of file answers 500.
                           // A listed file that cannot be opened also ends here.
                           if (!in.good() && !in.eof())
                               return ErrorPage(res, 500, "Cannot read the file.");
                           res.set_content(bytes, "image/jpeg");
                           return;
                       }
                   }
                   // No catalogued title and part produced this name.
                   ErrorPage(res, 404, "Not found.");
               });
}

} // namespace demosite
