#pragma once
// The demo site's stand-ins for three open services: the music database's
// release search (MusicBrainz web service, version 2), its cover archive's
// listings (Cover Art Archive) and the encyclopedia's query API (MediaWiki, as
// on Wikipedia). Made-up releases and articles come from services.txt; the
// answers have the shapes the real services document. Read-only after
// loading, so the server's threads share it without a lock.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace demosite {

struct ArtistCredit {
    std::string name;
    std::string joinPhrase; // written after the name; empty for the last
};

struct ArchiveImage {
    std::vector<std::string> types; // "Front", "Back", "Medium", "Booklet", "Tray", "Spine"
    long long id = 0;
    int number = 0; // place in the listing from 1; names the drawn files
};

struct Release {
    std::string mbid, title, date, country, status;
    std::vector<ArtistCredit> credit;
    std::vector<std::string> media; // one format per medium
    bool listed = true;             // the archive has a listing (else 404)
    std::vector<ArchiveImage> images;
    std::string CreditText() const; // the names with their join phrases
};

struct Article {
    long pageid = 0;
    std::string title, infobox, words; // words: the text searched besides the title
    std::string image;                 // file name on the wiki; empty: none
    int width = 0, height = 0;
    bool free = false; // on the shared media site; else local and non-free
};

struct ScoredRelease {
    const Release* release;
    int score;
};

class Services
{
public:
    // False with a reason when the file cannot be read or a line is malformed.
    bool Load(const std::string& path, std::string* error);

    const std::vector<Release>& Releases() const { return m_releases; }
    const std::vector<Article>& Articles() const { return m_articles; }
    const Release* FindRelease(const std::string& mbid) const;

    // Releases whose "artist title" holds every word of a Lucene query (its
    // backslash escapes undone; case and accents ignored), best first.
    std::vector<ScoredRelease> SearchReleases(const std::string& query) const;
    // Articles whose title and text hold every word and quoted phrase of a
    // search, with each hastemplate:"Name" filter applied, best first.
    std::vector<const Article*> SearchArticles(const std::string& search) const;

private:
    std::vector<Release> m_releases;
    std::vector<Article> m_articles;
};

// The address parts the answers put in image addresses, under the site's base
// "http://127.0.0.1:<port>/".
extern const char kArchivePath[];  // "caa/": the cover archive
extern const char kDownloadPath[]; // "archive/download/": its first redirect
extern const char kStoragePath[];  // "archive/storage/items/": where the bytes are
extern const char kUploadPath[];   // "upload/wikipedia/": the wiki's files

// The archive's file name of an image or of its thumbnail (size "250",
// "500", "1200"; empty for the image): "mbid-<mbid>-<id>[_thumb<size>].jpg".
std::string ArchiveFileName(const Release& release, const ArchiveImage& image, const std::string& size);

// GET release/?query=... of the web service, fmt=json.
std::string ReleaseSearchAnswer(const std::vector<ScoredRelease>& hits, size_t offset, size_t limit);
// GET release/{mbid} of the archive.
std::string ArchiveListing(const Release& release, const std::string& base);

struct WikiQuery {
    std::string search;      // gsrsearch
    size_t limit = 10;       // gsrlimit
    size_t offset = 0;       // gsroffset
    int formatVersion = 1;   // formatversion
    std::string props = "thumbnail|name"; // piprop
    int thumbSize = 50;      // pithumbsize
    bool anyLicence = false; // pilicense=any
};
// action=query&generator=search&prop=pageimages
std::string WikiSearchAnswer(const std::vector<const Article*>& hits, const WikiQuery& query,
                             const std::string& base);

// The wiki's addresses of an article's image: the original and the thumbnail
// that fits in size x size (the original itself when it is not larger).
std::string WikiImagePath(const Article& article);
std::string WikiThumbPath(const Article& article, int size, int* width, int* height);

// Every picture path the site serves (decoded, from "/") with its file in
// the data folder.
std::map<std::string, std::string> ServedPictures(const Services& services);

} // namespace demosite
