#pragma once
// In-process plug-ins for driving real runs: each fills a PluginFunctions
// record with functions of its own and behaves as its FakeSite says.

#include "plugin_host/plugin_api.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct FakeSite {
    std::u16string site;
    int hits = 0;               // names "<site> hit <i>", parts = i + 1
    int delayMs = 0;            // spent inside Find_First
    bool holdSearch = false;    // Find_First waits for release or a stop
    std::u16string reportText;  // reported inside Find_First when set
    bool reportNullText = false;
    double reportDone = 0, reportTotal = 0;
    bool report = false;

    // Download: writes chunks of "cover" bytes, reporting each; with
    // holdDownload it stops after holdAfterChunks and waits for a stop.
    int chunks = 4;
    std::string leadBytes;      // written before the chunks (a picture's signature)
    bool holdDownload = false;
    int holdAfterChunks = 0;
    std::u16string previewPath;
    // When set, searches, downloads and previews first fetch this address
    // through the host (a download into its destination file), with the
    // fetch the host lends this plug-in.
    std::u16string fetchAddress;

    // With sizeExport the plug-in has the optional size export. Hit i's
    // parts answer knownSizes[i] without a request and fetchedSizes[i] when
    // one is allowed ({width, height, atMost}; all 0 or past the end: not
    // known); holdSizeFetch holds each allowed request until release or a
    // stop.
    bool sizeExport = false;
    std::vector<std::vector<uint32_t>> knownSizes, fetchedSizes;
    bool holdSizeFetch = false;
    std::u16string sizeType = u"jpg";
    std::atomic<int> sizeCalls{0};
    std::atomic<int> sizeFetchCalls{0};

    // What happened.
    std::atomic<int> findFirstCalls{0};
    std::atomic<int> findNextCalls{0};
    std::atomic<int> downloadCalls{0};
    std::atomic<bool> entered{false};      // inside a held call
    std::atomic<bool> fetching{false};     // inside the host's fetch
    std::atomic<bool> release{false};      // lets a held call go on
    std::atomic<bool> sawStop{false};      // a held call ended by a stop request
    // Runs on the worker as a held call sees the stop, before it returns:
    // the GUI thread is then waiting for this worker.
    std::function<void()> onStop;
    uint32_t lastIndex = 0, lastPart = 0;
    std::u16string lastName, lastPath, lastTitle;
    uint32_t lastCategory = 0;

    // Enumeration state.
    std::vector<std::u16string> names;
    size_t cursor = 0;
};

constexpr int kFakeCount = 8;

// The sites, reset to defaults.
void ResetFakeSites();
FakeSite& Fake(int n);
PluginFunctions* FakePlugin(int n);

// Sites 0 to 2 each report once in their held search and keep one hit:
// "Reading page 1" at 25 %, no text at 50 %, an empty text at 100 %.
void HoldThreeReportingSites();

// Most Find_First calls inside at the same moment, over all sites.
int MaxInsideAtOnce();
// Plug-in calls under way right now, over all sites.
int CallsInProgress();
