#pragma once
// The Wikipedia search: one MediaWiki query that finds articles carrying the
// category's infobox and returns each article's lead image. Its address, the
// reader of its JSON answer (both "formatversion" forms), and the search.

#include "plugins/common/HitList.h"
#include "plugins/common/SourceHost.h"

#include <string>
#include <vector>

namespace wikipedia {

constexpr std::size_t kMaxPages = 20;

// The infobox template of a category and the platform name added to the
// words (empty for music and films). False for no single known category.
bool CategorySearch(SfCategoryMask category, std::string* infobox, std::string* platform);

// {base}?action=query&format=json&formatversion=2&generator=search
// &gsrsearch=<words[ platform] hastemplate:"<infobox>">&gsrnamespace=0
// &gsrlimit=20&prop=pageimages&piprop=original|thumbnail&pithumbsize=500
// &pilicense=any&pilimit=20, every value URL-encoded. Empty for an unknown
// category.
std::string QueryAddress(const std::string& base, const std::string& words, SfCategoryMask category);

// The articles of an answer that have an image, in the search's order (each
// page's "index"), at most kMaxPages; one part, Front. False when the answer
// is not a query answer.
bool ReadPageImages(const std::string& bytes, std::vector<sources::SourceHit>* hits);

// The API address, read from the environment at each use.
std::string ApiAddress();

// The hits for words in category. Calling thread: a worker.
std::vector<sources::SourceHit> SearchArticles(const sources::SourceHost& host, const std::string& words,
                                               SfCategoryMask category);

} // namespace wikipedia
