#include "tests/unit/platterbox/PluginUnderTest.h"

#include <wx/ffile.h>

#include <deque>

std::vector<FetchCall> PluginUnderTest::calls;
std::vector<ProgressCall> PluginUnderTest::progress;
std::function<FetchReply(const FetchCall&)> PluginUnderTest::reply;

namespace {

// Strings handed to the plug-in live until the test program ends, as the
// host's do until it exits.
std::deque<std::u16string> g_handedOut;

const char16_t* Hand(const std::u16string& s)
{
    g_handedOut.push_back(s);
    return g_handedOut.back().c_str();
}

const char16_t* RecordingFetch(const char16_t* address, const char16_t* postBody, const char16_t* const* headers,
                               int32_t headerCount, TransferProgress onProgress, const char16_t* savePath,
                               const char16_t**, int32_t)
{
    FetchCall call;
    call.address = address ? address : u"";
    call.body = postBody ? postBody : u"";
    call.savePath = savePath ? savePath : u"";
    for (int32_t i = 0; headers && i < headerCount; ++i)
        call.headers.push_back(headers[i]);
    PluginUnderTest::calls.push_back(call);

    FetchReply r = PluginUnderTest::reply ? PluginUnderTest::reply(call) : FetchReply{"", true, true};
    if (r.fail)
        return Hand(u"");
    if (onProgress)
        onProgress(static_cast<uint32_t>(r.body.size()), r.knownSize ? static_cast<uint32_t>(r.body.size()) : 0);
    if (!call.savePath.empty()) {
        wxFFile f(wxString(Narrow(call.savePath)), "wb");
        return Hand(f.IsOpened() && f.Write(r.body.data(), r.body.size()) == r.body.size() ? u"1" : u"");
    }
    return Hand(U16(r.body));
}

int32_t RecordingProgress(const char16_t* text, double done, double total)
{
    PluginUnderTest::progress.push_back({text ? text : u"(null)", done, total});
    return 0;
}

} // namespace

std::u16string U16(const std::string& s)
{
    std::u16string out;
    for (unsigned char c : s)
        out += static_cast<char16_t>(c);
    return out;
}

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += static_cast<char>(c);
    return out;
}

PluginUnderTest::PluginUnderTest()
{
    if (!m_lib.Load(PLATTERBOX_LIBRARY, wxDL_NOW))
        return;
    const char* const names[] = {SF_PLUGIN_EXPORT_NAMES};
    void** fields = reinterpret_cast<void**>(&m_fn);
    for (size_t i = 0; i < 15; ++i) {
        fields[i] = m_lib.GetSymbol(names[i]);
        if (!fields[i])
            return;
    }
    m_loaded = true;
}

PluginUnderTest::~PluginUnderTest()
{
    if (m_loaded)
        m_fn.On_ShutDown();
    calls.clear();
    progress.clear();
    reply = nullptr;
}

void PluginUnderTest::Start()
{
    calls.clear();
    progress.clear();
    m_fn.On_StartUp(RecordingFetch, RecordingProgress);
}

void PluginUnderTest::StartWith(FetchCallback fetch)
{
    calls.clear();
    progress.clear();
    m_fn.On_StartUp(fetch, RecordingProgress);
}
