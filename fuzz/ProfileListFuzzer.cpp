// The profile list file "iPhoneProfiles" as the device holds it, read by
// ProfileList::LoadList into a list that already names one profile.
//
// Oracles: a refused file leaves the list as it was; an accepted one lists
// at most 255 names, each a plain folder name, with a selection that is
// none or one of them, and saved and loaded again gives the same list.

#include "common/FuzzSupport.h"

#include "game/profile/ProfileList.h"

#include "core/files/FileSystem.h"
#include "core/profiles/GamerProfile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class FuzzList : public ProfileList {
protected:
    std::unique_ptr<GamerProfile> CreateProfileObject() override { return nullptr; }
    void RemoveProfileData(const char*) override {}
};

std::string gFile;

std::vector<std::string> Names(const ProfileList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetAvailableProfilesNumber(); ++i)
        names.push_back(list.GetAvailableProfileName(i));
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    char folder[] = "/tmp/fuzz_profile_list_XXXXXX";
    if (!mkdtemp(folder) || !FileSystem::MountDirectory("project", folder))
        std::abort();
    gFile = std::string(folder) + "/" + ProfileList::kFileName;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(gFile.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);

    FuzzList list;
    FUZZ_CHECK(list.AddAvailableProfile("Kept"));
    if (!list.LoadList()) {
        FUZZ_CHECK(Names(list) == std::vector<std::string>{"Kept"});
        return 0;
    }
    const std::vector<std::string> names = Names(list);
    FUZZ_CHECK(names.size() <= ProfileList::kMaxProfiles);
    for (const std::string& name : names)
        FUZZ_CHECK(ProfileList::IsValidProfileName(name.c_str()));
    FUZZ_CHECK(list.GetSelectedIndex() == ProfileList::kNone || list.GetSelectedIndex() < names.size());
    FUZZ_CHECK(list.SaveList());
    FuzzList again;
    FUZZ_CHECK(again.LoadList());
    FUZZ_CHECK(Names(again) == names && again.GetSelectedIndex() == list.GetSelectedIndex());
    return 0;
}
