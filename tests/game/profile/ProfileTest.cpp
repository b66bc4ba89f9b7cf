// The gamer profile in a scratch documents folder: its three sections
// stored and read back by a second log-in, a damaged section falling back
// to its defaults, the progress and results queries with their edges, what
// a finished arena records (best scores, medals, mission flags, the next
// level opened), and the endless HQ offering the units the profile unlocked.

#include "../gameplay/BattleTestSupport.h"

#include "game/endless/EndlessWaveManager.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/profile/MissionResults.h"
#include "game/profile/iPhoneGamerProfile.h"

#include "core/base/Memory.h"
#include "core/cloud/CloudStorage.h"
#include "core/cloud/MemoryKeyValueStore.h"
#include "core/config/GameConfig.h"
#include "core/files/FileSystem.h"
#include "core/ids/Crc32.h"
#include "core/profiles/GamerProfile.h"
#include "core/resources/ResourceManager.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace battletest;

namespace {

class ProfileTest : public BattleFixture {
protected:
    void SetUp() override
    {
        BattleFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(FileSystem::MountDirectory("project", scratch_.Path().c_str()));
        ASSERT_TRUE(gResourceManager.Start(true));
    }
    void TearDown() override
    {
        SetCurrentProfile(nullptr);
        if (gGameSession)
            gGameSession->AdoptWaveManager(nullptr);
        GamerProfile::WaitForStores();
        gResourceManager.Stop();
        BattleFixture::TearDown();
    }
    // A profile of the game's name, logged in on what the documents hold.
    std::unique_ptr<iPhoneGamerProfile> LogIn()
    {
        auto profile = std::make_unique<iPhoneGamerProfile>(gLevelsList);
        EXPECT_TRUE(profile->Initialize(iPhoneGamerProfile::kDefaultName));
        return profile;
    }

    testsupport::ScratchFolder scratch_;
};

TEST_F(ProfileTest, SectionsAreStoredInTheDocumentsAndReadBackByTheNextLogIn)
{
    {
        auto profile = LogIn();
        EXPECT_EQ(profile->GetLastUnlockedLevel(0), 1u) << "level 1 of the campaign is open";
        EXPECT_FALSE(profile->CheckProgressFlag("FirstLaunch"));
        EXPECT_TRUE(profile->RaiseProgressFlag("FirstLaunch"));
        EXPECT_FALSE(profile->RaiseProgressFlag("FirstLaunch")) << "a flag is raised once";
        profile->SetLastUnlockedLevel(3, 0);
        profile->SetLastPresentedLevel(2, 2);
        profile->StoreMissionScore("M02", 1500);
        profile->StoreMissionDistinctionLevel("M02", "Ruthlessness", 2);
        profile->RaiseMissionFlag("M02", "MissionDone_Hard");
        profile->UpdateUnsignedStatValue("LittleCollector", 7);
        EXPECT_TRUE(profile->StoreProgress() && profile->StoreResults() && profile->StoreStats());
    }
    for (const char* section : {"progress", "results", "stats"})
        EXPECT_FALSE(testsupport::ReadHostFile(scratch_ / ("iPhoneDefUser/" + std::string(section))).empty())
            << section;
    {
        auto profile = LogIn();
        EXPECT_TRUE(profile->CheckProgressFlag("FirstLaunch"));
        EXPECT_EQ(profile->GetLastUnlockedLevel(0), 3u);
        EXPECT_EQ(profile->GetLastPresentedLevel(2), 2u);
        EXPECT_EQ(profile->GetMissionScore("M02"), 1500u);
        EXPECT_EQ(profile->GetMissionDistinctionLevel("M02", "Ruthlessness"), 2u);
        EXPECT_EQ(profile->GetMissionDistinctionLevel("M02", "Efficiency"), 0u);
        EXPECT_TRUE(profile->CheckMissionFlag("M02", "MissionDone_Hard"));
        EXPECT_EQ(profile->GetUnsignedStatValue("LittleCollector"), 7u);
    }
    // Both copies of the results damaged: that section starts afresh, the others stay.
    testsupport::WriteHostFile(scratch_ / "iPhoneDefUser/results", "not a section");
    testsupport::WriteHostFile(scratch_ / "iPhoneDefUser/results.alt", std::string(40, '\x7f'));
    auto profile = LogIn();
    EXPECT_EQ(profile->GetMissionScore("M02"), 0u);
    EXPECT_TRUE(profile->GetResults().missions.IsEmpty());
    EXPECT_EQ(profile->GetLastUnlockedLevel(0), 3u);
    EXPECT_EQ(profile->GetUnsignedStatValue("LittleCollector"), 7u);
}

// Two devices (two profile folders; the cloud keys carry no profile name)
// share the cloud: each log-in takes in what the other reached and each
// store sends the merged state up; a copy equal to ours is not sent again;
// a damaged cloud copy is replaced by ours and loses nothing.
TEST_F(ProfileTest, TheCloudCopyIsMergedOnLogInAndOnEveryStore)
{
    MemoryKeyValueStore cloud;
    GameConfig settings;
    SetCloudKeyValueStore(&cloud);
    SetCloudSettings(&settings);
    auto logIn = [](const char* device) {
        auto profile = std::make_unique<iPhoneGamerProfile>(gLevelsList);
        EXPECT_TRUE(profile->Initialize(device));
        return profile;
    };
    {
        auto a = logIn("DeviceA");
        a->SetLastUnlockedLevel(5, 0);
        a->StoreMissionScore("M01", 100);
        a->RaiseProgressFlag("FirstLaunch");
        EXPECT_TRUE(a->StoreProgress() && a->StoreResults());
    }
    for (const char* key : {"progress", "results", "stats"})
        EXPECT_EQ(cloud.values.count(key), 1u) << key;
    {
        auto b = logIn("DeviceB");
        EXPECT_EQ(b->GetLastUnlockedLevel(0), 5u) << "device A's progress came in";
        EXPECT_EQ(b->GetMissionScore("M01"), 100u);
        EXPECT_TRUE(b->CheckProgressFlag("FirstLaunch"));
        // Chain 0 lower here, chain 2 higher: each chain keeps the higher level.
        b->SetLastUnlockedLevel(3, 0);
        b->SetLastUnlockedLevel(4, 2);
        b->StoreMissionScore("M01", 80);
        b->StoreMissionScore("M02", 50);
        EXPECT_TRUE(b->StoreProgress() && b->StoreResults());
        EXPECT_EQ(b->GetLastUnlockedLevel(0), 5u) << "the cloud's higher level stays";
        EXPECT_EQ(b->GetMissionScore("M01"), 100u) << "the cloud's best score stays";
    }
    GamerProfile::WaitForStores();
    {
        auto a = logIn("DeviceA");
        EXPECT_EQ(a->GetLastUnlockedLevel(0), 5u);
        EXPECT_EQ(a->GetLastUnlockedLevel(2), 4u) << "device B's progress came in";
        EXPECT_EQ(a->GetMissionScore("M02"), 50u);
        // Nothing changed since: the store sends nothing up.
        const int sets = cloud.sets;
        EXPECT_TRUE(a->StoreProgress());
        EXPECT_EQ(cloud.sets, sets) << "a cloud copy equal to ours is not uploaded again";
    }
    GamerProfile::WaitForStores();
    // A damaged cloud copy: ours stays and replaces it.
    std::string& progress = cloud.values["progress"];
    progress[progress.size() / 2] ^= 0x5A;
    {
        auto a = logIn("DeviceA");
        EXPECT_EQ(a->GetLastUnlockedLevel(0), 5u);
        EXPECT_EQ(a->GetLastUnlockedLevel(2), 4u);
    }
    GamerProfile::WaitForStores();
    {
        auto fresh = logIn("DeviceC");
        EXPECT_EQ(fresh->GetLastUnlockedLevel(2), 4u) << "the replaced cloud copy is whole again";
    }
    // With the cloud off nothing is read from it or sent to it.
    settings.SetCloudEnabled(false);
    const int sets = cloud.sets;
    {
        auto d = logIn("DeviceD");
        EXPECT_EQ(d->GetLastUnlockedLevel(0), 1u);
        d->SetLastUnlockedLevel(9, 0);
        EXPECT_TRUE(d->StoreProgress());
    }
    EXPECT_EQ(cloud.sets, sets);
    GamerProfile::WaitForStores();
    SetCloudSettings(nullptr);
    SetCloudKeyValueStore(nullptr);
}

// A game brought back to the front takes in what another device reached
// meanwhile, without a store of its own.
TEST_F(ProfileTest, ActivationMergesWhatAnotherDeviceStoredMeanwhile)
{
    MemoryKeyValueStore cloud;
    GameConfig settings;
    SetCloudKeyValueStore(&cloud);
    SetCloudSettings(&settings);
    auto a = std::make_unique<iPhoneGamerProfile>(gLevelsList);
    ASSERT_TRUE(a->Initialize("DeviceA"));
    a->SetLastUnlockedLevel(2, 0);
    {
        auto b = std::make_unique<iPhoneGamerProfile>(gLevelsList);
        ASSERT_TRUE(b->Initialize("DeviceB"));
        b->SetLastUnlockedLevel(6, 0);
        b->StoreMissionScore("M05", 700);
        b->GetAchievements().IncrementComponent(13, 27);
        EXPECT_TRUE(b->StoreProgress() && b->StoreResults() && b->StoreAchievements());
    }
    GamerProfile::WaitForStores();
    EXPECT_EQ(a->GetLastUnlockedLevel(0), 2u) << "nothing came in before the activation";
    a->MergeFromCloud();
    EXPECT_EQ(a->GetLastUnlockedLevel(0), 6u);
    EXPECT_EQ(a->GetMissionScore("M05"), 700u);
    const auto* arsenal = static_cast<const TessaryAchievementCounterComponent*>(a->GetAchievements().GetComponent(27));
    ASSERT_NE(arsenal, nullptr);
    EXPECT_EQ(arsenal->count, 1u) << "the other device's counted purchase came in";
    a.reset();
    GamerProfile::WaitForStores();
    SetCloudSettings(nullptr);
    SetCloudKeyValueStore(nullptr);
}

// A copy whose CRC is right but whose record does not read (another build's
// bytes): said, set aside, and the older copy read instead of the defaults.
TEST_F(ProfileTest, ANewerCopyWhoseRecordDoesNotReadIsKeptAsideAndTheOlderIsRead)
{
    {
        auto profile = LogIn();
        profile->StoreMissionScore("M01", 100);
        ASSERT_TRUE(profile->StoreResults());
        profile->StoreMissionScore("M01", 200);
        ASSERT_TRUE(profile->StoreResults());
    }
    GamerProfile::WaitForStores();
    const std::string newer = scratch_ / "iPhoneDefUser/results.alt";
    std::string file = testsupport::ReadHostFile(newer);
    ASSERT_GT(file.size(), 16u);
    const std::string payload(8, '\xff');
    const uint32_t crc = EngineCrc32(payload.data(), payload.size());
    file = file.substr(0, 12) + payload + std::string(reinterpret_cast<const char*>(&crc), 4);
    testsupport::WriteHostFile(newer, file);

    console.Clear();
    auto profile = LogIn();
    EXPECT_EQ(profile->GetMissionScore("M01"), 100u) << "the older copy";
    EXPECT_TRUE(console.Contains("iPhoneDefUser/results.alt is damaged (its record does not read)"))
        << console.Matching("damaged");
    EXPECT_EQ(testsupport::ReadHostFile(newer + ".damaged"), file);
}

// The achievement counters: the usage counters unlock once, when the last
// of them reaches the threshold; a plain stat unlocks at its threshold.
TEST_F(ProfileTest, UsageCountersUnlockWhenTheLastOfThemReachesTheThreshold)
{
    iPhoneGamerProfile loggedOut(gLevelsList);
    EXPECT_FALSE(AddUsageCount(&loggedOut, "Suit", 3, 0, 5, 1));
    EXPECT_FALSE(AddUsageCount(nullptr, "Suit", 3, 0, 5, 1));
    auto profile = LogIn();
    struct Step {
        uint32_t index, amount;
        bool unlocks;
        const char* why;
    };
    const Step steps[] = {
        {0, 2, false, "counter 0 reaches 2; 1 and 2 are at 0"},
        {1, 1, false, "counter 1 is below 2"},
        {1, 0, false, "an amount of 0 counts nothing"},
        {3, 5, false, "index 3 of three counters is refused"},
        {2, 7, false, "counter 2 jumps over 2; counter 1 is still below"},
        {1, 1, true, "counter 1 reaches 2: all three are there"},
        {0, 1, false, "counter 0 was there before"},
    };
    for (const Step& step : steps)
        EXPECT_EQ(AddUsageCount(profile.get(), "Suit", 3, step.index, step.amount, 2), step.unlocks) << step.why;
    EXPECT_EQ(profile->GetUnsignedStatValue("Suit_UsageCount_00"), 3u);
    EXPECT_EQ(profile->GetUnsignedStatValue("Suit_UsageCount_01"), 2u);
    EXPECT_EQ(profile->GetUnsignedStatValue("Suit_UsageCount_02"), 7u);
    EXPECT_EQ(profile->GetUnsignedStatValue("Suit_UsageCount_03"), 0u);

    EXPECT_FALSE(AddStatAndUnlock(profile.get(), "Collector", 4, 5));
    EXPECT_TRUE(AddStatAndUnlock(profile.get(), "Collector", 1, 5));
    profile->UpdateUnsignedStatValue("Collector", UINT32_MAX - 1);
    AddStatAndUnlock(profile.get(), "Collector", 9, 5);
    EXPECT_EQ(profile->GetUnsignedStatValue("Collector"), UINT32_MAX) << "a counter stops at its top";
}

TEST_F(ProfileTest, ProgressAndResultsQueriesKeepToTheirChainsAndIds)
{
    iPhoneGamerProfile loggedOut(gLevelsList);
    EXPECT_EQ(loggedOut.GetLastUnlockedLevel(0), 0u);
    EXPECT_FALSE(loggedOut.StoreMissionScore("M01", 5));
    EXPECT_FALSE(loggedOut.StoreProgress()) << "nothing is stored before the log-in";

    auto profile = LogIn();
    EXPECT_TRUE(profile->SetLastUnlockedLevel(300, 0));
    EXPECT_EQ(profile->GetLastUnlockedLevel(0), 44u) << "one byte per chain";
    EXPECT_FALSE(profile->SetLastUnlockedLevel(2, 4));
    EXPECT_EQ(profile->GetLastUnlockedLevel(4), 0u);

    // Chain 1 opens one level for every two finished campaign levels; the
    // campaign's last level finished counts as one more.
    const uint32_t count = gLevelsList->GetLevelCount(0);
    ASSERT_GE(count, 2u);
    char last[16];
    std::snprintf(last, sizeof(last), "M%02u", count);
    const struct {
        uint32_t campaign;
        const char* flagOnLast;
        uint32_t expected;
    } chainOne[] = {
        {2, nullptr, iPhoneGamerProfile::kNoLevel},
        {count, nullptr, count >= 3 ? (count - 1) / 2 : iPhoneGamerProfile::kNoLevel},
        {count, "MissionDone_Hard", count / 2},
        {count + 3, nullptr, (count + 2) / 2},
        {count + 5, nullptr, (count + 4) / 2},
    };
    for (const auto& c : chainOne) {
        profile->Reset();
        profile->SetLastUnlockedLevel(c.campaign, 0);
        if (c.flagOnLast)
            profile->RaiseMissionFlag(last, c.flagOnLast);
        EXPECT_EQ(profile->GetLastUnlockedLevel(1), c.expected) << c.campaign;
    }

    // Scores are stored as given; totals add the campaign's or the other chains'.
    profile->StoreMissionScore("M01", 100);
    profile->StoreMissionScore("C01_M01", 50);
    profile->StoreMissionScore("M02", 900);
    profile->StoreMissionScore("M02", 300);
    EXPECT_EQ(profile->GetMissionScore("M02"), 300u);
    EXPECT_EQ(profile->GetTotalScore(true), 400u);
    EXPECT_EQ(profile->GetTotalScore(false), 50u);
    EXPECT_FALSE(profile->StoreMissionDistinctionLevel("M01", "", 1));
    EXPECT_FALSE(profile->RaiseMissionFlag("", "MissionDone_Casual"));
    EXPECT_EQ(profile->GetUnsignedStatValue(nullptr), 0u);
}

TEST_F(ProfileTest, AFinishedArenaRecordsBestsFlagsAndOpensTheNextLevel)
{
    auto profile = LogIn();
    gGameSession->AdoptWaveManager(new EndlessWaveManager());
    // Without a profile nothing is recorded.
    EXPECT_FALSE(StoreMissionResults(nullptr, true, 100).recorded);

    const struct {
        bool won;
        uint32_t score;
        uint32_t difficulty;
        bool newBest;
        const char* flag;
        uint32_t best;
    } plays[] = {
        {false, 300, 1, true, nullptr, 300},
        {true, 200, 1, false, "MissionDone_Normal", 300},  // no new best, still the difficulty's flag
        {true, 800, 2, true, "MissionDone_Hard", 800},
        {true, 900, 7, true, nullptr, 900},  // no flag for an unknown difficulty
    };
    for (const auto& play : plays) {
        gGameSession->SetDifficulty(play.difficulty);
        const MissionResultsRecord record = StoreMissionResults(profile.get(), play.won, play.score);
        EXPECT_TRUE(record.recorded);
        EXPECT_EQ(record.newBest, play.newBest) << play.score;
        EXPECT_STREQ(record.flag ? record.flag : "", play.flag ? play.flag : "") << play.score;
        EXPECT_EQ(profile->GetMissionScore("Arena01"), play.best);
    }
    EXPECT_TRUE(profile->CheckMissionFlag("Arena01", "MissionDone_Normal"));
    EXPECT_TRUE(profile->CheckMissionFlag("Arena01", "MissionDone_Hard"));

    // A win opens the next level of the chain once.
    EXPECT_EQ(UnlockNextLevel(profile.get()), 2u);
    EXPECT_EQ(UnlockNextLevel(profile.get()), 0u);
    EXPECT_EQ(profile->GetLastUnlockedLevel(0), 2u);

    // What was recorded is there at the next log-in.
    profile.reset();
    profile = LogIn();
    EXPECT_EQ(profile->GetMissionScore("Arena01"), 900u);
    EXPECT_EQ(profile->GetLastUnlockedLevel(0), 2u);
}

TEST_F(ProfileTest, EndlessHQOffersTheUnitsOfTheFinishedCampaignLevels)
{
    const struct {
        bool profile;
        uint32_t open;
        const char* kinds;
    } cases[] = {
        {false, 0, "kinds=0,1,2,3"},
        {true, 1, "kinds=0,1,2,3"},
        {true, 2, "kinds=0,1,2,3,6"},  // level 1 unlocks the supply truck
        {true, 9, "kinds=0,1,2,3,6"},  // level 2 unlocks nothing
    };
    for (const auto& c : cases) {
        auto profile = LogIn();
        profile->SetLastUnlockedLevel(c.open, 0);
        SetCurrentProfile(c.profile ? profile.get() : nullptr);
        log.clear();
        EndlessWaveManager manager;
        manager.Start();
        EXPECT_NE(log.find(std::string("endless-hq ") + c.kinds + "\n"), std::string::npos) << c.open << ": " << log;
        EXPECT_EQ(gGameSession->IsUnitKindAvailable(6), std::string(c.kinds).find(",6") != std::string::npos);
        SetCurrentProfile(nullptr);
    }
}

}  // namespace
