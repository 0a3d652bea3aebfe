/*
 * Runs one Deezer album search through the shared answer cache and the process's Deezer gate,
 * asking once more after a quota answer. The stop check serves both the gate's wait and the quota
 * wait.
 */
#include "plugins/deezer/DeezerSearch.h"

#include "plugins/common/CachedAnswer.h"
#include "plugins/common/SourceCache.h"
#include "plugins/common/SourceText.h"
#include "plugins/deezer/DeezerAnswers.h"

namespace deezer {

sources::SpacingGate& DeezerGate()
{
    // A function-local static, so every caller in the process shares one gate, built on first use.
    static sources::SpacingGate gate(kSpacing);
    return gate;
}

std::string ApiBase()
{
    return sources::ServiceAddress("DEEZER_API_URL", "https://api.deezer.com/", true);
}

std::vector<sources::SourceHit> SearchAlbums(const sources::SourceHost& host, const std::string& words,
                                             std::chrono::milliseconds quotaWait)
{
    std::vector<sources::SourceHit> hits;
    // When Report(0, 0) returns true, no request is made and the hits stay empty.
    if (host.Report(0, 0))
        return hits;
    const std::string address = SearchAddress(ApiBase(), words);
    sources::ServiceCall call;
    call.keepWaiting = [&host] { return !host.StopRequested(); };
    // The gate waits with the same stop check, so a stop request also ends a wait for a slot.
    call.before = [keepWaiting = call.keepWaiting] { return DeezerGate().Pass(keepWaiting); };
    const std::shared_ptr<sources::SourceCache> cache = sources::TheSourceCache();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const sources::CachedAnswer answer = sources::GetCachedServiceAnswer(
            host, *cache, address, sources::kSearchAnswerMaxAge, call, KeepSearchAnswer);
        if (!answer.Ok())
            return hits;
        // The quota error comes in a 200: the HTTP layer took it for an answer.
        if (ReadAlbumSearch(answer.body, &hits) != Answer::Busy || attempt > 0)
            return hits;
        if (!sources::WaitFor(quotaWait, call.keepWaiting))
            return hits;
    }
    return hits;
}

} // namespace deezer
