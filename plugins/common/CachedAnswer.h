#pragma once
// A service's answer, kept in the disk cache: a fresh entry answers without a
// request, a stale one is asked about with its validators (a 304 keeps it),
// and one the service cannot give now stands in for the answer.

#include "plugins/common/SourceCache.h"
#include "plugins/common/SourceHost.h"

#include <chrono>
#include <functional>
#include <string>

namespace sources {

enum class AnswerFrom {
    None,       // no answer: the service failed and nothing was kept
    Service,    // a new answer from the service
    Cache,      // a fresh entry, no request made
    Confirmed,  // a stale entry the service confirmed unchanged (304)
    Stale,      // a stale entry used because the service gave no answer
};

struct CachedAnswer
{
    AnswerFrom from = AnswerFrom::None;
    int status = 0;      // the service's status; 0 when none was asked or none answered
    std::string body;    // the answer's bytes (empty for None)

    bool Ok() const { return from != AnswerFrom::None; }
};

// Says whether a 2xx body is worth keeping (an error object in a 200 answer,
// or a busy service's empty list, is not).
using KeepAnswer = std::function<bool(const std::string& body)>;

// The answer to GET address through GetServiceAnswer, kept under address in
// cache for maxAge. keep: null keeps every 2xx body. A busy or failed request
// with a stale entry gives that entry.
CachedAnswer GetCachedServiceAnswer(const SourceHost& host, SourceCache& cache, const std::string& address,
                                    std::chrono::seconds maxAge, const ServiceCall& call,
                                    const KeepAnswer& keep = nullptr);

} // namespace sources
