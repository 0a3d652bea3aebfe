#include "updater/LoginLogic.h"

#include "platform/Md5.h"
#include "update_client/UpdateFetch.h"

#include <wx/intl.h>
#include <wx/uri.h>

const std::vector<AccountChoice>& CreditChoices()
{
    static const std::vector<AccountChoice> choices = {
        {"0", wxTRANSLATE("No single reference to your name or email")},
        {"1", wxTRANSLATE("Only your name will be shown")},
        {"2", wxTRANSLATE("Both your name and email will be shown")},
    };
    return choices;
}

const std::vector<AccountChoice>& LayoutChoices()
{
    static const std::vector<AccountChoice> choices = {
        {"blue", wxTRANSLATE("blue")},     {"green", wxTRANSLATE("green")},   {"grey", wxTRANSLATE("grey")},
        {"orange", wxTRANSLATE("orange")}, {"red", wxTRANSLATE("red")},       {"violet", wxTRANSLATE("violet")},
        {"yellow", wxTRANSLATE("yellow")},
    };
    return choices;
}

// The most private choice: nothing of the user is shown unless they ask.
const char* const kDefaultCreditKey = "0";
const char* const kDefaultLayoutKey = "blue";

wxString ChoiceKeyOf(const wxString& shown, const std::function<wxString(const char*)>& translate)
{
    for (const auto* table : {&CreditChoices(), &LayoutChoices()})
        for (const AccountChoice& c : *table)
            if (translate(c.text) == shown)
                return c.key;
    return wxString();
}

AccountField CheckNewAccount(const NewAccount& account, wxString* message)
{
    if (account.name.empty()) {
        *message = _("Empty username!");
        return AccountField::Name;
    }
    if (account.password.empty()) {
        *message = _("Empty password!");
        return AccountField::Password;
    }
    if (account.friendlyName.empty()) {
        *message = _("Empty friendlyname!");
        return AccountField::FriendlyName;
    }
    if (account.email.empty()) {
        *message = _("Invalid email!");
        return AccountField::Email;
    }
    if (account.confirmation != account.password) {
        *message = _("Different passwords, try again!");
        return AccountField::Confirmation;
    }
    message->clear();
    return AccountField::None;
}

LoginAnswer TryLogin(const wxString& name, const wxString& typedPassword, wxString* digest)
{
    *digest = Md5OfText(typedPassword);
    return ReadTryLoginAnswer(UpdateFetch(TryLoginAddress(name, *digest)));
}

wxString LoginAddressForDisplay(const wxString& name)
{
    return TryLoginAddress(name, wxString());
}

bool CreateAccount(const NewAccount& account, wxString* message)
{
    return ReadCreateLoginAnswer(UpdateFetch(CreateLoginAddress(account)), message);
}

wxString UpdateServerHost()
{
    return wxURI(UpdateServerBase()).GetServer();
}
