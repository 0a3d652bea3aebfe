#pragma once
// For the exports of a source plug-in: default visibility for exactly the
// contract's names (the version script hides the rest), and a guard that
// turns any throw into the export's failure result, so nothing thrown ever
// crosses into the host.

#define SF_SOURCE_EXPORT extern "C" __attribute__((visibility("default")))

namespace sources {

template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

} // namespace sources
