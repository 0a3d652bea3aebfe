#pragma once
// Three-part file versions as the update server announces them and as the
// local files carry them. No GUI; any thread.

#include <wx/string.h>

// Reads a decimal number the lenient way the server's answers need: leading
// blanks (tab, line feed, carriage return, space), one optional "-", blanks
// again, then digits up to the first other character. No digits gives 0;
// values beyond the int range are clamped.
int ParseDecimal(const wxString& text);

struct UpdateVersion {
    // Not "major"/"minor": glibc defines macros of those names.
    int vmajor = 0;
    int vminor = 0;
    int vrelease = 0;

    UpdateVersion() = default;
    UpdateVersion(int a, int b, int c) : vmajor(a), vminor(b), vrelease(c) {}

    // "2.3.4", "2, 3, 4, 0" (the resource form) or "1.2.3.4" (extra parts
    // dropped); anything without three parts is 0.0.0.
    static UpdateVersion Parse(const wxString& text);
    // "%d.%d.%d".
    wxString Format() const;
    // The version just below: 1.2.0 -> 1.1.9, 2.0.0 -> 1.9.9, 0.0.0 -> 0.9.9.
    UpdateVersion StepDown() const;

    bool operator<(const UpdateVersion& o) const;
    bool operator==(const UpdateVersion& o) const;
    bool operator!=(const UpdateVersion& o) const { return !(*this == o); }
    bool operator>=(const UpdateVersion& o) const { return !(*this < o); }
};
