/*
 * Reads contacts and photos from the device's Contacts folder, gated by an answer kept in a small
 * text file. Status reads that file anew at each call, and RequestAccess fills it from the
 * installed prompt. ReadPeople goes from the permission check through a size-limited read to
 * ParseVCards, which unfolds lines, splits each at its first colon and builds one person per
 * complete card. PhotoData reads the people again to check that the record id exists before it
 * opens a photo.
 */
#include "platform/services/ContactsReader.h"

#include "platform/services/DeviceFolder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

std::function<bool()>& Prompt()
{
    static std::function<bool()> prompt;
    return prompt;
}

std::string AuthorizationPath()
{
    return ContactsReader::Folder() + "/Authorization";
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    // There is one part more than there are separators, so "a;;b" gives "a", "" and "b", and empty
    // text gives one empty part.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// vCard escapes: "\n", "\,", "\;", "\\".
std::string Unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at unescaped ';'.
std::vector<std::string> Components(const std::string& value)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            // The escape is copied whole so that its ';' does not split, and is undone only after
            // the split: "A\;B;C" gives "A;B" and "C".
            parts.back() += value[i];
            parts.back() += value[++i];
        } else if (value[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back() += value[i];
        }
    }
    for (std::string& part : parts)
        part = Unescape(part);
    return parts;
}

// The label of "EMAIL;TYPE=home,pref" or "TEL;CELL": the first type that is not "pref", "internet" or "voice".
std::string LabelOf(const std::vector<std::string>& parameters)
{
    // Part 0 is the property name. "TYPE=pref,home" gives "home", a bare "CELL" gives "cell", and
    // a parameter with another key, such as "CHARSET=utf-8", is passed over.
    for (size_t i = 1; i < parameters.size(); ++i) {
        std::string parameter = parameters[i];
        const size_t equals = parameter.find('=');
        if (equals != std::string::npos) {
            if (Lower(parameter.substr(0, equals)) != "type")
                continue;
            parameter = parameter.substr(equals + 1);
        }
        for (std::string type : SplitAt(parameter, ',')) {
            type.erase(std::remove(type.begin(), type.end(), '"'), type.end());
            const std::string lower = Lower(type);
            if (!lower.empty() && lower != "pref" && lower != "internet" && lower != "voice")
                return lower;
        }
    }
    return std::string();
}

// The whole file when it is a regular file of at most limit bytes.
bool ReadBounded(const std::string& path, size_t limit, std::string& text)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    const auto size = std::filesystem::file_size(path, error);
    // Checked before the buffer is sized, so an oversized file costs no memory; exactly limit
    // bytes still pass.
    if (error || size > limit)
        return false;
    text.assign(size_t(size), '\0');
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const size_t read = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    // The file may have shrunk since its size was asked, so only the bytes really read are kept.
    text.resize(read);
    return true;
}

}  // namespace

namespace ContactsReader {

std::string Folder()
{
    return DeviceFolder::SubFolder("Contacts");
}

Authorization Status()
{
    std::ifstream in(AuthorizationPath());
    std::string answer;
    // A missing or blank file, like any word but the two below, leaves the question open.
    if (!(in >> answer))
        return NOT_DETERMINED;
    if (answer == "granted")
        return AUTHORIZED;
    if (answer == "denied")
        return DENIED;
    return NOT_DETERMINED;
}

void SetPermissionPrompt(std::function<bool()> prompt)
{
    Prompt() = std::move(prompt);
}

Authorization RequestAccess()
{
    const Authorization status = Status();
    // A settled answer is not asked for again, and without a prompt nothing is written.
    if (status != NOT_DETERMINED || !Prompt())
        return status;
    const bool granted = Prompt()();
    std::error_code error;
    std::filesystem::create_directories(Folder(), error);
    std::ofstream out(AuthorizationPath(), std::ios::trunc);
    out << (granted ? "granted" : "denied") << "\n";
    // Closing flushes the text, so a failed write shows in the stream; the answer then counts as
    // undetermined and can be asked for again.
    out.close();
    return out ? (granted ? AUTHORIZED : DENIED) : NOT_DETERMINED;
}

void ResetAuthorization()
{
    std::error_code error;
    std::filesystem::remove(AuthorizationPath(), error);
}

std::vector<ContactPerson> ReadPeople()
{
    if (Status() != AUTHORIZED)
        return {};
    std::string text;
    if (!ReadBounded(Folder() + "/Contacts.vcf", kMaxFileBytes, text))
        return {};
    return ParseVCards(text);
}

std::string PhotoData(int recordId)
{
    if (recordId <= 0 || Status() != AUTHORIZED)
        return std::string();
    const std::vector<ContactPerson> people = ReadPeople();
    // Record ids count from 1 in file order, so an id is valid up to and including the number of
    // people.
    if (size_t(recordId) > people.size())
        return std::string();
    std::string bytes;
    if (!ReadBounded(Folder() + "/Photos/" + std::to_string(recordId) + ".png", kMaxPhotoBytes, bytes))
        return std::string();
    return bytes;
}

std::vector<ContactPerson> ParseVCards(const std::string& text)
{
    // Unfolds: a line beginning with a blank or a tab continues the one before.
    std::vector<std::string> lines;
    const std::string_view all(text.data(), std::min(text.size(), kMaxFileBytes));
    for (size_t start = 0; start < all.size();) {
        const size_t end = std::min(all.find('\n', start), all.size());
        std::string line(all.substr(start, end - start));
        start = end + 1;
        // The CR of a CRLF ending goes before any joining, or it would end up inside the unfolded
        // value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the one fold character is dropped: "TEL:12" followed by " 34" becomes "TEL:1234".
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back() += line.substr(1);
        else
            lines.push_back(line);
    }
    std::vector<ContactPerson> people;
    bool inCard = false;
    bool hasName = false;
    ContactPerson person;
    for (const std::string& raw : lines) {
        const size_t colon = raw.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string head = raw.substr(0, colon);
        const std::string value = raw.substr(colon + 1);
        const std::vector<std::string> parameters = SplitAt(head, ';');
        if (parameters.empty())
            continue;
        std::string name = Lower(parameters[0]);
        // A group prefix ("item1.EMAIL") names the same property.
        if (const size_t dot = name.find('.'); dot != std::string::npos)
            name = name.substr(dot + 1);
        if (name == "begin" && Lower(value) == "vcard") {
            // A BEGIN inside an open card drops what was gathered so far and starts afresh.
            inCard = true;
            hasName = false;
            person = ContactPerson();
            continue;
        }
        if (!inCard)
            continue;
        if (name == "end" && Lower(value) == "vcard") {
            inCard = false;
            // People are added at their END line, so a card cut off before it is not returned; a
            // full list ends the parsing.
            if (people.size() >= kMaxPeople)
                break;
            person.recordId = int(people.size()) + 1;
            people.push_back(std::move(person));
            // A moved-from person holds unspecified text, so it is replaced before reuse.
            person = ContactPerson();
        } else if (name == "n") {
            const std::vector<std::string> parts = Components(value);
            person.lastName = parts.size() > 0 ? parts[0] : std::string();
            person.firstName = parts.size() > 1 ? parts[1] : std::string();
            // N replaces a name taken from an earlier FN, and hasName makes a later FN ignored, so
            // their order in the card does not matter.
            hasName = true;
        } else if (name == "fn" && !hasName) {
            person.firstName = Unescape(value);
        } else if (name == "email" && !value.empty()) {
            person.emails.emplace_back(LabelOf(parameters), Unescape(value));
        } else if (name == "tel" && !value.empty()) {
            person.phones.emplace_back(LabelOf(parameters), Unescape(value));
        }
    }
    return people;
}

}  // namespace ContactsReader
