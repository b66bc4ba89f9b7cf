// The scriptable profile: its events, the chain words with their refused
// indexes, flags, results, stats read as floats, achievements stored once,
// and its three sections stored and read back by the next log-in.

#include "../gameplay/BattleTestSupport.h"

#include "game/profile/PCMacGamerProfile.h"

#include "core/files/FileSystem.h"
#include "core/profiles/GamerProfile.h"
#include "core/resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace battletest;

namespace {

// Runs the scriptable profile against real files: a scratch folder is mounted as "project", the
// resource manager is started, and LogIn() opens a profile named "Player" there. Since the name is
// fixed, what one profile object stores is what the next LogIn() reads. Stores can go on after the
// call returns, so GamerProfile::WaitForStores() has to come before a second log-in and before the
// resource manager stops.
class PCMacProfileTest : public BattleFixture {
protected:
    void SetUp() override
    {
        BattleFixture::SetUp();
        // A skip in the base SetUp() returns only from that function, so it has to be asked for
        // here before anything is mounted.
        if (IsSkipped())
            return;
        ASSERT_TRUE(FileSystem::MountDirectory("project", scratch_.Path().c_str()));
        ASSERT_TRUE(gResourceManager.Start(true));
    }
    void TearDown() override
    {
        // A store still running needs the resource manager, so the wait comes before Stop().
        GamerProfile::WaitForStores();
        gResourceManager.Stop();
        BattleFixture::TearDown();
    }
    std::unique_ptr<PCMacGamerProfile> LogIn()
    {
        auto profile = std::make_unique<PCMacGamerProfile>();
        // Set before LogIn(), which already raises events. The lambda holds this, so a profile
        // must not outlive the fixture.
        profile->SetEventListener([this](const char* event) { events_.push_back(event); });
        EXPECT_TRUE(profile->LogIn("Player"));
        return profile;
    }
    // Grows over all log-ins of a test and is not cleared between them.
    std::vector<std::string> events_;
    testsupport::ScratchFolder scratch_;
};

TEST_F(PCMacProfileTest, ChainWordsRefuseIndexesOutsideTheFourChains)
{
    PCMacGamerProfile out;
    // Index 0 is valid, so only the missing log-in can cause the refusal.
    EXPECT_FALSE(out.SetChainWord(PCMacGamerProfile::LAST_UNLOCKED, 3, 0)) << "not logged in";
    auto profile = LogIn();
    EXPECT_EQ(events_, (std::vector<std::string>{"OnDataRetrieved", "OnInit"}));
    const struct Case {
        PCMacGamerProfile::ChainArray array;
        uint32_t fresh0;
    } cases[] = {{PCMacGamerProfile::LAST_UNLOCKED, 1},
                 {PCMacGamerProfile::LAST_FINISHED, 0},
                 {PCMacGamerProfile::LAST_PRESENTED, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(profile->GetChainWord(c.array, 0), c.fresh0);
        EXPECT_TRUE(profile->SetChainWord(c.array, 7, 3));
        EXPECT_EQ(profile->GetChainWord(c.array, 3), 7u);
        EXPECT_FALSE(profile->SetChainWord(c.array, 9, 4)) << "index 4 is no chain";
        // Taken as a signed number this index is -1, which a check of the upper bound alone would
        // let through.
        EXPECT_FALSE(profile->SetChainWord(c.array, 9, 0xFFFFFFFFu));
        EXPECT_EQ(profile->GetChainWord(c.array, 4), 0u);
        // Clamping index 4 to the last chain would have left 9 here.
        EXPECT_EQ(profile->GetChainWord(c.array, 3), 7u) << "nothing else changed";
    }
}

TEST_F(PCMacProfileTest, SectionsAndTheirOperationsSurviveTheNextLogIn)
{
    {
        auto profile = LogIn();
        EXPECT_TRUE(profile->RaiseProgressFlag("Intro"));
        // The clear returns false and the flag stays raised: the next log-in still finds it.
        EXPECT_FALSE(profile->ClearProgressFlag("Intro"));
        EXPECT_TRUE(profile->UnlockEndlessMode("Arena01"));
        EXPECT_TRUE(profile->SetChainWord(PCMacGamerProfile::LAST_FINISHED, 4, 1));
        EXPECT_TRUE(profile->StoreMissionScore("M01", 300));
        EXPECT_TRUE(profile->StoreMissionScore("C01_M02", 50));
        EXPECT_EQ(profile->GetTotalScoreForAllMissions(), 350u);
        EXPECT_TRUE(profile->StoreMissionDistinctionLevel("M01", "Efficiency", 2));
        EXPECT_TRUE(profile->RaiseMissionFlag("M01", "MissionDone_Hard"));
        // The stat's bits are read as a float: 1065353216 is 0x3F800000, which is 1.0 in IEEE 754
        // single precision.
        EXPECT_TRUE(profile->UpdateUnsignedStatValue("Speed", 1065353216u));
        EXPECT_FLOAT_EQ(profile->GetFloatStatValue("Speed"), 1.0f);
        EXPECT_TRUE(profile->UpdateFloatStatValue("Ratio", 0.25f));
        // The stats are left out on purpose, so that "Ratio" can reach the file only through the
        // unlock below.
        EXPECT_TRUE(profile->StoreProgress() && profile->StoreResults());
        // The first unlock stores the stats at once; the second changes nothing.
        EXPECT_TRUE(profile->UnlockAchievement("Eureka"));
        EXPECT_TRUE(profile->UnlockAchievement("Eureka"));
        EXPECT_TRUE(profile->IsAchievementUnlocked("Eureka"));
        EXPECT_FALSE(profile->UnlockAward("Eureka"));
    }
    // The first profile is gone by now, but its stores may not be finished; reading earlier could
    // find older data.
    GamerProfile::WaitForStores();
    auto profile = LogIn();
    EXPECT_TRUE(profile->CheckProgressFlag("Intro"));
    EXPECT_TRUE(profile->IsEndlessModeUnlocked("Arena01"));
    EXPECT_EQ(profile->GetChainWord(PCMacGamerProfile::LAST_FINISHED, 1), 4u);
    EXPECT_EQ(profile->GetMissionScore("M01"), 300u);
    EXPECT_EQ(profile->GetMissionDistinctionLevel("M01", "Efficiency"), 2u);
    EXPECT_TRUE(profile->CheckMissionFlag("M01", "MissionDone_Hard"));
    EXPECT_TRUE(profile->IsAchievementUnlocked("Eureka")) << "the unlock stored the stats";
    EXPECT_FLOAT_EQ(profile->GetFloatStatValue("Ratio"), 0.25f) << "the unlock stored the whole stats section";
    // The reset shows at once in the profile in memory, without a store.
    profile->DebugResetProgress();
    EXPECT_FALSE(profile->CheckProgressFlag("Intro"));
}

}  // namespace
