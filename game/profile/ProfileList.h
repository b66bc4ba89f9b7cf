#pragma once
// ProfileList: the names of the player profiles on this device, which of
// them was logged in last, and the one profile object that is logged in.
// Stored in the file "iPhoneProfiles" under "project" (little-endian, no
// header): u32 count, per name u32 length and the bytes (no terminator),
// then, when the count is above 0, the u32 selected index (255: none).
//
// A profile's name becomes the folder of its files, so only a name that
// makes one plain folder is listed: 1 to kMaxNameLength bytes, no "/" or
// "\\", not "." or "..", no control characters. The file is outside bytes
// too: a count above 255, a name that is not a valid name, or a file cut
// short stops the read, logged, and the list stays as it was.
//
// What depends on the game (making the profile object, removing a
// profile's files) is supplied by a subclass. Application thread.

#include "core/containers/DynArray.h"
#include "core/text/NameString.h"

#include <cstdint>
#include <memory>

class GamerProfile;

class ProfileList {
public:
    static constexpr const char* kFileName = "iPhoneProfiles";
    static constexpr const char* kDirectory = "project";
    static constexpr uint32_t kMaxProfiles = 255;
    static constexpr uint8_t kNone = 255;
    static constexpr uint32_t kMaxNameLength = 63;

    ProfileList() = default;
    // Logs the profile out (its queued stores are written first).
    virtual ~ProfileList();
    ProfileList(const ProfileList&) = delete;
    ProfileList& operator=(const ProfileList&) = delete;

    // Whether a name can be a profile's (and its folder's) name.
    static bool IsValidProfileName(const char* name);

    // --- the file -----------------------------------------------------------------------------
    // False, the list unchanged, when the file is missing or damaged (logged).
    bool LoadList();
    // False when the file could not be written (the previous one stays).
    bool SaveList() const;

    // --- names ----------------------------------------------------------------------------------
    // False when the name is not valid, already listed, or 255 are listed;
    // the file is not written.
    bool AddAvailableProfile(const char* name);
    bool IsProfileAvailable(const char* name) const { return FindProfileIndex(name) != kNone; }
    // Case-sensitive; kNone when not listed.
    uint8_t FindProfileIndex(const char* name) const;
    int GetAvailableProfilesNumber() const { return names_.Count(); }
    const char* GetAvailableProfileName(int index) const;
    // The name at the selected index; null when none.
    const char* GetLastLoggedInProfileName() const;
    uint8_t GetSelectedIndex() const { return selected_; }

    // --- logging in -----------------------------------------------------------------------------
    // Refused while a profile is logged in or when the name is not listed;
    // otherwise the profile object is made, becomes the logged-in one and
    // logs in (reset, then every section loaded); the name is selected.
    bool LogInProfile(const char* name);
    // The logged-in profile goes (its stores written first); the selection stays.
    void LogOutProfile();
    GamerProfile* GetLoggedInProfile() const { return loggedIn_.get(); }
    // Logs the profile out when it is this one, removes its files
    // (RemoveProfileData) and its name; the selection follows the names
    // (none when it was this one). False when the name is not listed.
    bool DeleteProfile(const char* name);
    // SaveList, then the profile logged out and the list emptied.
    void Close();

protected:
    // An uninitialised profile object of the game's kind.
    virtual std::unique_ptr<GamerProfile> CreateProfileObject() = 0;
    // Removes the files of a (valid, listed) profile name.
    virtual void RemoveProfileData(const char* name) = 0;

private:
    std::unique_ptr<GamerProfile> loggedIn_;
    DynArray<NameString> names_;
    uint8_t selected_ = kNone;
};
