#include "plugins/common/CachedAnswer.h"

#include <utility>

namespace sources {

CachedAnswer GetCachedServiceAnswer(const SourceHost& host, SourceCache& cache, const std::string& address,
                                    std::chrono::seconds maxAge, const ServiceCall& call, const KeepAnswer& keep)
{
    CachedAnswer result;
    CacheLookup kept = cache.Lookup(address, maxAge);
    if (kept.state == CacheState::Fresh) {
        result.from = AnswerFrom::Cache;
        result.body = std::move(kept.entry.body);
        return result;
    }

    ServiceCall ask = call;
    if (kept.state == CacheState::Stale) {
        if (!kept.entry.etag.empty())
            ask.headers.push_back("If-None-Match: " + kept.entry.etag);
        if (!kept.entry.lastModified.empty())
            ask.headers.push_back("If-Modified-Since: " + kept.entry.lastModified);
    }
    FetchAnswer answer = GetServiceAnswer(host, address, ask, {"ETag", "Last-Modified"});
    result.status = answer.status;

    if (answer.status == 304 && kept.state == CacheState::Stale) {
        cache.Refresh(address, answer.values[0], answer.values[1]);
        result.from = AnswerFrom::Confirmed;
        result.body = std::move(kept.entry.body);
        return result;
    }
    if (answer.ok && (!keep || keep(answer.body))) {
        cache.Store(address, answer.body, answer.values[0], answer.values[1]);
        result.from = AnswerFrom::Service;
        result.body = std::move(answer.body);
        return result;
    }
    // Asked to stop: no answer at all, even a kept one.
    if (call.keepWaiting && !call.keepWaiting())
        return CachedAnswer();
    if (kept.state == CacheState::Stale) {
        result.from = AnswerFrom::Stale;
        result.body = std::move(kept.entry.body);
        return result;
    }
    if (answer.ok) {
        // An answer not worth keeping is still the answer.
        result.from = AnswerFrom::Service;
        result.body = std::move(answer.body);
    }
    return result;
}

} // namespace sources
