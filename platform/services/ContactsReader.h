#pragma once
// ContactsReader: the phone's address book on this platform: the people of
// a contacts file in vCard form, "<device>/Contacts/Contacts.vcf" (the
// player's own, exported from any address book), read only with the
// player's permission. The permission is kept in
// "<device>/Contacts/Authorization" ("granted" or "denied"); until it is
// decided, RequestAccess asks the player through the prompt the
// application installed (none installed: the question stays open and
// nothing is read).
//
// vCard lines read: BEGIN/END:VCARD, N (last;first), FN (when there is no
// N), EMAIL and TEL with their TYPE as the label; folded lines are joined.
// The file is outside input: at most kMaxFileBytes and kMaxPeople, lines
// without a ":" are skipped.
//
// Photos: "<device>/Contacts/Photos/<record id>.png", one PNG per person of
// the file (at most kMaxPhotoBytes), read with the same permission.
//
// Main thread.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ContactPerson {
    // 1, 2, ... in the file's order (the address book's record id).
    int recordId = 0;
    std::string firstName;
    std::string lastName;
    // (label, value); the label is empty when the card gives none.
    std::vector<std::pair<std::string, std::string>> emails;
    std::vector<std::pair<std::string, std::string>> phones;
};

namespace ContactsReader {

enum Authorization { NOT_DETERMINED = 0, DENIED = 1, AUTHORIZED = 2 };

constexpr size_t kMaxFileBytes = 4u * 1024 * 1024;
constexpr size_t kMaxPeople = 5000;
constexpr size_t kMaxPhotoBytes = 1024u * 1024;

// "<device>/Contacts".
std::string Folder();
Authorization Status();
// The question for the player: true grants. Null: no one to ask.
void SetPermissionPrompt(std::function<bool()> prompt);
// Asks when the question is open and a prompt is installed, keeps the answer; the status afterwards.
Authorization RequestAccess();
// Forgets the answer (the question is open again).
void ResetAuthorization();

// The people of the contacts file; none without permission or without the file.
std::vector<ContactPerson> ReadPeople();
// The PNG bytes of a person's photo; empty without permission, for a record
// id no person of the file has, without a photo file or for a larger one.
std::string PhotoData(int recordId);
// The people of vCard text (no permission involved).
std::vector<ContactPerson> ParseVCards(const std::string& text);

}  // namespace ContactsReader
