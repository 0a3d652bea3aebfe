#include "updater/LoginLogic.h"

#include "tests/support/WxPrint.h"

#include <gtest/gtest.h>

namespace {

TEST(LoginLogic, ShownChoicesMapBackToTheirKeys)
{
    // A catalog that translates two of the texts.
    const auto translate = [](const char* text) -> wxString {
        if (wxString(text) == "red")
            return "rood";
        if (wxString(text) == "Only your name will be shown")
            return "Alleen je naam wordt getoond";
        return text;
    };
    EXPECT_EQ(ChoiceKeyOf("Alleen je naam wordt getoond", translate), "1");
    EXPECT_EQ(ChoiceKeyOf("Both your name and email will be shown", translate), "2");
    EXPECT_EQ(ChoiceKeyOf("No single reference to your name or email", translate), "0");
    EXPECT_EQ(ChoiceKeyOf("rood", translate), "red");
    EXPECT_EQ(ChoiceKeyOf("yellow", translate), "yellow");
    EXPECT_EQ(ChoiceKeyOf("red", translate), "");
    EXPECT_EQ(ChoiceKeyOf("", translate), "");
    EXPECT_EQ(LayoutChoices().size(), 7u);
}

TEST(LoginLogic, AccountFormIsCheckedInOrder)
{
    const NewAccount good{"jo", "pw1", "pw1", "Jo", "jo@example.org", "2", "blue"};
    struct Case {
        const char* what;
        NewAccount account;
        AccountField field;
        const char* message;
    } cases[] = {
        {"complete", good, AccountField::None, ""},
        {"no name", {"", "pw1", "pw1", "Jo", "jo@example.org", "2", "blue"}, AccountField::Name, "Empty username!"},
        {"no password", {"jo", "", "", "Jo", "jo@example.org", "2", "blue"}, AccountField::Password,
         "Empty password!"},
        {"no friendly name, no e-mail", {"jo", "pw1", "pw1", "", "", "2", "blue"}, AccountField::FriendlyName,
         "Empty friendlyname!"},
        {"no e-mail", {"jo", "pw1", "pw1", "Jo", "", "2", "blue"}, AccountField::Email, "Invalid email!"},
        {"confirmation differs in one character", {"jo", "pw1", "pw2", "Jo", "jo@example.org", "2", "blue"},
         AccountField::Confirmation, "Different passwords, try again!"},
    };
    for (const Case& c : cases) {
        wxString message = "stale";
        EXPECT_EQ(CheckNewAccount(c.account, &message), c.field) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
}

TEST(LoginLogic, DisplayedLoginAddressLeavesThePasswordOut)
{
    const wxString shown = LoginAddressForDisplay("jo doe");
    EXPECT_TRUE(shown.EndsWith("update.php?action=trylogin&username=jo%20doe&password=")) << shown;
}

} // namespace
