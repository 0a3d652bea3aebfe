#pragma once
// The built Platterbox library, loaded the way the host loads it, with a
// fetch of the test's own that records every request and answers from a
// script.

#include "plugin_host/plugin_api.h"

#include <wx/dynlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FetchCall {
    std::u16string address, body, savePath;
    std::vector<std::u16string> headers;
};

struct FetchReply {
    std::string body;       // bytes; one character per byte when returned as text
    bool knownSize = true;  // report the total to the transfer progress
    bool fail = false;      // nothing could be fetched
};

struct ProgressCall {
    std::u16string text;
    double done, total;
};

class PluginUnderTest
{
public:
    PluginUnderTest();
    ~PluginUnderTest();
    const PluginFunctions& Fn() const { return m_fn; }
    bool Loaded() const { return m_loaded; }

    // Starts the plug-in with the recording fetch and progress.
    void Start();
    // Starts it with another fetch (the host's own), reports still recorded.
    void StartWith(FetchCallback fetch);

    static std::vector<FetchCall> calls;
    static std::vector<ProgressCall> progress;
    static std::function<FetchReply(const FetchCall&)> reply;

private:
    wxDynamicLibrary m_lib;
    PluginFunctions m_fn{};
    bool m_loaded = false;
};

std::u16string U16(const std::string& s);
std::string Narrow(const std::u16string& s);
