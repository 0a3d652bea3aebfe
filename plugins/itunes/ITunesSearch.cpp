/*
 * Runs one iTunes Search: the category picks the media, the endpoint, words and store country make
 * the address, and the answer comes from the disk cache or from the store behind the process-wide
 * spacing gate, then is read into hits. StoreCall's lambdas hold host by reference, so a call is
 * used only while that host lives.
 */
#include "plugins/itunes/ITunesSearch.h"

#include "plugins/common/CachedAnswer.h"
#include "plugins/common/SourceCache.h"
#include "plugins/common/SourceText.h"
#include "plugins/itunes/ITunesAnswers.h"

namespace itunes {

sources::SpacingGate& StoreGate()
{
    // A function-local static, so every search of the process shares one gate, built on first use
    // with thread-safe initialisation.
    static sources::SpacingGate gate(kSpacing);
    return gate;
}

std::string Endpoint()
{
    return sources::ServiceAddress("ITUNES_SEARCH_URL", "https://itunes.apple.com/search", false);
}

sources::ServiceCall StoreCall(const sources::SourceHost& host)
{
    sources::ServiceCall call;
    call.keepWaiting = [&host] { return !host.StopRequested(); };
    // The gate gets a copy of keepWaiting, so a stop request also ends the wait for the next free
    // slot.
    call.before = [keepWaiting = call.keepWaiting] { return StoreGate().Pass(keepWaiting); };
    call.busy = {403, 429, 503};
    return call;
}

std::vector<sources::SourceHit> SearchStore(const sources::SourceHost& host, const std::string& words,
                                            SfCategoryMask category)
{
    std::vector<sources::SourceHit> hits;
    const Media media = MediaOf(category);
    const std::string address = SearchAddress(Endpoint(), words, StoreCountry(), media);
    // A true Report is taken as a stop, and no request is made.
    if (address.empty() || host.Report(0, 0))
        return hits;
    const std::shared_ptr<sources::SourceCache> cache = sources::TheSourceCache();
    const sources::CachedAnswer answer = sources::GetCachedServiceAnswer(
        host, *cache, address, sources::kSearchAnswerMaxAge, StoreCall(host), KeepSearchAnswer);
    if (answer.Ok())
        ReadSearchAnswer(answer.body, media, &hits);
    return hits;
}

} // namespace itunes
