#include "update_client/UpdateVersion.h"

#include "update_client/UpdateProtocol.h"

#include <climits>

namespace {
bool IsBlank(wxUniChar c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
} // namespace

int ParseDecimal(const wxString& text)
{
    auto it = text.begin();
    const auto end = text.end();
    while (it != end && IsBlank(*it))
        ++it;
    bool negative = false;
    if (it != end && *it == '-') {
        negative = true;
        ++it;
    }
    while (it != end && IsBlank(*it))
        ++it;
    long long value = 0;
    for (; it != end && *it >= '0' && *it <= '9'; ++it) {
        value = value * 10 + (static_cast<int>((*it).GetValue()) - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // keep reading, stay bounded
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

UpdateVersion UpdateVersion::Parse(const wxString& text)
{
    if (text.empty())
        return UpdateVersion();
    wxArrayString parts = SplitTokens(text, ".", 3);
    if (parts.size() != 3)
        parts = SplitTokens(text, ", ", 3);
    if (parts.size() != 3)
        return UpdateVersion();
    return UpdateVersion(ParseDecimal(parts[0]), ParseDecimal(parts[1]), ParseDecimal(parts[2]));
}

wxString UpdateVersion::Format() const
{
    return wxString::Format("%d.%d.%d", vmajor, vminor, vrelease);
}

UpdateVersion UpdateVersion::StepDown() const
{
    UpdateVersion v = *this;
    // The numbers come from outside; INT_MIN - 1 must not overflow.
    if (v.vrelease == INT_MIN || --v.vrelease < 0) {
        v.vrelease = 9;
        if (v.vminor == INT_MIN || --v.vminor < 0) {
            v.vminor = 9;
            if (v.vmajor == INT_MIN || --v.vmajor < 0)
                v.vmajor = 0;
        }
    }
    return v;
}

bool UpdateVersion::operator<(const UpdateVersion& o) const
{
    if (vmajor != o.vmajor)
        return vmajor < o.vmajor;
    if (vminor != o.vminor)
        return vminor < o.vminor;
    return vrelease < o.vrelease;
}

bool UpdateVersion::operator==(const UpdateVersion& o) const
{
    return vmajor == o.vmajor && vminor == o.vminor && vrelease == o.vrelease;
}
