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

// The infobox template of a category and the names its platform goes by in
// articles, the usual one first (none for music and films). False for no
// single known category.
bool CategorySearch(SfCategoryMask category, std::string* infobox, std::vector<std::string>* platforms);

// The user's words as plain words of the search syntax: a backslash before
// each character the syntax gives a meaning (a quote cannot unbalance the
// filter after it; "-" or "!" cannot negate a word; "intitle:" is no
// keyword), and the operators AND, OR and NOT in lower case (the search
// ignores case).
std::string EscapeSearchWords(const std::string& words);

// {base}?action=query&format=json&formatversion=2&generator=search
// &gsrsearch=<escaped words[ platform] hastemplate:"<infobox>">
// &gsrnamespace=0&gsrlimit=20&prop=pageimages&piprop=original|thumbnail
// &pithumbsize=500&pilicense=any&pilimit=20, every value URL-encoded; the
// platform is its name number platform (in quotes when it has a blank).
// Empty for an unknown category or platform name.
std::string QueryAddress(const std::string& base, const std::string& words, SfCategoryMask category,
                         std::size_t platform = 0);

// The articles of an answer that have a picture, in the search's order
// (each page's "index"), at most kMaxPages; one part, Front: the original
// when it is a picture (JPEG, PNG, GIF, WebP), else the thumbnail the wiki
// renders of it (an SVG's is a PNG). pages: how many articles the answer
// named, with a picture or not. False when the answer is not a query answer.
bool ReadPageImages(const std::string& bytes, std::vector<sources::SourceHit>* hits, std::size_t* pages = nullptr);

// The API address, read from the environment at each use.
std::string ApiAddress();

// The hits for words in category: one query, and for a game one more with
// each other name of its platform while no article answers. Calling
// thread: a worker.
std::vector<sources::SourceHit> SearchArticles(const sources::SourceHost& host, const std::string& words,
                                               SfCategoryMask category);

} // namespace wikipedia
