/*
 * Turns the address book into JSON in three shapes: a plain list, a directory by e-mail address,
 * and records by position. Each reader takes its people from People(), which yields none without
 * permission, and the records share the same name and image helpers.
 */
#include "publisher_sdk/screens/LMAddressBookUtils.h"

#include "platform/services/ContactsReader.h"

#include <string>
#include <vector>

using nlohmann::json;

namespace LMAddressBookUtils {

namespace {

bool gCanSendText = false;

std::vector<ContactPerson> People()
{
    if (ContactsReader::RequestAccess() != ContactsReader::AUTHORIZED)
        return {};
    return ContactsReader::ReadPeople();
}

bool HasName(const ContactPerson& person)
{
    // One part is enough. NameOf puts the space in even when the other part is empty, so callers
    // test this first to avoid a name that is only a space.
    return !person.firstName.empty() || !person.lastName.empty();
}

std::string NameOf(const ContactPerson& person)
{
    return person.firstName + " " + person.lastName;
}

std::string ImageOf(const ContactPerson& person)
{
    return "lumeret-contactimage://" + std::to_string(person.recordId);
}

json LabelledDictionary(const std::vector<std::pair<std::string, std::string>>& values)
{
    json dictionary = json::object();
    for (const auto& [label, value] : values)
        if (!label.empty() && !value.empty())
            dictionary[label] = value;
    return dictionary;
}

}  // namespace

json GetEmailAddresses()
{
    json addresses = json::array();
    for (const ContactPerson& person : People())
        for (const auto& email : person.emails)
            addresses.push_back(email.second);
    return addresses;
}

json GetEmailAddressesNamesAndContactIds()
{
    json directory = json::object();
    for (const ContactPerson& person : People()) {
        if (person.emails.empty())
            continue;
        json entry = json::object();
        if (HasName(person))
            entry["name"] = NameOf(person);
        if (person.recordId > 0)
            entry["image"] = ImageOf(person);
        // Only the first address becomes a key; an entry with neither name nor image is still
        // stored, as an empty object.
        directory[person.emails.front().second] = entry;
    }
    return directory;
}

json GetContacts(int kinds, int /*required*/)
{
    json contacts = json::object();
    const std::vector<ContactPerson> people = People();
    for (size_t index = 0; index < people.size(); ++index) {
        const ContactPerson& person = people[index];
        if (!HasName(person))
            continue;
        json record{{"name", NameOf(person)}};
        // Set by a filled e-mail or phone dictionary only: a name and an image alone do not get a
        // person listed.
        bool listed = false;
        // The bit test binds tighter than &&. With kinds 10 (8 + 2) the image and the e-mails are
        // asked for, the phones are not.
        if (kinds & kKindImage && person.recordId > 0)
            record["image"] = ImageOf(person);
        if (kinds & kKindEmails) {
            json emails = LabelledDictionary(person.emails);
            if (!emails.empty()) {
                record["emaildict"] = emails;
                listed = true;
            }
        }
        if (kinds & kKindPhones && DeviceCanSendText()) {
            json phones = LabelledDictionary(person.phones);
            if (!phones.empty()) {
                record["phonedict"] = phones;
                listed = true;
            }
        }
        if (listed)
            contacts[std::to_string(index)] = record;
    }
    return contacts;
}

void RequestAddressBookPermissionsIfRequired()
{
    ContactsReader::RequestAccess();
}

bool DeviceCanSendText()
{
    return gCanSendText;
}

void SetDeviceCanSendTextForTests(bool canSend)
{
    gCanSendText = canSend;
}

}  // namespace LMAddressBookUtils
