// The Platterbox site plug-in: the fifteen exports of the plug-in contract.
// Every page and file goes through the host's fetch; the plug-in opens no
// connection and shows no window.
//
// The host never calls into one plug-in from two threads at once (one search,
// or one download or preview, at a time), so the state below is process-wide
// and unlocked. The information functions and Searches_Allowed return
// constants and may be called from any thread.

#include "plugin_host/Utf16.h"
#include "plugin_host/plugin_api.h"
#include "plugins/platterbox/DownloadAnswer.h"
#include "plugins/platterbox/ProgressPlan.h"
#include "plugins/platterbox/ResultPage.h"
#include "plugins/platterbox/SiteRequests.h"
#include "plugins/platterbox/SiteText.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/string.h>

#include <climits>
#include <cmath>
#include <type_traits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef PLATTERBOX_DEFAULT_BASE_URL
#define PLATTERBOX_DEFAULT_BASE_URL "http://www.platterbox.example/"
#endif

#define PLATTERBOX_EXPORT extern "C" __attribute__((visibility("default")))

using namespace platterbox;

namespace {

const uint32_t kAllowed = 4094; // every category but Audio

struct PluginState {
    FetchCallback fetch = nullptr;
    ProgressCallback progress = nullptr;
    std::vector<SiteHit> hits;
    size_t cursor = 0;
    ProgressPlan plan;

    void DiscardHits()
    {
        for (const SiteHit& hit : hits)
            for (const auto& preview : hit.previews)
                if (!preview.second.file.empty())
                    std::remove(preview.second.file.c_str());
        hits.clear();
        cursor = 0;
    }

    // Also when the library is unloaded: the preview files go with the hits.
    ~PluginState() { DiscardHits(); }
};

PluginState g_state;

size_t Length(const char16_t* s)
{
    return std::char_traits<char16_t>::length(s);
}

// The site's root, ending with a slash: the build's default, or the
// environment's PLATTERBOX_BASE_URL (for the demo site and the tests).
std::u16string BaseAddress()
{
    const char* env = getenv("PLATTERBOX_BASE_URL");
    std::string base = env && *env ? env : PLATTERBOX_DEFAULT_BASE_URL;
    if (base.back() != '/')
        base += '/';
    return ToUtf16(wxString::FromUTF8(base.c_str()));
}

// The "work" folder beside the running program (not beside this library),
// created when missing. Empty when it cannot be had.
wxString WorkFolder()
{
    static wxString folder;
    if (folder.empty()) {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
        if (n <= 0)
            return wxString();
        buf[n] = '\0';
        wxString exe(buf, wxConvFile);
        folder = wxFileName(exe).GetPath(wxPATH_GET_SEPARATOR) + "work" + wxFILE_SEP_PATH;
    }
    if (!wxDirExists(folder) && !wxMkdir(folder, 0777)) // the toolkit logs the failure
        return wxString();
    return folder;
}

void OnTransfer(uint32_t done, uint32_t total)
{
    ProgressValue value;
    if (g_state.progress && g_state.plan.Report(done, total, &value))
        g_state.progress(u"", value.done, value.total);
}

bool IsOneBit(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

bool ValidHitPart(uint32_t index, SfPartMask part)
{
    return index < g_state.hits.size() && IsOneBit(part) && (g_state.hits[index].parts & part) != 0;
}

SfBool NextHit(const char16_t** outName, SfPartMask* outParts)
{
    if (!outName || !outParts || g_state.cursor >= g_state.hits.size())
        return 0;
    const SiteHit& hit = g_state.hits[g_state.cursor++];
    *outName = hit.name.c_str();
    *outParts = hit.parts;
    return 1;
}

} // namespace

PLATTERBOX_EXPORT const char16_t* Get_Author(void) { return u"Vesko"; }
PLATTERBOX_EXPORT const char16_t* Get_Name(void) { return u"Platterbox Leecher"; }
PLATTERBOX_EXPORT const char16_t* Get_Info(void) { return u"Platterbox plugin for Vesko's Sleeve Finder"; }
PLATTERBOX_EXPORT const char16_t* Get_URL(void) { return u"http://www.veskoware.example/platterbox/"; }
PLATTERBOX_EXPORT const char16_t* Get_PluginVersion(void) { return u"1.0.7"; }
PLATTERBOX_EXPORT const char16_t* Get_BuildDate(void) { return u"2005-03-16"; }
PLATTERBOX_EXPORT const char16_t* Get_ShortSite(void) { return u"Platterbox"; }
PLATTERBOX_EXPORT SfCategoryMask Searches_Allowed(void) { return kAllowed; }
PLATTERBOX_EXPORT SfBool Can_Show_Preview(void) { return 0; }

PLATTERBOX_EXPORT int32_t On_StartUp(FetchCallback fetch, ProgressCallback progress)
{
    g_state.fetch = fetch;
    g_state.progress = progress;
    return fetch != nullptr;
}

PLATTERBOX_EXPORT int32_t On_ShutDown(void)
{
    g_state.DiscardHits();
    g_state.plan.Reset();
    return 0;
}

PLATTERBOX_EXPORT SfBool Find_Next(const char16_t** outName, SfPartMask* outParts)
{
    return NextHit(outName, outParts);
}

PLATTERBOX_EXPORT SfBool Find_First(const char16_t* title, SfCategoryMask category, const char16_t** outName,
                                    SfPartMask* outParts)
{
    g_state.DiscardHits();
    g_state.plan.Reset();
    if (!g_state.fetch || !title || !outName || !outParts || !*title || (category & kAllowed) == 0)
        return 0;
    *outName = nullptr;
    *outParts = 0;

    SearchTerms terms;
    if (!ChooseSearchTerms(title, &terms))
        return 0;
    g_state.plan.Set({100}, 0);
    std::u16string group = GroupName(category);
    if (group.empty())
        return 0;

    std::u16string address = SearchAddress(BaseAddress(), group, terms.term);
    const char16_t* page = g_state.fetch(address.c_str(), nullptr, nullptr, 0, OnTransfer, nullptr, nullptr, 0);
    if (page)
        ReadResultPage(page, Length(page), category, terms.filters, &g_state.hits);
    g_state.cursor = 0;
    return NextHit(outName, outParts);
}

PLATTERBOX_EXPORT SfBool Download(uint32_t index, SfPartMask part, const char16_t* name,
                                  const char16_t* destinationPath)
{
    if (!g_state.fetch || !ValidHitPart(index, part) || !name || !*name || !destinationPath || !*destinationPath)
        return 0;
    SiteHit& hit = g_state.hits[index];

    // A part already fetched for a preview is copied, not fetched again.
    auto kept = hit.previews.find(part);
    if (kept != hit.previews.end() && !kept->second.path.empty())
        return wxCopyFile(FromUtf16(kept->second.path.c_str()), FromUtf16(destinationPath), true) ? 1 : 0;

    g_state.plan.Set({20, 80}, 0);
    std::u16string base = BaseAddress();
    DownloadForm form = MakeDownloadForm(base, part, name, GroupName(hit.category));
    std::u16string formAddress = base + u"download.php";
    const char16_t* header = form.referer.c_str();
    const char16_t* answer =
        g_state.fetch(formAddress.c_str(), form.body.c_str(), &header, 1, OnTransfer, nullptr, nullptr, 0);
    DownloadAnswer file;
    if (!answer || !ReadDownloadAnswer(answer, Length(answer), &file))
        return 0;

    g_state.plan.Set({20, std::trunc(file.expectedSize)}, 1);
    const char16_t* saved =
        g_state.fetch(file.address.c_str(), nullptr, nullptr, 0, OnTransfer, destinationPath, nullptr, 0);
    return saved && std::u16string(saved) == u"1";
}

PLATTERBOX_EXPORT const char16_t* Download_Preview(uint32_t index, SfPartMask part, const char16_t* name)
{
    if (!g_state.fetch || !ValidHitPart(index, part) || !name || !*name)
        return nullptr;
    PreviewFile& kept = g_state.hits[index].previews[part];
    if (kept.path.empty()) {
        kept = PreviewFile();
        wxString folder = WorkFolder();
        wxString candidate = folder.empty() ? wxString() : wxFileName::CreateTempFileName(folder + "preview");
        if (!candidate.empty()) {
            std::u16string path = ToUtf16(candidate);
            std::string file(candidate.fn_str());
            if (Download(index, part, name, path.c_str())) {
                kept.path = path;
                kept.file = file;
            } else {
                std::remove(file.c_str());
            }
        }
    }
    return kept.path.c_str();
}

// The exports must keep the contract's exact types.
static_assert(std::is_same<decltype(&Get_Author), Get_Author_Fn>::value, "Get_Author");
static_assert(std::is_same<decltype(&Searches_Allowed), Searches_Allowed_Fn>::value, "Searches_Allowed");
static_assert(std::is_same<decltype(&Find_First), Find_First_Fn>::value, "Find_First");
static_assert(std::is_same<decltype(&Find_Next), Find_Next_Fn>::value, "Find_Next");
static_assert(std::is_same<decltype(&Download), Download_Fn>::value, "Download");
static_assert(std::is_same<decltype(&Can_Show_Preview), Can_Show_Preview_Fn>::value, "Can_Show_Preview");
static_assert(std::is_same<decltype(&Download_Preview), Download_Preview_Fn>::value, "Download_Preview");
static_assert(std::is_same<decltype(&On_StartUp), On_StartUp_Fn>::value, "On_StartUp");
static_assert(std::is_same<decltype(&On_ShutDown), On_ShutDown_Fn>::value, "On_ShutDown");
