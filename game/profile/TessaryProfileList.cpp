#include "game/profile/TessaryProfileList.h"

#include "game/profile/iPhoneGamerProfile.h"

#include "core/files/FileSystem.h"

#include <string>

TessaryProfileList::~TessaryProfileList()
{
    // The profile's stores are written while its class is still whole.
    LogOutProfile();
}

std::unique_ptr<GamerProfile> TessaryProfileList::CreateProfileObject()
{
    return std::make_unique<iPhoneGamerProfile>(levels_);
}

void TessaryProfileList::RemoveProfileData(const char* name)
{
    // The name is a listed one, checked as one plain folder name.
    for (const char* section : {"progress", "results", "stats", "achievements"}) {
        const std::string file = std::string(name) + "/" + section;
        FileSystem::RemoveFile(file.c_str(), nullptr, ProfileList::kDirectory);
        FileSystem::RemoveFile((file + ".alt").c_str(), nullptr, ProfileList::kDirectory);
    }
}
