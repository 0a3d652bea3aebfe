/*
 * Keeps one proxy string for the whole process behind a mutex: the setter applies the toolkit's
 * rules and the getter returns a copy under the lock. SplitProxy touches no shared state.
 */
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
    // A value without a colon, such as "proxy", is ignored and the previous proxy stays.
    if (value.Find(':') == wxNOT_FOUND)
        return;
    g_proxy = value;
}

wxString GetDefaultProxy()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_proxy;
}

void SplitProxy(const wxString& value, wxString* host, wxString* port)
{
    size_t colon = wxString::npos;
    int depth = 0;
    // Bracket depth hides colons inside an IPv6 literal; the last colon outside is kept, so
    // "[::1]:3128" splits at index 5.
    for (size_t i = 0; i < value.length(); ++i) {
        const wxUniChar c = value[i];
        if (c == '[')
            ++depth;
        else if (c == ']' && depth > 0)
            --depth;
        else if (c == ':' && depth == 0)
            colon = i;
    }
    if (colon == wxString::npos) {
        *host = value;
        port->clear();
        return;
    }
    *host = value.Left(colon);
    *port = value.Mid(colon + 1);
}
