/*
 * Keeps names, selection and the logged-in object in step. Names enter through LoadList() or
 * AddAvailableProfile(), both behind IsValidProfileName(), and the other methods find them by
 * index. Logging in and deleting move the selection in memory; SaveList() or Close() writes it to
 * the file.
 */
#include "game/profile/ProfileList.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/profiles/GamerProfile.h"

#include <cstring>
#include <string>

// Defined here because the header only forward-declares GamerProfile, and unique_ptr needs the
// full type to delete it.
ProfileList::~ProfileList() = default;

bool ProfileList::IsValidProfileName(const char* name)
{
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    if (length == 0 || length > kMaxNameLength || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so that bytes from 0x80 up pass: 0xC3 is 195 here, but as a signed char it
        // would be -61 and be refused as below 0x20.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

bool ProfileList::LoadList()
{
    FileReader reader(kFileName, nullptr, kDirectory);
    if (!reader.IsOpen())
        return false;
    uint32_t count = 0;
    if (!reader.ReadValue(count) || count > kMaxProfiles) {
        gConsole.PrintErrorf(CHANNEL_FILES, "ProfileList: %s holds no list that reads (%u names); the list stays",
                             kFileName, count);
        return false;
    }
    DynArray<NameString> names;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        char text[kMaxNameLength + 1];
        // The length is checked before the read because text holds 63 bytes and a terminator.
        if (!reader.ReadValue(length) || length > kMaxNameLength || !reader.Read(text, length)) {
            gConsole.PrintErrorf(CHANNEL_FILES, "ProfileList: %s is cut short at name %u; the list stays", kFileName,
                                 i);
            return false;
        }
        text[length] = '\0';
        // A length that differs means a zero byte inside the name: 5 bytes "ab", 0, "cd" measure
        // 2.
        if (std::strlen(text) != length || !IsValidProfileName(text)) {
            gConsole.PrintErrorf(CHANNEL_FILES,
                                 "ProfileList: %s names a profile that is no folder name; the list stays", kFileName);
            return false;
        }
        names.Add(NameString(text));
    }
    uint32_t selected = kNone;
    if (count > 0 && !reader.ReadValue(selected)) {
        gConsole.PrintErrorf(CHANNEL_FILES, "ProfileList: %s is cut short before its selection; the list stays",
                             kFileName);
        return false;
    }
    // The members change only now that everything was read, which is how each early return keeps
    // the old list.
    names_ = names;
    // Compared before narrowing, since 256 would turn into index 0. With 3 names, a stored 3 or
    // more gives kNone.
    selected_ = selected < count ? uint8_t(selected) : kNone;
    return true;
}

bool ProfileList::SaveList() const
{
    FileWriter writer(kFileName, nullptr, kDirectory);
    if (!writer.IsOpen())
        return false;
    bool ok = writer.WriteValue(uint32_t(names_.Count()));
    for (const NameString& name : names_) {
        const char* text = name.c_str() ? name.c_str() : "";
        const uint32_t length = uint32_t(std::strlen(text));
        // After the first failure ok stays false and the remaining writes are skipped.
        ok = ok && writer.WriteValue(length) && writer.Write(text, length);
    }
    if (names_.Count() > 0)
        ok = ok && writer.WriteValue(uint32_t(selected_));
    if (!ok) {
        writer.Discard();
        return false;
    }
    return writer.Close();
}

bool ProfileList::AddAvailableProfile(const char* name)
{
    if (!IsValidProfileName(name)) {
        gConsole.PrintWarningf(CHANNEL_FILES, "ProfileList: \"%s\" cannot name a profile", name ? name : "");
        return false;
    }
    // At most 255 names means indices 0 to 254, which leaves 255 free for kNone.
    if (uint32_t(names_.Count()) >= kMaxProfiles || IsProfileAvailable(name))
        return false;
    names_.Add(NameString(name));
    return true;
}

uint8_t ProfileList::FindProfileIndex(const char* name) const
{
    if (!name)
        return kNone;
    for (int i = 0; i < names_.Count(); ++i)
        if (names_[i].c_str() && std::strcmp(names_[i].c_str(), name) == 0)
            return uint8_t(i);
    return kNone;
}

const char* ProfileList::GetAvailableProfileName(int index) const
{
    return index >= 0 && index < names_.Count() ? names_[index].c_str() : nullptr;
}

const char* ProfileList::GetLastLoggedInProfileName() const
{
    // Covers kNone too: 255 is never below a count of at most 255.
    return selected_ < names_.Count() ? names_[selected_].c_str() : nullptr;
}

bool ProfileList::LogInProfile(const char* name)
{
    const uint8_t index = FindProfileIndex(name);
    if (loggedIn_ || index == kNone)
        return false;
    loggedIn_ = CreateProfileObject();
    if (!loggedIn_)
        return false;
    // A failed log-in drops the object again and leaves the old selection.
    if (!loggedIn_->Initialize(names_[index].c_str())) {
        loggedIn_.reset();
        return false;
    }
    selected_ = index;
    return true;
}

void ProfileList::LogOutProfile()
{
    loggedIn_.reset();
}

bool ProfileList::DeleteProfile(const char* name)
{
    const uint8_t index = FindProfileIndex(name);
    if (index == kNone)
        return false;
    // A copy, because name may point into the profile object, which LogOutProfile() destroys, or
    // into the list entry removed below.
    const std::string removed = names_[index].c_str();
    // Logged out before the files go; otherwise a store still queued could write them anew.
    if (loggedIn_ && loggedIn_->GetName() && removed == loggedIn_->GetName())
        LogOutProfile();
    RemoveProfileData(removed.c_str());
    names_.RemoveAt(index);
    // Names after the removed one move down: with 3 selected, deleting 1 selects 2, while deleting
    // 5 changes nothing. kNone is tested first, or 255 would become 254.
    if (selected_ == index)
        selected_ = kNone;
    else if (selected_ != kNone && selected_ > index)
        --selected_;
    return true;
}

void ProfileList::Close()
{
    // Saved first, since after the release below an empty list would be written. A failed save
    // does not stop the closing.
    SaveList();
    LogOutProfile();
    names_.Release();
    selected_ = kNone;
}
