// The profile's stores against another process's: a store that finds a newer
// copy folds it in on the resource thread while the application thread reads
// a scene. The fold reads the profile's records without the process-wide load
// scope, which belongs to the application thread's read: that read keeps its
// own scope (its map, its end) from its first property to its last, and no
// scope is ever opened or closed on the resource thread.

#include "game/profile/ProfileClasses.h"
#include "game/profile/iPhoneGamerProfile.h"

#include "engine/core/files/TestSupport.h"

#include "core/base/Platform.h"
#include "core/files/FileSystem.h"
#include "core/profiles/GamerProfile.h"
#include "core/reflection/LoadScope.h"
#include "core/resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<int> gScopesClosedElsewhere{0};
std::thread::id gApplicationThread;
LoadScopeEndHandler gPreviousHandler = nullptr;

void CountScopeEnd(const GUIDReplacementMap* map)
{
    if (std::this_thread::get_id() != gApplicationThread)
        gScopesClosedElsewhere.fetch_add(1);
    if (gPreviousHandler)
        gPreviousHandler(map);
}

class ProfileStoreThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializePlatform(nullptr);
        RegisterProfileClasses();
        FileSystem::UnmountAll();
        ASSERT_TRUE(FileSystem::MountDirectory("project", documents_.Path().c_str()));
        ASSERT_TRUE(gResourceManager.Start(true));
        gApplicationThread = std::this_thread::get_id();
        gScopesClosedElsewhere = 0;
        gPreviousHandler = SetLoadScopeEndHandler(&CountScopeEnd);
    }
    void TearDown() override
    {
        GamerProfile::WaitForStores();
        SetLoadScopeEndHandler(gPreviousHandler);
        gResourceManager.Stop();
        FileSystem::UnmountAll();
    }

    // What another process does between two stores of ours: the newest copy
    // of the section again, with a stamp far ahead of ours.
    void StoreElsewhere(const char* section)
    {
        const std::string folder = documents_ / iPhoneGamerProfile::kDefaultName;
        std::string newest;
        uint32_t newestStamp = 0;
        for (const std::string& name : {std::string(section), std::string(section) + ".alt"}) {
            const std::string bytes = testsupport::ReadHostFile(folder + "/" + name);
            uint32_t stamp = 0;
            if (bytes.size() > 12)
                std::memcpy(&stamp, bytes.data() + 8, 4);
            if (stamp > newestStamp) {
                newestStamp = stamp;
                newest = bytes;
            }
        }
        ASSERT_FALSE(newest.empty()) << section;
        const uint32_t ahead = newestStamp + 50;
        std::memcpy(newest.data() + 8, &ahead, 4);
        testsupport::WriteHostFile(folder + "/" + section, newest);
        testsupport::WriteHostFile(folder + "/" + section + ".alt", newest);
    }

    testsupport::ScratchFolder documents_;
};

}  // namespace

TEST_F(ProfileStoreThreadsTest, AFoldOnTheResourceThreadLeavesTheApplicationThreadsLoadScopeAlone)
{
    iPhoneGamerProfile profile;
    ASSERT_TRUE(profile.Initialize(iPhoneGamerProfile::kDefaultName));
    profile.StoreMissionScore("M01", 100);
    profile.UpdateUnsignedStatValue("Wins", 1);
    ASSERT_TRUE(profile.StoreResults() && profile.StoreStats() && profile.StoreAchievements());
    GamerProfile::WaitForStores();

    // Each round: another process stores every section, ours stores them
    // again (each store folds theirs in on the resource thread), and
    // meanwhile this thread reads a scene: its scope opens at its first
    // property, keeps its map and is closed by it alone.
    constexpr int kRounds = 20;
    int scopesTaken = 0;
    int mapsChanged = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const char* section : {"results", "stats", "achievements"})
            StoreElsewhere(section);
        profile.StoreMissionScore("M01", uint32_t(100 + round));
        ASSERT_TRUE(profile.StoreResults() && profile.StoreStats() && profile.StoreAchievements());
        while (profile.IsStoring()) {
            if (!BeginLoadScope()) {
                ++scopesTaken;
                continue;
            }
            GUIDReplacementMap* map = GetLoadScopeReplacementMap();
            std::this_thread::yield();
            if (GetLoadScopeReplacementMap() != map || !IsLoadScopeOpen())
                ++mapsChanged;
            EndLoadScope();
        }
    }
    GamerProfile::WaitForStores();
    EXPECT_EQ(gScopesClosedElsewhere.load(), 0) << "a fold opened and closed the load scope on the resource thread";
    EXPECT_EQ(scopesTaken, 0) << "the application thread found its load scope taken";
    EXPECT_EQ(mapsChanged, 0) << "the application thread's scope changed under it";

    // Every fold kept ours and theirs: the next log-in reads what was stored last.
    iPhoneGamerProfile next;
    ASSERT_TRUE(next.Initialize(iPhoneGamerProfile::kDefaultName));
    EXPECT_EQ(next.GetMissionScore("M01"), uint32_t(100 + kRounds - 1));
    EXPECT_EQ(next.GetUnsignedStatValue("Wins"), 1u);
}
