#include "tests/support/FakePlugins.h"

#include "plugin_host/HostFetch.h"
#include "plugin_host/ProgressReport.h"
#include "plugin_host/Utf16.h"

#include <wx/thread.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {
FakeSite* g_sites[kFakeCount];
PluginFunctions g_plugins[kFakeCount];
FetchCallback g_fetch[kFakeCount];
std::atomic<int> g_inside{0};
std::atomic<int> g_maxInside{0};
std::atomic<int> g_calls{0};

// Counts a plug-in call for as long as it lasts.
struct InCall {
    InCall() { ++g_calls; }
    ~InCall() { --g_calls; }
};

bool StopRequested()
{
    wxThread* self = wxThread::This();
    return self && self->TestDestroy();
}

// Waits until released or asked to stop; never longer than 10 seconds.
void Hold(FakeSite& s)
{
    s.entered = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s.release && std::chrono::steady_clock::now() < end) {
        if (StopRequested()) {
            s.sawStop = true;
            if (s.onStop)
                s.onStop();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::u16string Utf16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// The site's fetch, when it has one: true when it brought something.
bool FetchFirst(FakeSite& s, const char16_t* savePath = nullptr)
{
    if (s.fetchAddress.empty())
        return true;
    s.fetching = true;
    FetchCallback fetch = HostFetch;
    for (int i = 0; i < kFakeCount; ++i)
        if (g_sites[i] == &s)
            fetch = g_fetch[i];
    const char16_t* got = fetch(s.fetchAddress.c_str(), nullptr, nullptr, 0, nullptr, savePath, nullptr, 0);
    s.fetching = false;
    return got && *got;
}

SfBool DoFindFirst(FakeSite& s, const char16_t* title, SfCategoryMask category, const char16_t** name,
                   SfPartMask* parts)
{
    InCall call;
    ++s.findFirstCalls;
    const int inside = ++g_inside;
    int seen = g_maxInside;
    while (inside > seen && !g_maxInside.compare_exchange_weak(seen, inside)) {
    }
    s.lastTitle = title ? title : u"";
    s.lastCategory = category;
    if (s.report)
        ReportProgress(s.reportNullText ? nullptr : s.reportText.c_str(), s.reportDone, s.reportTotal);
    if (s.delayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(s.delayMs));
    if (s.holdSearch)
        Hold(s);
    const bool fetched = FetchFirst(s);
    s.names.clear();
    for (int i = 0; fetched && i < s.hits; ++i)
        s.names.push_back(s.site + u" hit " + Utf16(std::to_string(i)));
    s.cursor = 0;
    --g_inside;
    if (s.names.empty())
        return 0;
    *name = s.names[0].c_str();
    *parts = 1;
    s.cursor = 1;
    return 1;
}

SfBool DoFindNext(FakeSite& s, const char16_t** name, SfPartMask* parts)
{
    InCall call;
    ++s.findNextCalls;
    if (s.cursor >= s.names.size())
        return 0;
    *name = s.names[s.cursor].c_str();
    *parts = static_cast<SfPartMask>(s.cursor + 1);
    ++s.cursor;
    return 1;
}

SfBool DoDownload(FakeSite& s, uint32_t index, SfPartMask part, const char16_t* name, const char16_t* path)
{
    InCall call;
    ++s.downloadCalls;
    s.lastIndex = index;
    s.lastPart = part;
    s.lastName = name;
    s.lastPath = path;
    const wxString file = FromUtf16(path);
    if (!s.fetchAddress.empty())
        return FetchFirst(s, path) ? 1 : 0;
    if (s.holdDownload && s.holdAfterChunks == 0) {
        Hold(s);
        return 0;
    }
    FILE* f = fopen(file.utf8_str(), "wb");
    if (!f)
        return 0;
    fwrite(s.leadBytes.data(), 1, s.leadBytes.size(), f);
    for (int i = 0; i < s.chunks; ++i) {
        fputs("cover", f);
        fflush(f);
        ReportProgress(nullptr, (i + 1) * 5.0, s.chunks * 5.0);
        if (s.holdDownload && i + 1 == s.holdAfterChunks) {
            Hold(s);
            if (s.sawStop) {
                fclose(f);
                return 0;
            }
        }
    }
    fclose(f);
    return 1;
}

const char16_t* DoPreview(FakeSite& s, uint32_t index, SfPartMask part, const char16_t* name)
{
    InCall call;
    ++s.downloadCalls;
    s.lastIndex = index;
    s.lastPart = part;
    s.lastName = name;
    ReportProgress(nullptr, 1, 2);
    if (!FetchFirst(s))
        return u"";
    return s.previewPath.c_str();
}

SfBool DoHitSize(FakeSite& s, uint32_t index, SfPartMask, SfBool fetch, uint32_t* width, uint32_t* height,
                 uint32_t* atMost, const char16_t** type)
{
    InCall call;
    ++s.sizeCalls;
    *width = *height = *atMost = 0;
    *type = u"";
    if (fetch) {
        ++s.sizeFetchCalls;
        if (s.holdSizeFetch) {
            Hold(s);
            if (s.sawStop)
                return 0;
        }
    }
    const auto& table = fetch ? s.fetchedSizes : s.knownSizes;
    if (index >= table.size() || table[index].size() != 3)
        return 0;
    const std::vector<uint32_t>& v = table[index];
    if (v[0] == 0 && v[1] == 0 && v[2] == 0)
        return 0;
    *width = v[0];
    *height = v[1];
    *atMost = v[2];
    *type = s.sizeType.c_str();
    return 1;
}

template <int N> const char16_t* Info() { return u"fake"; }
template <int N> const char16_t* ShortSite() { return g_sites[N]->site.c_str(); }
template <int N> SfCategoryMask Allowed() { return 4095; }
template <int N> SfBool FindFirst(const char16_t* t, SfCategoryMask c, const char16_t** n, SfPartMask* p)
{
    return DoFindFirst(*g_sites[N], t, c, n, p);
}
template <int N>
SfBool HitSize(uint32_t i, SfPartMask p, SfBool f, uint32_t* w, uint32_t* h, uint32_t* m, const char16_t** t)
{
    return DoHitSize(*g_sites[N], i, p, f, w, h, m, t);
}
template <int N> SfBool FindNext(const char16_t** n, SfPartMask* p) { return DoFindNext(*g_sites[N], n, p); }
template <int N> SfBool Download(uint32_t i, SfPartMask p, const char16_t* n, const char16_t* d)
{
    return DoDownload(*g_sites[N], i, p, n, d);
}
template <int N> SfBool CanPreview() { return 1; }
template <int N> const char16_t* Preview(uint32_t i, SfPartMask p, const char16_t* n)
{
    return DoPreview(*g_sites[N], i, p, n);
}
template <int N> int32_t StartUp(FetchCallback, ProgressCallback) { return 0; }
template <int N> int32_t ShutDown() { return 0; }

template <int N> PluginFunctions Make()
{
    return PluginFunctions{Info<N>,      Info<N>,     Info<N>,       Info<N>,       Info<N>,
                           Info<N>,      ShortSite<N>, Allowed<N>,   FindFirst<N>,  FindNext<N>,
                           Download<N>,  CanPreview<N>, Preview<N>,  StartUp<N>,    ShutDown<N>,
                           HitSize<N>};
}
} // namespace

void ResetFakeSites()
{
    static const PluginFunctions made[kFakeCount] = {Make<0>(), Make<1>(), Make<2>(), Make<3>(),
                                                     Make<4>(), Make<5>(), Make<6>(), Make<7>()};
    for (int i = 0; i < kFakeCount; ++i) {
        delete g_sites[i];
        g_sites[i] = new FakeSite;
        g_sites[i]->site = u"Site" + Utf16(std::to_string(i));
        g_plugins[i] = made[i];
        g_plugins[i].Get_Hit_Size = nullptr;   // until a site has sizeExport
        g_fetch[i] = LendFetch(&g_plugins[i]);
        TakeFetchTally(&g_plugins[i]);
    }
    g_inside = 0;
    g_maxInside = 0;
}

FakeSite& Fake(int n)
{
    return *g_sites[n];
}

PluginFunctions* FakePlugin(int n)
{
    // The optional export is there only for a site that has it.
    static const PluginFunctions made[kFakeCount] = {Make<0>(), Make<1>(), Make<2>(), Make<3>(),
                                                     Make<4>(), Make<5>(), Make<6>(), Make<7>()};
    g_plugins[n].Get_Hit_Size = g_sites[n]->sizeExport ? made[n].Get_Hit_Size : nullptr;
    return &g_plugins[n];
}

int MaxInsideAtOnce()
{
    return g_maxInside;
}

int CallsInProgress()
{
    return g_calls;
}

void HoldThreeReportingSites()
{
    for (int i = 0; i < 3; ++i) {
        Fake(i).holdSearch = true;
        Fake(i).hits = 1;
        Fake(i).report = true;
        Fake(i).reportTotal = 200;
    }
    Fake(0).reportText = u"Reading page 1";
    Fake(0).reportDone = 50;  // 25 percent
    Fake(1).reportNullText = true;
    Fake(1).reportDone = 100;  // 50 percent, text unchanged
    Fake(2).reportText = u"";
    Fake(2).reportDone = 200;  // full, an empty text leaves the row's text
}
