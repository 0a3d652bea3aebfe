#include "plugin_host/CoverFileName.h"
#include "plugin_host/plugin_api.h"

#include "tests/support/WxPrint.h"

#include <gtest/gtest.h>

namespace {

TEST(CoverFileName, NameThenPartWordAndNothingThatLeavesTheFolder)
{
    struct Case {
        const char* name;
        uint32_t part;
        const char* file;
    } cases[] = {
        {"Best of 2004", SF_PART_FRONT, "Best_of_2004-front.jpg"},
        {"Best of 2004", SF_PART_BACK, "Best_of_2004-back.jpg"},
        {"Halo", SF_PART_CD1, "Halo-cd.jpg"},
        {"Halo", SF_PART_CD2, "Halo-cd2.jpg"},
        {"Halo", SF_PART_CD4, "Halo-cd4.jpg"},
        {"Halo", SF_PART_INSIDE, "Halo-inside.jpg"},
        {"Halo", SF_PART_INLAY, "Halo-inlay.jpg"},
        {"AC/DC: Live", SF_PART_CD1, "AC_DC__Live-cd.jpg"},
        {"..\\..\\up", SF_PART_FRONT, ".._.._up-front.jpg"},
        {"a*b?c\"d<e>f|g", SF_PART_FRONT, "a_b_c_d_e_f_g-front.jpg"},
        {"tab\there\nnew\x7f", SF_PART_FRONT, "tab_here_new_-front.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CoverFileName(wxString::FromUTF8(c.name), c.part), c.file) << c.name;
    // Letters of other scripts stay.
    EXPECT_EQ(CoverFileName(wxString::FromUTF8("Caf\xC3\xA9 del Mar"), SF_PART_FRONT),
              wxString::FromUTF8("Caf\xC3\xA9_del_Mar-front.jpg"));
}

} // namespace
