// The fifteen exports of a source plug-in and the optional Get_Hit_Size,
// made from its ThisSite. Every
// request goes through the host's fetch; the plug-in opens no connection
// itself.
//
// The host never calls one plug-in from two of its threads at once, so the
// hit list is process-wide and unlocked.

#include "plugins/common/SourcePlugin.h"

#include "plugins/common/Exports.h"
#include "plugins/common/SourceText.h"

#include <type_traits>

using namespace sources;

namespace {

// The one host shared by every export: On_StartUp fills it and On_ShutDown empties it.
SourceHost g_host;
// Holds only the last search's hits; Find_Next, Download, Download_Preview and Get_Hit_Size all
// index into it.
HitList g_hits(ThisSite.previewPrefix);

// The category must overlap the site's categories. With oneCategoryOnly it must also be a single
// bit: 4 & 3 is 0 and passes, while 6 & 5 is 4 and fails. A category of 0 already fails the first
// test.
bool SearchesCategory(SfCategoryMask category)
{
    if ((category & ThisSite.categories) == 0)
        return false;
    return !ThisSite.oneCategoryOnly || (category & (category - 1)) == 0;
}

} // namespace

SF_SOURCE_EXPORT const char16_t* Get_Author(void) { return u"SleeveFind"; }
SF_SOURCE_EXPORT const char16_t* Get_Name(void) { return ThisSite.name; }
SF_SOURCE_EXPORT const char16_t* Get_Info(void) { return ThisSite.info; }
SF_SOURCE_EXPORT const char16_t* Get_URL(void) { return ThisSite.url; }
SF_SOURCE_EXPORT const char16_t* Get_PluginVersion(void) { return u"1.0.0"; }
SF_SOURCE_EXPORT const char16_t* Get_BuildDate(void) { return u"2026-12-15"; }
SF_SOURCE_EXPORT const char16_t* Get_ShortSite(void) { return ThisSite.shortSite; }
SF_SOURCE_EXPORT SfCategoryMask Searches_Allowed(void) { return ThisSite.categories; }
SF_SOURCE_EXPORT SfBool Can_Show_Preview(void) { return 1; }

// Succeeds only when a fetch callback is given; a null progress callback is accepted.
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
        // Hits go before the host is stopped.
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
        // Cleared first, so a refused search leaves no old hits for Find_Next to return.
        g_hits.Discard();
        if (!g_host.Ready() || !title || !outName || !outParts || !*title || !SearchesCategory(category))
            return 0;
        *outName = nullptr;
        *outParts = 0;
        // Trimmed after conversion, so a title made only of spaces is refused.
        const std::string words = Trim(Utf16ToUtf8(title));
        if (words.empty())
            return 0;
        // Whatever the site's search returns replaces the list, and its first hit is handed out at
        // once.
        g_hits.Replace(ThisSite.search(g_host, words, category));
        return g_hits.Next(outName, outParts) ? 1 : 0;
    });
}

SF_SOURCE_EXPORT SfBool Download(uint32_t index, SfPartMask part, const char16_t* name,
                                 const char16_t* destinationPath)
{
    // index refers to the list made by the last Find_First.
    return Guarded<SfBool>(0, [&] { return g_hits.Download(g_host, index, part, name, destinationPath) ? 1 : 0; });
}

SF_SOURCE_EXPORT const char16_t* Download_Preview(uint32_t index, SfPartMask part, const char16_t* name)
{
    return Guarded<const char16_t*>(nullptr, [&] { return g_hits.Preview(g_host, index, part, name); });
}

// The type as the contract's string, which lives as long as the library.
static const char16_t* TypeText(const std::string& type)
{
    // A static table of literals, so each returned pointer outlives the call; an unknown type
    // gives an empty string.
    static const struct
    {
        const char* type;
        const char16_t* text;
    } types[] = {{"jpg", u"jpg"}, {"png", u"png"}, {"gif", u"gif"}, {"webp", u"webp"}};
    for (const auto& t : types)
        if (type == t.type)
            return t.text;
    return u"";
}

SF_SOURCE_EXPORT SfBool Get_Hit_Size(uint32_t index, SfPartMask part, SfBool fetch, uint32_t* outWidth,
                                     uint32_t* outHeight, uint32_t* outLongSide, const char16_t** outType)
{
    return Guarded<SfBool>(0, [&]() -> SfBool {
        PictureSize size;
        if (!outWidth || !outHeight || !outLongSide || !outType ||
            !g_hits.Size(g_host, index, part, fetch != 0, &size))
            return 0;
        // An exact size fills width and height with a zero long side; otherwise only the bound on
        // the long side is given.
        const bool exact = size.Exact();
        *outWidth = exact ? size.width : 0;
        *outHeight = exact ? size.height : 0;
        *outLongSide = exact ? 0 : size.atMost;
        *outType = TypeText(size.type);
        // Succeeds when anything is known: an exact size, a bound, or a recognised type.
        return size.Exact() || size.atMost > 0 || **outType ? 1 : 0;
    });
}

// Each assertion fails the build if an export's signature drifts from the contract's function
// pointer type.
static_assert(std::is_same<decltype(&Get_Author), Get_Author_Fn>::value, "Get_Author");
static_assert(std::is_same<decltype(&Get_Name), Get_Name_Fn>::value, "Get_Name");
static_assert(std::is_same<decltype(&Get_Info), Get_Info_Fn>::value, "Get_Info");
static_assert(std::is_same<decltype(&Get_URL), Get_URL_Fn>::value, "Get_URL");
static_assert(std::is_same<decltype(&Get_PluginVersion), Get_PluginVersion_Fn>::value, "Get_PluginVersion");
static_assert(std::is_same<decltype(&Get_BuildDate), Get_BuildDate_Fn>::value, "Get_BuildDate");
static_assert(std::is_same<decltype(&Get_ShortSite), Get_ShortSite_Fn>::value, "Get_ShortSite");
static_assert(std::is_same<decltype(&Searches_Allowed), Searches_Allowed_Fn>::value, "Searches_Allowed");
static_assert(std::is_same<decltype(&Can_Show_Preview), Can_Show_Preview_Fn>::value, "Can_Show_Preview");
static_assert(std::is_same<decltype(&Find_First), Find_First_Fn>::value, "Find_First");
static_assert(std::is_same<decltype(&Find_Next), Find_Next_Fn>::value, "Find_Next");
static_assert(std::is_same<decltype(&Download), Download_Fn>::value, "Download");
static_assert(std::is_same<decltype(&Download_Preview), Download_Preview_Fn>::value, "Download_Preview");
static_assert(std::is_same<decltype(&On_StartUp), On_StartUp_Fn>::value, "On_StartUp");
static_assert(std::is_same<decltype(&On_ShutDown), On_ShutDown_Fn>::value, "On_ShutDown");
static_assert(std::is_same<decltype(&Get_Hit_Size), Get_Hit_Size_Fn>::value, "Get_Hit_Size");
