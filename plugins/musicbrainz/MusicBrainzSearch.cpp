#include "plugins/musicbrainz/MusicBrainzSearch.h"

#include "plugins/common/HelperThreads.h"
#include "plugins/common/SourceText.h"
#include "plugins/musicbrainz/MusicBrainzAnswers.h"

#include <algorithm>
#include <cctype>

namespace musicbrainz {

namespace {

// One request a second, with a little room for the way to the server.
constexpr std::chrono::milliseconds kSpacing{1050};
constexpr std::chrono::milliseconds kLongestRetryWait{5000};

} // namespace

std::chrono::milliseconds RetryWait(const std::string& value)
{
    if (value.empty() || value.size() > 6 ||
        !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
        return kLongestRetryWait;
    return std::min(kLongestRetryWait, std::chrono::milliseconds(std::stol(value) * 1000));
}

sources::SpacingGate& MusicBrainzGate()
{
    static sources::SpacingGate gate(kSpacing);
    return gate;
}

std::string MusicBrainzBase()
{
    return sources::ServiceAddress("MUSICBRAINZ_API_URL", "https://musicbrainz.org/ws/2/", true);
}

std::string CoverArtBase()
{
    return sources::ServiceAddress("COVERARTARCHIVE_URL", "https://coverartarchive.org/", true);
}

std::string FetchSearchAnswer(const sources::SourceHost& host, const std::string& address)
{
    auto keepWaiting = [&host] { return !host.StopRequested(); };
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!MusicBrainzGate().Pass(keepWaiting))
            return std::string();
        sources::FetchAnswer answer = host.Get(address, {"Retry-After"});
        if (answer.ok)
            return answer.body;
        // The host hands an error answer over without its body or status; a
        // Retry-After is how a busy service says "503, come back later".
        if (!answer.present[0] || attempt > 0)
            return std::string();
        if (!host.Sleep(RetryWait(answer.values[0])))
            return std::string();
    }
    return std::string();
}

std::vector<sources::SourceHit> SearchReleases(const sources::SourceHost& host, const std::string& words,
                                               std::size_t listingThreads)
{
    std::vector<sources::SourceHit> hits;
    if (host.Report(0, 0))
        return hits;
    std::vector<Release> releases;
    if (!ReadReleaseSearch(FetchSearchAnswer(host, SearchAddress(MusicBrainzBase(), words)), &releases) ||
        releases.empty())
        return hits;

    // Each helper writes only its own slot.
    std::vector<sources::SourceHit> found(releases.size());
    const std::string base = CoverArtBase();
    auto fetchListing = [&](std::size_t i) {
        sources::FetchAnswer listing = host.Get(ListingAddress(base, releases[i].id));
        if (listing.ok)
            ReadCoverListing(listing.body, &found[i]);
    };
    auto poll = [&host](std::size_t done, std::size_t total) {
        return host.Report(static_cast<double>(done), static_cast<double>(total));
    };
    if (!sources::RunOnHelpers(releases.size(), listingThreads, fetchListing, poll))
        return hits;   // asked to stop: a cancelled search has no hits

    for (std::size_t i = 0; i < releases.size(); ++i) {
        if (found[i].parts == 0)
            continue;
        found[i].name = releases[i].name;
        hits.push_back(std::move(found[i]));
    }
    return hits;
}

} // namespace musicbrainz
