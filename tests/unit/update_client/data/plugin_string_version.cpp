// The older version export of plug-ins: the version as a string value.
#include <wx/string.h>

extern "C" __attribute__((visibility("default"))) wxString GetPlugin_Version()
{
    return wxString("1.4.2");
}
