#pragma once
// The demo site's stand-ins for three open services: the music database's
// release search (MusicBrainz web service, version 2), its cover archive
// (the Cover Art Archive's redirects, the archive.org item behind them and
// its index.json listings) and the encyclopedia's query API (MediaWiki, as
// on Wikipedia). Made-up releases and articles come from services.txt; the
// answers have the shapes the real services send, as recorded in their own
// code, tests and in logs (each shape says where it was seen). Read-only
// after loading, so the server's threads share it without a lock.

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
    std::string comment;            // free text, often empty
    std::string suffix = "jpg";     // the original's, as the archive stores it: jpg, png, gif, pdf
    long long id = 0;
    int number = 0; // place in the listing from 1; names the drawn files
};

struct LabelInfo {
    std::string label, catalogNumber; // empty: the key is left out
};

struct Release {
    std::string mbid, title, date, country, status;
    std::vector<ArtistCredit> credit;
    std::vector<std::string> media; // one format per medium; "" for a medium without one
    bool listed = true;             // the archive has a listing (else 404)
    std::vector<ArchiveImage> images;
    std::vector<LabelInfo> labels;
    bool hasBarcode = false; // absent when the database has none; "" is a barcode left empty
    std::string barcode;
    std::string disambiguation;
    // When the archive last wrote the listing and which search server
    // answered (YYYY-MM-DD): both decide the shapes of the answers.
    std::string indexed, searched;
    std::string CreditText() const; // the names with their join phrases
};

struct Article {
    long pageid = 0;
    std::string title, infobox, words; // words: the text searched besides the title
    std::string image;                 // file name on the wiki; empty: none
    int width = 0, height = 0;
    bool free = false; // on the shared media site; else local and non-free
};

// A box art PNG of libretro's thumbnail collection: <folder>/Named_Boxarts/<name>.png,
// drawn as services/libretro/<number>.png.
struct Boxart {
    std::string folder, name; // name without ".png"
    int width = 0, height = 0;
    int number = 0; // among the box art lines, from 1
};

// An album or film of the iTunes Search API; its artwork is drawn as
// services/itunes/<id>.jpg at width x height.
struct StoreItem {
    long long id = 0;
    bool film = false;
    std::string artist, title, released, genre; // artist: a film's director; released: ISO 8601 UTC
    int count = 0;                               // an album's tracks, a film's minutes
    int width = 0, height = 0;
};

// An album of Deezer's API; its cover is drawn as services/deezer/<id>.jpg
// at 1000 x 1000 unless it has none.
struct DeezerAlbum {
    long long id = 0;
    std::string artist, title, recordType;
    int tracks = 0;
    bool cover = true;
    std::string Md5() const; // md5_image: 32 hex digits, "" without a cover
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
    const std::vector<Boxart>& Boxarts() const { return m_boxarts; }
    const StoreItem* FindStoreItem(long long id) const;
    const DeezerAlbum* FindDeezerAlbum(const std::string& md5) const;
    const std::vector<DeezerAlbum>& DeezerAlbums() const { return m_deezer; }

    // Releases whose "artist title" holds every word of a Lucene query (its
    // backslash escapes undone; case and accents ignored), best first.
    std::vector<ScoredRelease> SearchReleases(const std::string& query) const;
    // Articles that match a search in CirrusSearch's syntax (CirrusQuery),
    // those with every word in the title first.
    std::vector<const Article*> SearchArticles(const std::string& search) const;
    // Store items of the kind whose artist and title hold every word (case
    // and accents ignored), those named by them all first.
    std::vector<const StoreItem*> SearchStore(const std::string& term, bool films) const;
    // Albums likewise; "artist:" and "album:" of the advanced form are read
    // as words.
    std::vector<const DeezerAlbum*> SearchDeezer(const std::string& q) const;

private:
    std::vector<Release> m_releases;
    std::vector<Article> m_articles;
    std::vector<Boxart> m_boxarts;
    std::vector<StoreItem> m_store;
    std::vector<DeezerAlbum> m_deezer;
};

// One part of a CirrusSearch query: a word or "phrase" (as its folded
// words), or a hastemplate: filter; negated by a leading - or !, or NOT.
struct CirrusClause {
    std::vector<std::string> words;
    std::string templateName; // set for hastemplate:
    bool negated = false;
};
// The clauses of gsrsearch as CirrusSearch reads it.
std::vector<CirrusClause> CirrusQuery(const std::string& search);

// The shape of an index.json, from the day the archive wrote it.
struct ListingEra {
    bool realSuffix;   // "image" ends with the original's suffix, not always .jpg
    bool httpsRelease; // "release" links https://musicbrainz.org
    bool sortedKeys;   // canonical JSON
    bool allSizes;     // thumbnails 250, 500 and 1200 beside small and large
    bool stringIds;    // "id" as a string
    bool python;       // the Python indexer: ", " and ": " between items, \u escapes
};
ListingEra EraOf(const std::string& indexed);

// The address parts of the site, under its base "http://127.0.0.1:<port>/".
extern const char kArchivePath[];  // "caa/": the cover archive's redirects
extern const char kDownloadPath[]; // "archive/download/": the item's download address
extern const char kUploadPath[];   // "upload/wikipedia/": the wiki's files

// The archive's name of an image (size empty: "mbid-<mbid>-<id>.<suffix>")
// or of its thumbnail (size "250", "500", "1200": "…-<id>_thumb<size>.jpg").
std::string ArchiveFileName(const Release& release, const ArchiveImage& image, const std::string& size);
// The storage folder that holds a release's item, in the form of the
// archive's own servers: "archive/storage/ia8015NN/NN/items/mbid-<mbid>/".
std::string StorageFolder(const Release& release);

// GET release/?query=... of the web service, fmt=json.
std::string ReleaseSearchAnswer(const std::vector<ScoredRelease>& hits, size_t offset, size_t limit);
// The release's index.json, written in the shape of its era.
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
// that fits in size x size (a bitmap's original itself when it is not
// larger; a drawing's is always a PNG rendering, also enlarged).
std::string WikiImagePath(const Article& article);
std::string WikiThumbPath(const Article& article, int size, int* width, int* height);

// Every file path the site serves (decoded, from "/") with its file in the
// data folder.
std::map<std::string, std::string> ServedPictures(const Services& services);
// The Content-Type of a served file, from its name.
std::string ContentTypeOf(const std::string& path);

} // namespace demosite
