#include "plugin_host/plugin_api.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

extern "C" {
extern const char* const sf_plugin_export_names_c[];
extern const size_t sf_plugin_export_count_c;
}

namespace {

// The loader walks the names and the record's fields together, so both must
// list the same fifteen exports in the same order.
TEST(PluginApi, ExportNamesMatchTheRecordFields)
{
    const char* const names[] = {SF_PLUGIN_EXPORT_NAMES};
    ASSERT_EQ(sizeof(names) / sizeof(names[0]), 15u);
    ASSERT_EQ(sf_plugin_export_count_c, 15u);
#define FIELD_AT(name) std::make_pair(std::string(#name), offsetof(PluginFunctions, name) / sizeof(void*))
    const std::pair<std::string, size_t> fields[] = {
        FIELD_AT(Get_Author), FIELD_AT(Get_Name), FIELD_AT(Get_Info), FIELD_AT(Get_URL),
        FIELD_AT(Get_PluginVersion), FIELD_AT(Get_BuildDate), FIELD_AT(Get_ShortSite),
        FIELD_AT(Searches_Allowed), FIELD_AT(Find_First), FIELD_AT(Find_Next), FIELD_AT(Download),
        FIELD_AT(Can_Show_Preview), FIELD_AT(Download_Preview), FIELD_AT(On_StartUp), FIELD_AT(On_ShutDown),
    };
#undef FIELD_AT
    for (const auto& f : fields) {
        EXPECT_EQ(names[f.second], f.first);
        EXPECT_STREQ(sf_plugin_export_names_c[f.second], f.first.c_str());
    }
    // The optional exports follow the fifteen.
    EXPECT_EQ(offsetof(PluginFunctions, Get_Hit_Size), 15 * sizeof(void*));
    EXPECT_STREQ(SF_PLUGIN_OPTIONAL_EXPORT_NAMES, "Get_Hit_Size");
    EXPECT_EQ(sizeof(PluginFunctions), 16 * sizeof(void*));
}

} // namespace
