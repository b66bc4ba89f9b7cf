// The address book's contacts file (vCard text the player hands us): read
// into people.
//
// Oracles: at most kMaxPeople people, numbered 1, 2, ... in order; every
// e-mail address and phone number has a value.

#include "common/FuzzSupport.h"

#include "platform/services/ContactsReader.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<ContactPerson> people = ContactsReader::ParseVCards(text);
    FUZZ_CHECK(people.size() <= ContactsReader::kMaxPeople);
    for (size_t i = 0; i < people.size(); ++i) {
        FUZZ_CHECK(people[i].recordId == int(i) + 1);
        for (const auto& email : people[i].emails)
            FUZZ_CHECK(!email.second.empty());
        for (const auto& phone : people[i].phones)
            FUZZ_CHECK(!phone.second.empty());
    }
    return 0;
}
