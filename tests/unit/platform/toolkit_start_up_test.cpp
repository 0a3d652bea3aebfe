// The toolkit starts without its GL probe unless the user asked for
// something else, and programs started afterwards see the user's environment.
#include "platform/ToolkitStartUp.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string GdkGl()
{
    const char* value = getenv("GDK_GL");
    return value ? value : "(unset)";
}

TEST(ToolkitStartUp, GlProbeIsOffWhileTheToolkitStartsUnlessTheUserChose)
{
    struct Case {
        const char* user;   // nullptr: not set
        const char* during;
        const char* after;
    };
    const Case cases[] = {
        {nullptr, "disable", "(unset)"},
        {"always", "always", "always"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const ScopedEnv env = c.user ? ScopedEnv("GDK_GL", c.user) : ScopedEnv("GDK_GL");
        PrepareToolkitStartUp();
        EXPECT_EQ(GdkGl(), c.during) << (c.user ? c.user : "unset");
        ToolkitStarted();
        EXPECT_EQ(GdkGl(), c.after) << (c.user ? c.user : "unset");
        ToolkitStarted();   // a second call changes nothing
        EXPECT_EQ(GdkGl(), c.after) << (c.user ? c.user : "unset");
    }
}

} // namespace
