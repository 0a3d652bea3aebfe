// A small plug-in for the manager's tests. It tells the test what the host
// does with it through the host's own progress report: "startup <tag> <n>",
// "shutdown <tag>" and, when its library is closed, "unload <tag>".
// Built several times with other tags, sites and categories; TEST_OMIT_EXPORT
// leaves one export out.

#include "plugin_host/plugin_api.h"

#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
ProgressCallback g_progress = nullptr;
int g_startups = 0;

void Tell(const std::u16string& what)
{
    if (g_progress)
        g_progress(what.c_str(), 0, 0);
}

std::u16string Tag()
{
    return TEST_PLUGIN_TAG;
}

__attribute__((destructor)) void OnUnload()
{
    Tell(u"unload " + Tag());
}
} // namespace

EXPORT const char16_t* Get_Author(void) { return u"Tests"; }
EXPORT const char16_t* Get_Name(void) { return u"Test plug-in"; }
EXPORT const char16_t* Get_Info(void) { return u"A plug-in for the manager's tests"; }
EXPORT const char16_t* Get_URL(void) { return u"http://tests.example/"; }
EXPORT const char16_t* Get_PluginVersion(void) { return u"0.0.1"; }
EXPORT const char16_t* Get_BuildDate(void) { return u"2026-01-01"; }
EXPORT const char16_t* Get_ShortSite(void) { return TEST_PLUGIN_SITE; }
EXPORT SfCategoryMask Searches_Allowed(void) { return TEST_PLUGIN_CATEGORIES; }
EXPORT SfBool Find_First(const char16_t*, SfCategoryMask, const char16_t**, SfPartMask*) { return 0; }
EXPORT SfBool Find_Next(const char16_t**, SfPartMask*) { return 0; }
EXPORT SfBool Download(uint32_t, SfPartMask, const char16_t*, const char16_t*) { return 0; }
EXPORT SfBool Can_Show_Preview(void) { return 0; }
#ifndef TEST_OMIT_EXPORT
EXPORT const char16_t* Download_Preview(uint32_t, SfPartMask, const char16_t*) { return nullptr; }
#endif

EXPORT int32_t On_StartUp(FetchCallback fetch, ProgressCallback progress)
{
    g_progress = progress;
    ++g_startups;
    Tell(u"startup " + Tag() + u" " + std::u16string(1, char16_t(u'0' + g_startups)) +
         (fetch ? u" fetch" : u" nofetch"));
    return 1;
}

EXPORT int32_t On_ShutDown(void)
{
    Tell(u"shutdown " + Tag());
    return 0;
}
