// reliability_profile_child store FOLDER PREFIX COUNT
// reliability_profile_child list FOLDER
//
// One game's profile on the documents FOLDER (mounted as "project"). "store"
// logs the profile in, prints "ready" and waits for a line on its standard
// input, so that every store of two children runs after both logged in;
// then, COUNT times, it records level "<PREFIX>NN" (score NN * 10, flag
// "MissionDone_Normal"), raises the counter "<PREFIX>Wins" to NN and stores
// the results and the stats. "list" logs in and prints what the profile
// holds: "score ID N" and "stat NAME N" lines. Exits 0 when every store was
// queued, 3 otherwise, 2 on bad arguments.

#include "game/profile/ProfileClasses.h"
#include "game/profile/iPhoneGamerProfile.h"

#include "core/base/Platform.h"
#include "core/files/FileSystem.h"
#include "core/profiles/GamerProfile.h"
#include "core/resources/ResourceManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool StoreLevels(iPhoneGamerProfile& profile, const std::string& prefix, int count)
{
    std::printf("ready\n");
    std::fflush(stdout);
    char go[16];
    if (!std::fgets(go, sizeof(go), stdin))
        return false;
    bool queued = true;
    for (int level = 1; level <= count; ++level) {
        char id[64];
        std::snprintf(id, sizeof(id), "%s%02d", prefix.c_str(), level);
        profile.StoreMissionScore(id, uint32_t(level * 10));
        profile.RaiseMissionFlag(id, "MissionDone_Normal");
        profile.UpdateUnsignedStatValue((prefix + "Wins").c_str(), uint32_t(level));
        queued = profile.StoreResults() && profile.StoreStats() && queued;
        GamerProfile::WaitForStores();
    }
    return queued;
}

void List(const iPhoneGamerProfile& profile)
{
    for (const VKTGamerProfileMissionEntry* entry : profile.GetResults().missions)
        if (entry)
            std::printf("score %s %u%s\n", entry->id.c_str(), entry->score,
                        profile.CheckMissionFlag(entry->id.c_str(), "MissionDone_Normal") ? " done" : "");
    for (const VKTGamerProfileStatEntry* stat : profile.GetStats().stats)
        if (stat)
            std::printf("stat %s %u\n", stat->name.c_str(), stat->value);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool store = argc == 5 && std::strcmp(argv[1], "store") == 0;
    const bool list = argc == 3 && std::strcmp(argv[1], "list") == 0;
    if (!store && !list) {
        std::fprintf(stderr, "usage: reliability_profile_child store FOLDER PREFIX COUNT | list FOLDER\n");
        return 2;
    }
    InitializePlatform(nullptr);
    // The achievements section is a list of component classes made by name.
    RegisterProfileClasses();
    FileSystem::UnmountAll();
    if (!FileSystem::MountDirectory("project", argv[2]) || !gResourceManager.Start(true))
        return 3;
    bool ok = true;
    {
        iPhoneGamerProfile profile;
        ok = profile.Initialize(iPhoneGamerProfile::kDefaultName);
        if (ok && store)
            ok = StoreLevels(profile, argv[3], std::atoi(argv[4]));
        if (ok && list)
            List(profile);
    }
    GamerProfile::WaitForStores();
    gResourceManager.Stop();
    FileSystem::UnmountAll();
    std::fflush(stdout);
    return ok ? 0 : 3;
}
