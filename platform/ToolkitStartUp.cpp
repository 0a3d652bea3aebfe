#include "platform/ToolkitStartUp.h"

#include <cstdlib>

namespace {
bool g_setGl = false;
}

void PrepareToolkitStartUp()
{
    // Nothing here draws with OpenGL, yet GTK loads the GL driver when it
    // opens the display, only to prefer GL-capable visuals: about half of
    // the CPU time of putting a first window up. A value the user set wins.
    if (getenv("GDK_GL") == nullptr) {
        setenv("GDK_GL", "disable", 1);
        g_setGl = true;
    }
}

void ToolkitStarted()
{
    // GTK has read it; a browser or Updater started from here must not inherit it.
    if (g_setGl) {
        unsetenv("GDK_GL");
        g_setGl = false;
    }
}
