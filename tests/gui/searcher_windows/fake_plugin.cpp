// A plug-in for the about box's tests: a name outside ASCII, and no author
// (a null string), which the box must show as empty.

#include "plugin_host/plugin_api.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT const char16_t* Get_Author(void) { return nullptr; }
EXPORT const char16_t* Get_Name(void) { return u"Caf\u00e9 Covers \u00d8"; }
EXPORT const char16_t* Get_Info(void) { return u"Covers for the tests"; }
EXPORT const char16_t* Get_URL(void) { return u"http://fake.example/"; }
EXPORT const char16_t* Get_PluginVersion(void) { return u"9.8.7"; }
EXPORT const char16_t* Get_BuildDate(void) { return u"2026-01-01"; }
EXPORT const char16_t* Get_ShortSite(void) { return u"FakeSite"; }
EXPORT SfCategoryMask Searches_Allowed(void) { return 1; }
EXPORT SfBool Find_First(const char16_t*, SfCategoryMask, const char16_t**, SfPartMask*) { return 0; }
EXPORT SfBool Find_Next(const char16_t**, SfPartMask*) { return 0; }
EXPORT SfBool Download(uint32_t, SfPartMask, const char16_t*, const char16_t*) { return 0; }
EXPORT SfBool Can_Show_Preview(void) { return 0; }
EXPORT const char16_t* Download_Preview(uint32_t, SfPartMask, const char16_t*) { return nullptr; }
EXPORT int32_t On_StartUp(FetchCallback, ProgressCallback) { return 1; }
EXPORT int32_t On_ShutDown(void) { return 1; }
