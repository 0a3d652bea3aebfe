/*
 * Turns a proxy value from the environment into "host:port" by dropping the scheme, path, query,
 * fragment and credentials, and checking the port. The lowercase variable is read first.
 */
#include "platform/SystemProxy.h"

#include <wx/utils.h>

wxString ReduceProxyValue(const wxString& value)
{
    wxString v = value;
    v.Trim(true).Trim(false);
    if (v.empty())
        return wxString();

    // Only an https scheme changes the default; any other scheme, or none, gives 80.
    wxString defaultPort = "80";
    int scheme = v.Find("://");
    if (scheme != wxNOT_FOUND) {
        if (v.Left(scheme).Lower() == "https")
            defaultPort = "443";
        v = v.Mid(scheme + 3);
    }
    // Host part ends at the first '/', '?' or '#'.
    size_t end = v.find_first_of("/?#");
    if (end != wxString::npos)
        v = v.Left(end);
    // Credentials are not part of the host.
    int at = v.Find('@', true);
    if (at != wxNOT_FOUND)
        v = v.Mid(at + 1);
    if (v.empty())
        return wxString();

    wxString host, port;
    // After the closing bracket only ":port" is read; any other trailing text is ignored.
    if (v[0] == '[') { // IPv6 literal
        int close = v.Find(']');
        if (close == wxNOT_FOUND)
            return wxString();
        host = v.Left(close + 1);
        wxString rest = v.Mid(close + 1);
        if (rest.StartsWith(":"))
            port = rest.Mid(1);
    } else {
        int colon = v.Find(':', true);
        if (colon == wxNOT_FOUND) {
            host = v;
        } else {
            host = v.Left(colon);
            port = v.Mid(colon + 1);
        }
    }
    if (host.empty() || host == "[]")
        return wxString();
    // The port must be 1 to 65535; "0" or "70000" rejects the whole value.
    unsigned long p = 0;
    if (port.empty())
        port = defaultPort;
    else if (!port.ToULong(&p) || p == 0 || p > 65535)
        return wxString();
    return host + ":" + port;
}

wxString GetSystemProxy()
{
    wxString value;
    // HTTP_PROXY is read only when http_proxy is unset or empty.
    if (!wxGetEnv("http_proxy", &value) || value.empty())
        wxGetEnv("HTTP_PROXY", &value);
    return ReduceProxyValue(value);
}
