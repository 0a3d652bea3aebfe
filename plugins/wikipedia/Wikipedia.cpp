// The Wikipedia plug-in: the lead image of articles that carry the
// category's infobox, found with one MediaWiki query. Every request goes
// through the host's fetch; the plug-in opens no connection itself.
//
// The host never calls one plug-in from two of its threads at once, so the
// hit list is process-wide and unlocked.

#include "plugin_host/plugin_api.h"
#include "plugins/common/Exports.h"
#include "plugins/common/HitList.h"
#include "plugins/common/SourceHost.h"
#include "plugins/common/SourceText.h"
#include "plugins/wikipedia/WikipediaAnswers.h"

#include <type_traits>

using namespace sources;

namespace {

const SfCategoryMask kAllowed = 4095;   // every category

SourceHost g_host;
HitList g_hits("wikipedia-preview");

} // namespace

SF_SOURCE_EXPORT const char16_t* Get_Author(void) { return u"SleeveFind"; }
SF_SOURCE_EXPORT const char16_t* Get_Name(void) { return u"Wikipedia Covers"; }
SF_SOURCE_EXPORT const char16_t* Get_Info(void)
{
    return u"Album, film and game covers from Wikipedia articles";
}
SF_SOURCE_EXPORT const char16_t* Get_URL(void) { return u"https://en.wikipedia.org/"; }
SF_SOURCE_EXPORT const char16_t* Get_PluginVersion(void) { return u"1.0.0"; }
SF_SOURCE_EXPORT const char16_t* Get_BuildDate(void) { return u"2026-12-15"; }
SF_SOURCE_EXPORT const char16_t* Get_ShortSite(void) { return u"Wikipedia"; }
SF_SOURCE_EXPORT SfCategoryMask Searches_Allowed(void) { return kAllowed; }
SF_SOURCE_EXPORT SfBool Can_Show_Preview(void) { return 1; }

SF_SOURCE_EXPORT int32_t On_StartUp(FetchCallback fetch, ProgressCallback progress)
{
    return Guarded<int32_t>(0, [&] {
        g_host.Start(fetch, progress);
        return fetch != nullptr ? 1 : 0;
    });
}

SF_SOURCE_EXPORT int32_t On_ShutDown(void)
{
    return Guarded<int32_t>(0, [] {
        g_hits.Discard();
        g_host.Stop();
        return 0;
    });
}

SF_SOURCE_EXPORT SfBool Find_Next(const char16_t** outName, SfPartMask* outParts)
{
    return Guarded<SfBool>(0, [&] { return g_hits.Next(outName, outParts) ? 1 : 0; });
}

SF_SOURCE_EXPORT SfBool Find_First(const char16_t* title, SfCategoryMask category, const char16_t** outName,
                                   SfPartMask* outParts)
{
    return Guarded<SfBool>(0, [&]() -> SfBool {
        g_hits.Discard();
        if (!g_host.Ready() || !title || !outName || !outParts || !*title || (category & kAllowed) == 0 ||
            (category & (category - 1)) != 0)
            return 0;
        *outName = nullptr;
        *outParts = 0;
        const std::string words = Trim(Utf16ToUtf8(title));
        if (words.empty())
            return 0;
        g_hits.Replace(wikipedia::SearchArticles(g_host, words, category));
        return g_hits.Next(outName, outParts) ? 1 : 0;
    });
}

SF_SOURCE_EXPORT SfBool Download(uint32_t index, SfPartMask part, const char16_t* name,
                                 const char16_t* destinationPath)
{
    return Guarded<SfBool>(0, [&] { return g_hits.Download(g_host, index, part, name, destinationPath) ? 1 : 0; });
}

SF_SOURCE_EXPORT const char16_t* Download_Preview(uint32_t index, SfPartMask part, const char16_t* name)
{
    return Guarded<const char16_t*>(nullptr, [&] { return g_hits.Preview(g_host, index, part, name); });
}

static_assert(std::is_same<decltype(&Find_First), Find_First_Fn>::value, "Find_First");
static_assert(std::is_same<decltype(&Find_Next), Find_Next_Fn>::value, "Find_Next");
static_assert(std::is_same<decltype(&Download), Download_Fn>::value, "Download");
static_assert(std::is_same<decltype(&Download_Preview), Download_Preview_Fn>::value, "Download_Preview");
static_assert(std::is_same<decltype(&On_StartUp), On_StartUp_Fn>::value, "On_StartUp");
static_assert(std::is_same<decltype(&On_ShutDown), On_ShutDown_Fn>::value, "On_ShutDown");
