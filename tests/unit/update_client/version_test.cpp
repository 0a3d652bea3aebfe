#include "tests/support/WxPrint.h"
#include "update_client/UpdateVersion.h"

#include <gtest/gtest.h>

static std::ostream& operator<<(std::ostream& os, const UpdateVersion& v)
{
    return os << v.Format().utf8_str().data();
}

namespace {

TEST(UpdateVersion, ParsesBothFormsAndNothingElse)
{
    struct Case {
        const char* text;
        UpdateVersion version;
    } cases[] = {
        {"2.3.4", {2, 3, 4}},
        {"2, 3, 4, 0", {2, 3, 4}},
        {"1.2.3.4", {1, 2, 3}},
        {"1, 2, 0, 0", {1, 2, 0}},
        {"2.3", {0, 0, 0}},
        {"", {0, 0, 0}},
        {"garbage", {0, 0, 0}},
        {"1..2...3", {1, 2, 3}},
        {"10.x.3", {10, 0, 3}},
        {" 1.-2.3", {1, -2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateVersion::Parse(c.text), c.version) << c.text;
    EXPECT_EQ(UpdateVersion(2, 3, 4).Format(), "2.3.4");
}

TEST(UpdateVersion, StepDownBorrowsWithNines)
{
    EXPECT_EQ(UpdateVersion(1, 2, 0).StepDown(), UpdateVersion(1, 1, 9));
    EXPECT_EQ(UpdateVersion(2, 0, 0).StepDown(), UpdateVersion(1, 9, 9));
    EXPECT_EQ(UpdateVersion(0, 0, 0).StepDown(), UpdateVersion(0, 9, 9));
    EXPECT_EQ(UpdateVersion(1, 2, 3).StepDown(), UpdateVersion(1, 2, 2));
}

TEST(UpdateVersion, OrdersMajorThenMinorThenRelease)
{
    EXPECT_LT(UpdateVersion(1, 9, 9), UpdateVersion(2, 0, 0));
    EXPECT_LT(UpdateVersion(2, 2, 9), UpdateVersion(2, 3, 0));
    EXPECT_LT(UpdateVersion(2, 3, 3), UpdateVersion(2, 3, 4));
    EXPECT_FALSE(UpdateVersion(2, 3, 4) < UpdateVersion(2, 3, 4));
    EXPECT_TRUE(UpdateVersion(2, 3, 4) >= UpdateVersion(2, 3, 4));
    EXPECT_FALSE(UpdateVersion(1, 10, 0) < UpdateVersion(1, 9, 0)); // numbers, not text
}

TEST(ParseDecimal, LenientLikeTheServerAnswersNeed)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42}, {" \t\r\n7x", 7}, {"- 5", -5}, {"-", 0}, {"", 0}, {"abc", 0},
        {"+3", 0}, {"99999999999999999999", 2147483647}, {"-99999999999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

} // namespace
