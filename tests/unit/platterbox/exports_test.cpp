// The built library exports the fifteen functions of the contract and
// nothing else: no template instance of the standard library, no helper.

#include "plugin_host/plugin_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

TEST(PlatterboxExports, ExactlyTheFifteenFunctions)
{
    std::string command = std::string("nm -D --defined-only '") + PLATTERBOX_LIBRARY + "'";
    FILE* nm = popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> exported;
    char line[1024];
    while (fgets(line, sizeof(line), nm)) {
        // "<address> <type> <name>"
        std::string text(line);
        size_t name = text.rfind(' ');
        if (name == std::string::npos)
            continue;
        std::string symbol = text.substr(name + 1);
        while (!symbol.empty() && (symbol.back() == '\n' || symbol.back() == '\r'))
            symbol.pop_back();
        exported.insert(symbol);
    }
    ASSERT_EQ(pclose(nm), 0) << "nm failed on " << PLATTERBOX_LIBRARY;
    const char* const names[] = {SF_PLUGIN_EXPORT_NAMES};
    EXPECT_EQ(exported, std::set<std::string>(std::begin(names), std::end(names)));
}

} // namespace
