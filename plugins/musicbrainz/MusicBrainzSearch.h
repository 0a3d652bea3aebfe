#pragma once
// A release search end to end: the MusicBrainz search (spaced at least a
// second from every other MusicBrainz request of the process), then the
// Cover Art Archive listing of each release on a few helper threads. Both
// follow the services' redirects (the archive answers a listing with 307 to
// its storage, which answers 302) and ask a busy service once more.

#include "plugins/common/HitList.h"
#include "plugins/common/SourceHost.h"
#include "plugins/common/SpacingGate.h"

#include <string>
#include <vector>

namespace musicbrainz {

// Helper threads for the listings: each listing is three requests, each on
// a new connection, to three hosts (the archive, archive.org, its storage);
// a search's 25 listings take three rounds. The archive sets no rate limit.
constexpr std::size_t kListingThreads = 10;

// The process's gate for MusicBrainz requests.
sources::SpacingGate& MusicBrainzGate();

// The service addresses, read from the environment at each use.
std::string MusicBrainzBase();
std::string CoverArtBase();

// The search answer's bytes: waits for the gate, asks, and after a busy
// answer waits (Retry-After, at most 5 s, else 1 s) and asks once more.
// Empty when nothing came or the worker was asked to stop. Calling thread:
// a worker.
std::string FetchSearchAnswer(const sources::SourceHost& host, const std::string& address);

// The hits for words, in the search's order: releases whose listing offers
// at least one part. listingThreads 1 fetches one listing after another.
// Calling thread: a worker (progress and stop requests are its own).
std::vector<sources::SourceHit> SearchReleases(const sources::SourceHost& host, const std::string& words,
                                               std::size_t listingThreads = kListingThreads);

} // namespace musicbrainz
