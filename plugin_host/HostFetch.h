#pragma once
// The fetch service the searcher lends its plug-ins (their FetchCallback).
// Runs entirely on the calling thread; callable from any worker thread, also
// several at once. A worker asked to stop gets an empty result at the next
// block; the GUI thread has no stop request.

#include "plugin_host/plugin_api.h"

#include <cstdint>

// Fetches address (http, https or ftp). Without a save path the body comes
// back as text, one character per byte, empty when it is longer than 64 MiB
// (decoded); with one, "1" when the file was written to the end and put in
// place (until then the path keeps what it had). Empty on any failure or stop; never null, and never an exception. An HTTP error answer
// (status 400 and up) also fills responseHeaders, though its body is not
// returned. Every string
// returned or written into responseHeaders is the host's, kept until
// FreeHostStrings().
extern "C" const char16_t* HostFetch(const char16_t* address, const char16_t* postBody,
                                     const char16_t* const* requestHeaders, int32_t requestHeaderCount,
                                     TransferProgress onProgress, const char16_t* savePath,
                                     const char16_t** responseHeaders, int32_t responseHeaderCount);

// Frees every string HostFetch handed out. Called once at exit on the GUI
// thread, after the plug-ins are shut down.
void FreeHostStrings();
