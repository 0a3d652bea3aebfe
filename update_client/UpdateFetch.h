#pragma once
// The update client's one HTTP operation: a GET of an update-server address
// whose body comes back as text or goes to a file. Runs on the calling
// thread: the searcher's update thread or the Updater's GUI thread. On a
// toolkit worker thread it stops as soon as the thread is asked to end.

#include <wx/string.h>

#include <functional>

// Bytes done and the total ("Content-Length", 0 when not announced). Called
// on the fetching thread: (0, total) first, then after every block, and
// (1, 1) once the fetch has succeeded.
using FetchProgress = std::function<void(long long done, long long total)>;

// Why a fetch came back empty.
enum class UpdateFetchFailure {
    None,         // it did not fail: an empty answer is the server's
    Unreachable,  // no answer: no connection, a time-out, an answer cut short, a proxy or gateway that failed
    Refused,      // the server answered with an error status
    Other,        // a stop, a bad address, a target that cannot be written, a body past its limit or not decodable
};

// Without a target the body as text (one character per byte), at most
// 4 MiB once decoded; with one, the body's bytes are written there and the
// result is "1". Empty on any failure (no connection, time-out, error
// status, body cut short, bad gzip/deflate data, a text past its limit) and
// on a stop; a created target then stays on disk and must not be used.
// failure, when given, says which.
wxString UpdateFetch(const wxString& address, const wxString& target = wxString(),
                     const FetchProgress& progress = FetchProgress(), UpdateFetchFailure* failure = nullptr);
