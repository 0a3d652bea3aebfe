#include "plugins/musicbrainz/MusicBrainzSearch.h"

#include "plugins/common/HelperThreads.h"
#include "plugins/common/SourceText.h"
#include "plugins/musicbrainz/MusicBrainzAnswers.h"

#include <atomic>

namespace musicbrainz {

namespace {

// One request a second, with a little room for the way to the server.
constexpr std::chrono::milliseconds kSpacing{1050};

} // namespace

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
    auto gate = [&keepWaiting] { return MusicBrainzGate().Pass(keepWaiting); };
    sources::FetchAnswer answer = sources::GetServiceAnswer(host, address, gate, keepWaiting);
    return answer.ok ? answer.body : std::string();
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

    // Each helper writes only its own slot. The helpers' requests end with
    // the worker's stop (the host sees to that); their waits end with this.
    std::vector<sources::SourceHit> found(releases.size());
    std::atomic<bool> stopped{false};
    const std::string base = CoverArtBase();
    auto fetchListing = [&](std::size_t i) {
        sources::FetchAnswer listing = sources::GetServiceAnswer(host, ListingAddress(base, releases[i].id), nullptr,
                                                                 [&stopped] { return !stopped.load(); });
        if (listing.ok)
            ReadCoverListing(listing.body, releases[i].media, &found[i]);
    };
    auto poll = [&host, &stopped](std::size_t done, std::size_t total) {
        if (host.Report(static_cast<double>(done), static_cast<double>(total)))
            stopped = true;
        return stopped.load();
    };
    if (!sources::RunOnHelpers(releases.size(), listingThreads, fetchListing, poll))
        return hits;   // asked to stop: a cancelled search has no hits

    std::vector<const Release*> listed;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        if (found[i].parts == 0)
            continue;
        listed.push_back(&releases[i]);
        hits.push_back(std::move(found[i]));
    }
    // Names are told apart among the hits the user sees.
    const std::vector<std::u16string> names = DistinctNames(listed);
    for (std::size_t i = 0; i < hits.size(); ++i)
        hits[i].name = names[i];
    return hits;
}

} // namespace musicbrainz
