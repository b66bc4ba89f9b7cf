#pragma once
// LMAddressBookUtils: the address book's people as the social forms send
// them (platform/services/ContactsReader.h). Every reader first asks for
// the player's permission when it was never asked, and reads nothing
// without it: no permission or no people gives an empty answer.
//
// Contact record: "name" ("first last", when either is there), "image"
// ("lumeret-contactimage://<record id>"), "emaildict" and "phonedict"
// (label to value; values without a label are left out, a later value of
// a label replaces an earlier one).
//
// Main thread.

#include <nlohmann/json.hpp>

namespace LMAddressBookUtils {

constexpr int kKindEmails = 2;
constexpr int kKindPhones = 4;
constexpr int kKindImage = 8;

// Every e-mail address of every person, in order.
nlohmann::json GetEmailAddresses();
// Each person's first address to {"name", "image"}; a later person with the same address wins.
nlohmann::json GetEmailAddressesNamesAndContactIds();
// Position in the address book ("0", "1", ...) to contact record, for
// people with a name and an "emaildict" or a "phonedict". Phones only
// where the device can send text messages. required is not consulted.
nlohmann::json GetContacts(int kinds, int required);
void RequestAddressBookPermissionsIfRequired();

// This platform sends no text messages; tests may say otherwise.
bool DeviceCanSendText();
void SetDeviceCanSendTextForTests(bool canSend);

}  // namespace LMAddressBookUtils
