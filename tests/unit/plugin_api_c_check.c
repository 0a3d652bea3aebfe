/* The contract must compile as plain C, with the sizes plug-ins rely on. */
#include "plugin_host/plugin_api.h"

#include <stddef.h>

_Static_assert(sizeof(SfBool) == 1, "booleans are one byte");
_Static_assert(sizeof(SfCategoryMask) == 4 && sizeof(SfPartMask) == 4, "masks are 32-bit");
_Static_assert(sizeof(char16_t) == 2, "strings are 16-bit units");
_Static_assert(offsetof(PluginFunctions, Get_Author) == 0, "field order");
_Static_assert(offsetof(PluginFunctions, On_ShutDown) == 14 * sizeof(void*), "fifteen entry points");

const char* const sf_plugin_export_names_c[] = {SF_PLUGIN_EXPORT_NAMES};
const size_t sf_plugin_export_count_c = sizeof(sf_plugin_export_names_c) / sizeof(sf_plugin_export_names_c[0]);
