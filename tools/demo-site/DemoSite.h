#pragma once
// The demo cover site: answers like the Platterbox site as far as the plug-in
// sees it, and like the open services of the other plug-ins (Services.h). "search.php" lists the matching titles in the site's result-table
// markup, "download.php" answers the download form with the file's size and
// address, and "covers/..." serves the files.

#include "tools/demo-site/Catalogue.h"

#include <string>

namespace httplib {
class Server;
}

namespace demosite {

class Services;

struct SiteOptions {
    std::string dataFolder; // holds covers/<group>/...
    int port = 0;           // the bound port, for the file addresses
    int delayMs = 0;        // added to every request
};

// The result page for the titles found (what search.php answers).
std::string ResultPage(const std::vector<const Title*>& titles, const std::string& term);

void AddRoutes(httplib::Server& server, const Catalogue& catalogue, const SiteOptions& options);
// The music database, cover archive and encyclopedia stand-ins (Services.h).
void AddServiceRoutes(httplib::Server& server, const Services& services, const SiteOptions& options);
// The game box art collection and the two stores (MediaServices.h).
void AddMediaRoutes(httplib::Server& server, const Services& services, const SiteOptions& options);

} // namespace demosite
