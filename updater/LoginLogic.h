#pragma once
// What the login and account dialogs decide, without the dialogs. No GUI.

#include "update_client/UpdateProtocol.h"

#include <wx/string.h>

#include <functional>
#include <utility>
#include <vector>

// A drop-down choice of the account form: the key the server receives and
// the (untranslated) text the user sees.
struct AccountChoice {
    const char* key;
    const char* text;
};
const std::vector<AccountChoice>& CreditChoices();
const std::vector<AccountChoice>& LayoutChoices();
// The choices preset in the form.
extern const char* const kDefaultCreditKey;
extern const char* const kDefaultLayoutKey;

// The key of a shown (translated) text: looked up among the credit texts
// first, then the layout texts; empty when it is neither.
wxString ChoiceKeyOf(const wxString& shown, const std::function<wxString(const char*)>& translate);

// The first field of the account form that is not acceptable, checked in the
// order the form asks: name, password, friendly name, e-mail, confirmation.
enum class AccountField { None, Name, Password, FriendlyName, Email, Confirmation };
AccountField CheckNewAccount(const NewAccount& account, wxString* message);

// "trylogin" for a typed password: the digest of the password is sent (and
// stored after an acceptance). *digest gets it.
LoginAnswer TryLogin(const wxString& name, const wxString& typedPassword, wxString* digest);
// The login address as shown in an error: without the password's value.
wxString LoginAddressForDisplay(const wxString& name);

// "createlogin"; true when the server created the account, else *message is
// the server's text (a message identifier to translate).
bool CreateAccount(const NewAccount& account, wxString* message);

// The host of the update server, for the account dialog's title.
wxString UpdateServerHost();
