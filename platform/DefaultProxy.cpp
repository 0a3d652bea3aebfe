#include "platform/DefaultProxy.h"

#include <mutex>

namespace {
std::mutex g_lock;
wxString g_proxy;
}

void SetDefaultProxy(const wxString& value)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (value.empty()) {
        g_proxy.clear();
        return;
    }
    if (value.Find(':') == wxNOT_FOUND)
        return;
    g_proxy = value;
}

wxString GetDefaultProxy()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_proxy;
}
