// The game data bootstrap: creation and release of the gameplay singletons,
// loading the configurations from the data mounts, refusing levels when a
// required file cannot be used, and the endless arena's file.

#include "GameplayTestSupport.h"

#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/Endless1Config.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/gameplay/SpeechConfig.h"
#include "game/gameplay/SpeechPlayer.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/CoreClasses.h"
#include "game/gameplay/GameplayConfigClasses.h"
#include "sound/SoundClasses.h"
#include "sound/SoundEntriesContainer.h"

#include <gtest/gtest.h>

#include <iterator>

using gameplaytest::CookPayload;
using gameplaytest::SolidFile;

namespace {

// A small arena that loads: two waves with the initial wave at 1, inside the permitted range. The
// second wave has no spawn areas, which does not stop the load. Tests cut this file short or
// replace it to provoke refusals.
const char* const kArenaSource = R"({ "class": "Endless1Config", "properties": {
    "BasicInfo": { "InitialWave": 1, "WaveCount": 2 },
    "SpawnQue": { "Que": [ { "Name": "START", "QueMembers": ["AREA_1"] } ] },
    "Waves": [ { "SpawnAreas": [ { "AreaName": "BOX_NEAR" } ] }, { "SpawnAreas": [] } ] } })";

// The three required configurations in a scratch "common" mount; the test
// removes or damages what it needs.
class GameDataTest : public ::testing::Test {
protected:
    // Leaves the game data uncreated, so a test can change files before its own InitGameData call.
    // One test also calls this by hand to put the three good files back.
    void SetUp() override
    {
        // Registration comes before cooking because the JSON sources name their class by string.
        RegisterCoreClasses();
        RegisterSoundClasses();
        RegisterGameplayConfigClasses();
        SetStandardDataFileNames();
        mounts_.Write("common/iPhoneUnitsConfig.bin", SolidFile(CookPayload(gameplaytest::kSmallUnitsSource)));
        mounts_.Write("common/iPhoneTowersConfig.bin", SolidFile(CookPayload(gameplaytest::kSmallTowersSource)));
        mounts_.Write("common/iPhoneDamageConfig.bin", SolidFile(CookPayload(gameplaytest::kSmallDamageSource)));
    }
    void TearDown() override
    {
        // Harmless when the test has already released the data: releasing with nothing created
        // does nothing.
        ReleaseGameData();
        ClearDataFileNames();
    }

    // Members are destroyed after TearDown, so the files and mounts outlive the release of the
    // game data.
    gameplaytest::ScratchDataMounts mounts_;
    testsupport::ConsoleCapture console_;
};

// Watches an object and tells, at the moment it is destroyed, whether the
// objects it may use still exist.
class DestructionWitness : public SafePointerBase {
public:
    // Attaches to the target, which calls Reset on the pointers that watch it when it goes away.
    explicit DestructionWitness(SafePointerTarget* target) { SetTarget(target); }
    // Runs in the middle of the release. This is the one moment to sample the globals, because
    // after ReleaseGameData they are all null whatever the order was.
    void Reset() override
    {
        SafePointerBase::Reset();
        sawDependencies =
            gUnitsConfig && gTowersConfig && gDamageConfig && gGameSession && gSpeechConfig && gSpeechPlayer;
        destroyed = true;
    }
    // Tells a wrong order from a factory that was not destroyed at all: in both cases
    // sawDependencies stays false.
    bool destroyed = false;
    bool sawDependencies = false;
};

}  // namespace

TEST_F(GameDataTest, InitCreatesEverySingletonOnceAndReloadsTheFiles)
{
    ReleaseGameData();  // nothing created yet: nothing happens
    // Before creation the answer is this general phrase; once the objects exist it is the path of
    // the unusable file, or null when nothing required is missing.
    EXPECT_STREQ(GetMissingGameData(), "the game data");

    InitGameData();
    ASSERT_TRUE(gEndless1Config && gUnitsConfig && gTowersConfig && gDamageConfig && gLevelsList && gGameSession &&
                gUnitFactory && gSpeechConfig && gSpeechPlayer);
    EXPECT_EQ(GetMissingGameData(), nullptr);
    // This value and the damage factor below come from the small sources written in SetUp, so they
    // show that the files were really read.
    EXPECT_EQ(gTowersConfig->GetEntryParams(TOWER_A)->hp, 1200.0f);
    EXPECT_FLOAT_EQ(gDamageConfig->GetTowerOnUnitCell(DIFFICULTY_HARDCORE, TOWER_C, UNIT_TANK_A).damageFactor, 20.0f);
    EXPECT_TRUE(console_.Contains("InitGameData: common/iPhoneTowersConfig.bin loaded (2 tower entries)"));
    // The optional files are missing: a warning each, levels still start.
    EXPECT_TRUE(console_.Contains("common/SinglePlayerLevelsList.bin is missing or unreadable"));
    EXPECT_TRUE(console_.Contains("common/SpeechConfig.bin is missing or unreadable"));
    // An ordinary level (second argument false) starts without the levels list and the speech
    // file.
    EXPECT_TRUE(gGameSession->LoadLevelData("Demo", false));

    // A second call keeps every object and the session's state, and reads
    // the files again (a changed file shows).
    void* const before[] = {gEndless1Config, gUnitsConfig, gTowersConfig, gDamageConfig, gLevelsList,
                            gGameSession,    gUnitFactory, gSpeechConfig, gSpeechPlayer};
    // Differs from a new session's normal difficulty, so a session recreated or reset by the
    // second call would show.
    gGameSession->SetDifficulty(DIFFICULTY_HARDCORE);
    // The new file holds TOWER_A alone, with 999 hit points instead of 1200.
    mounts_.Write("common/iPhoneTowersConfig.bin", SolidFile(CookPayload(R"({ "class": "TowersConfig",
        "properties": { "Towers Config entries": [ { "Entry name": "TOWER_A", "Params": { "HP": 999 } } ] } })")));
    InitGameData();
    const void* const after[] = {gEndless1Config, gUnitsConfig, gTowersConfig, gDamageConfig, gLevelsList,
                                 gGameSession,    gUnitFactory, gSpeechConfig, gSpeechPlayer};
    // Both arrays list the singletons in the same order, so an index in a failure message names
    // the object that was replaced.
    for (size_t i = 0; i < std::size(before); ++i)
        EXPECT_EQ(before[i], after[i]) << i;
    EXPECT_EQ(gGameSession->GetDifficulty(), uint32_t(DIFFICULTY_HARDCORE));
    EXPECT_EQ(gTowersConfig->GetEntryParams(TOWER_A)->hp, 999.0f);
    // TOWER_C was in the first file and is not in the second: a reload replaces the table instead
    // of merging into it.
    EXPECT_FALSE(gTowersConfig->HasEntry(TOWER_C));
}

TEST_F(GameDataTest, MissingDamageFileRefusesTheLevelWithAClearLine)
{
    // Removed before the first InitGameData, so no earlier good table can stand in for the file.
    mounts_.Remove("common/iPhoneDamageConfig.bin");
    InitGameData();
    EXPECT_STREQ(GetMissingGameData(), "common/iPhoneDamageConfig.bin");
    EXPECT_TRUE(
        console_.Contains("InitGameData: common/iPhoneDamageConfig.bin is missing or unreadable; no level can start"));
    // The table stays neutral...
    EXPECT_EQ(gDamageConfig->GetTowerOnUnitCell(DIFFICULTY_NORMAL, TOWER_C, UNIT_TANK_A).damageFactor, 1.0f);
    // ...and no level starts on it.
    EXPECT_FALSE(gGameSession->LoadLevelData("Demo", false));
    // The refusal is reported twice: once by the bootstrap when the file fails, and again by the
    // session for the level that was asked for.
    EXPECT_TRUE(
        console_.Contains("GameSession: level Demo cannot start: common/iPhoneDamageConfig.bin could not be read"));
}

TEST_F(GameDataTest, RequiredFilesThatCannotBeUsedRefuseLevels)
{
    // One required file, the bytes that spoil it and the words the console line must carry after
    // the path.
    struct Case {
        const char* path;
        std::string bytes;
        const char* problem;
    };
    const std::string units = SolidFile(CookPayload(gameplaytest::kSmallUnitsSource));
    // The cases cover two kinds of failure: a file that cannot be read, and files that read but
    // yield no entries. The four zero bytes belong to the second kind, and their length is given
    // because a string literal would end at its first zero.
    const Case cases[] = {
        // Cut short: the payload ends before its recorded size.
        {"common/iPhoneUnitsConfig.bin", units.substr(0, units.size() / 2), "is missing or unreadable"},
        // A well-formed file without entries would give towers with 0 HP and "?" names.
        {"common/iPhoneTowersConfig.bin", SolidFile(CookPayload(R"({ "class": "TowersConfig", "properties": {} })")),
         "holds no tower entries"},
        {"common/iPhoneDamageConfig.bin", std::string(4, '\0'), "holds no damage rows"},
    };
    for (const Case& c : cases) {
        // Writes all three good files again, so the file spoiled by the previous case does not
        // fail this one too. It must come before the write below, which it would otherwise undo.
        SetUp();
        mounts_.Write(c.path, c.bytes);
        // Drops the lines of the earlier cases, so the match below belongs to this one.
        console_.Clear();
        InitGameData();
        EXPECT_STREQ(GetMissingGameData(), c.path);
        EXPECT_TRUE(console_.Contains(std::string(c.path) + " " + c.problem)) << console_.Matching("InitGameData");
        EXPECT_FALSE(gGameSession->LoadLevelData("Demo", false)) << c.path;
        // The next case starts without objects, as on a first load, and cannot lean on tables left
        // from this one.
        ReleaseGameData();
    }
}

TEST_F(GameDataTest, ReleaseDestroysTheFactoryBeforeWhatItUses)
{
    InitGameData();
    // Needs a living factory, so it is attached after InitGameData and before the release.
    DestructionWitness witness(gUnitFactory);
    ReleaseGameData();
    EXPECT_TRUE(witness.destroyed);
    // The factory has to go while the configurations, the session and the speech objects still
    // exist. Destroying any of them earlier would leave its global null at the moment of sampling.
    EXPECT_TRUE(witness.sawDependencies);
    EXPECT_TRUE(!gEndless1Config && !gUnitsConfig && !gTowersConfig && !gDamageConfig && !gLevelsList &&
                !gGameSession && !gUnitFactory && !gSpeechConfig && !gSpeechPlayer);
    EXPECT_STREQ(GetMissingGameData(), "the game data");
}

TEST_F(GameDataTest, SoundEntriesAreReplacedByTheTableAndPlay)
{
    // The table is built in code and written out as a file, so the test needs no JSON source for
    // it.
    SoundEntriesContainer table;
    SoundEntryParams params;
    params.sounds.Add(NameString("alarm.wav"));
    ASSERT_TRUE(table.AddSoundEntry("Alarm", params));
    mounts_.Write("sounds/iPhoneSoundTable.bin", gameplaytest::SolidFileOf(table));
    // Put straight into the global container, past any file, to stand for entries from before the
    // load.
    ASSERT_TRUE(gSoundEntriesContainer.AddSoundEntry("Leftover", params));

    InitGameData();
    // One entry, not two: Leftover is gone and Alarm came from the file.
    EXPECT_EQ(gSoundEntriesContainer.GetEntryCount(), 1);
    EXPECT_EQ(gSoundEntriesContainer.GetSoundEntrySoundsNumber("Alarm"), 1);
    EXPECT_TRUE(console_.Contains("InitGameData: sounds/iPhoneSoundTable.bin loaded (1 sound entries)"));
    // Without a table no entry is left, and the game still starts its levels.
    mounts_.Remove("sounds/iPhoneSoundTable.bin");
    // The second load finds no table. It must still empty the container, or Alarm from the first
    // load would survive.
    InitGameData();
    EXPECT_EQ(gSoundEntriesContainer.GetEntryCount(), 0);
    EXPECT_TRUE(console_.Contains("InitGameData: sounds/iPhoneSoundTable.bin is missing or unreadable"));
    // The sound table is not among the required files, so its absence does not count as missing
    // game data.
    EXPECT_EQ(GetMissingGameData(), nullptr);
    // The container is a global object that outlives this test, so playing is left switched off.
    gSoundEntriesContainer.EnableSoundsPlay(false);
}

TEST_F(GameDataTest, ShadowParametersComeFromTheEntries)
{
    InitGameData();
    // Loading the configurations also fills the global shadow tables, which are indexed by tower
    // type and unit kind.
    EXPECT_TRUE(gTowerShadowParams[TOWER_C].isSet);
    EXPECT_EQ(gTowerShadowParams[TOWER_C].flags, 0);
    EXPECT_EQ(gTowerShadowParams[TOWER_C].bodyMapping.z, 0.25f);
    // TOWER_A's record has no body mapping: its parameters stay as they were.
    EXPECT_FALSE(gTowerShadowParams[TOWER_A].isSet);
    EXPECT_TRUE(gUnitShadowParams[UNIT_TANK_A].isSet);
    EXPECT_EQ(gUnitShadowParams[UNIT_TANK_A].flags, 1);
    EXPECT_EQ(gUnitShadowParams[UNIT_TANK_A].maxHeadShadowOffset, 1024.0f);
}

TEST_F(GameDataTest, UnitStatisticsOfTheLoadedConfiguration)
{
    InitGameData();
    // TANK_A: HP 400, damage 10 every 0.5 s, cost 100, upgrades {80: +50% HP,
    // +20 shield, +20% damage}, {120: +25% HP, +30 shield, +30% damage}.
    EXPECT_EQ(gUnitFactory->GetUnitCost(UNIT_TANK_A), 100u);
    // Level 0 answers the purchase price. Higher levels answer the price of that one upgrade, not
    // a running total: level 2 gives 120, not 100 + 80 + 120.
    EXPECT_EQ(gUnitFactory->GetUnitLevelCost(UNIT_TANK_A, 0), 100u);
    EXPECT_EQ(gUnitFactory->GetUnitLevelCost(UNIT_TANK_A, 2), 120u);
    EXPECT_EQ(gUnitFactory->GetUnitUpgradeCount(UNIT_TANK_A), 2u);
    // Half of the base 400 is added: 400 + 200 = 600.
    EXPECT_FLOAT_EQ(gUnitFactory->GetUnitHP(UNIT_TANK_A, 1), 600.0f);
    // Levels past the upgrades count as the last one: 400 + 200 + 100.
    EXPECT_FLOAT_EQ(gUnitFactory->GetUnitHP(UNIT_TANK_A, 9), 700.0f);
    // Each percentage is taken from the base damage, not from the level before: 10 + 2 + 3 = 15
    // per shot, and at one shot every 0.5 s that is 30 per second. Compounding would give 15.6 per
    // shot and 31.2 per second.
    EXPECT_FLOAT_EQ(gUnitFactory->GetUnitFirePower(UNIT_TANK_A, 2), (10.0f + 2.0f + 3.0f) / 0.5f);
    // Shield upgrades are plain amounts, not percentages: 150 + 20 + 30 = 200.
    EXPECT_FLOAT_EQ(gUnitFactory->GetUnitShield(UNIT_TANK_A, 2), 150.0f + 20.0f + 30.0f);
    EXPECT_STREQ(gUnitFactory->GetUnitName(UNIT_TANK_A), "APC");
    // SOLDIERS fire nothing (no shot interval): fire power 0, not infinite.
    EXPECT_EQ(gUnitFactory->GetUnitFirePower(UNIT_SOLDIERS, 0), 0.0f);
}

TEST_F(GameDataTest, EndlessArenaNeedsItsFile)
{
    // The arena's file is not among the files InitGameData requires, so the bootstrap succeeds and
    // the refusal comes later, when the level is loaded.
    InitGameData();
    // Missing: the level does not start (it would otherwise count as won at once).
    EXPECT_FALSE(gGameSession->LoadLevelData("Arena", true));
    EXPECT_TRUE(console_.Contains("LoadEndlessConfig: Scenes/Arena.Endless.Bin is missing or damaged"));
    EXPECT_TRUE(console_.Contains("GameSession: endless level Arena cannot start without its endless configuration"));
    // A failed load keeps the singleton, so code holding the pointer can go on using it.
    EXPECT_NE(gEndless1Config, nullptr);

    const std::string arena = SolidFile(CookPayload(kArenaSource));
    // Three bytes short: the cut is at the very end, after nearly everything has been read, and
    // still no wave may remain from it.
    mounts_.Write("scenes/Arena.Endless.Bin", arena.substr(0, arena.size() - 3));
    EXPECT_FALSE(gGameSession->LoadLevelData("Arena", true));
    EXPECT_EQ(gEndless1Config->GetWaves().Count(), 0);

    // Claims three waves but lists none. The refusal goes by the list itself, not by the declared
    // count.
    mounts_.Write("scenes/Arena.Endless.Bin", SolidFile(CookPayload(R"({ "class": "Endless1Config",
        "properties": { "BasicInfo": { "WaveCount": 3 } } })")));
    EXPECT_FALSE(gGameSession->LoadLevelData("Arena", true));
    EXPECT_TRUE(console_.Contains("LoadEndlessConfig: Scenes/Arena.Endless.Bin holds no waves"));

    // The same bytes uncut now load, so the refusals above came from the file contents and an
    // earlier failure does not block a later load. The mount is found although the loader spells
    // its name with a capital.
    mounts_.Write("scenes/Arena.Endless.Bin", arena);
    EXPECT_TRUE(gGameSession->LoadLevelData("Arena", true));
    EXPECT_EQ(gEndless1Config->GetWaves().Count(), 2);
    EXPECT_EQ(gEndless1Config->GetBasicInfo().initialWave, 1u);
    // Names that cannot lead to a file, one empty and one of 600 characters, are refused with a
    // plain false.
    EXPECT_FALSE(LoadEndlessConfig(""));
    EXPECT_FALSE(LoadEndlessConfig(std::string(600, 'x').c_str()));
}

TEST(GameSessionTest, LevelNumbersPerChainAndScoreMultiplier)
{
    // A session on its own, without the fixture: none of the level chain bookkeeping needs the
    // game data.
    GameSession session;
    EXPECT_EQ(session.GetDifficulty(), uint32_t(DIFFICULTY_NORMAL));
    EXPECT_EQ(session.GetCurrentLevelNumber(), 1u);
    // Chain bytes 1, 3, 5, 0 and chain 2: level 5; setting 7 leaves 1, 3, 7, 0.
    session.SetCurrentLevelChain(0);
    // The number is stored for the chain selected just before, so each pair of calls has to keep
    // this order.
    session.SetCurrentLevelNumber(1);
    session.SetCurrentLevelChain(1);
    session.SetCurrentLevelNumber(3);
    session.SetCurrentLevelChain(2);
    session.SetCurrentLevelNumber(5);
    EXPECT_EQ(session.GetCurrentLevelNumber(), 5u);
    // Chain 2 is still selected, so its 5 becomes 7 and the other chains keep their numbers.
    session.SetCurrentLevelNumber(7);
    // Chain 3's byte is 0, which answers 1.
    const uint32_t expected[] = {1, 3, 7, 1};
    for (uint32_t chain = 0; chain < 4; ++chain) {
        // Selecting a chain must not change any stored number; the loop reads all four back in
        // turn.
        session.SetCurrentLevelChain(chain);
        EXPECT_EQ(session.GetCurrentLevelNumber(), expected[chain]) << chain;
    }
    // Chain 4 and above use chain 0's byte.
    session.SetCurrentLevelChain(6);
    // Chain 6 tells a fallback from a wrap-around: 6 modulo 4 would select chain 2 and answer 7.
    EXPECT_EQ(session.GetCurrentLevelNumber(), 1u);
    // Without game data the multiplier is neutral.
    session.SetDifficulty(DIFFICULTY_HARDCORE);
    // Hardcore is set so that a multiplier that depended on difficulty alone would show here.
    EXPECT_EQ(session.GetScoreMultiplier(), 1.0f);
}

TEST(DataFileNamesTest, StandardNamesAndFileKinds)
{
    testsupport::ConsoleCapture console;
    ClearDataFileNames();
    // With no names set the two lookups answer differently: an empty string here, null from
    // GetDataFileName. Callers have to test for the right one.
    EXPECT_STREQ(GetLevelListBinName(true), "");
    EXPECT_EQ(GetDataFileName(DATAFILE_CONFIGURATION, 3), nullptr);
    SetStandardDataFileNames();
    // The flag chooses between the path with its mount and the bare file name.
    EXPECT_STREQ(GetLevelListBinName(true), "common/SinglePlayerLevelsList.bin");
    EXPECT_STREQ(GetLevelListBinName(false), "SinglePlayerLevelsList.bin");
    EXPECT_STREQ(GetMainMenuSceneName(), "_IPHONE_/MENU/MenuCurrent/Main_Menu_VELMO_01");
    // The configuration at index 3 is the same levels list, given here without a mount.
    EXPECT_STREQ(GetDataFileName(DATAFILE_CONFIGURATION, 3), "SinglePlayerLevelsList.bin");
    EXPECT_STREQ(GetDataFileName(DATAFILE_CONFIGURATION, 2), "iPhoneDamageConfig.bin");
    EXPECT_STREQ(GetDataFileName(DATAFILE_ENDLESS, 0), "Endless.bin");
    // An index past the names of a kind and an unknown kind both answer null.
    EXPECT_EQ(GetDataFileName(DATAFILE_CONFIGURATION, 7), nullptr);
    EXPECT_EQ(GetDataFileName(4, 0), nullptr);
    // The names are global state, so they are cleared again for whichever test runs next.
    ClearDataFileNames();
}

TEST_F(GameDataTest, EndlessArenaStartingPastItsLastWaveIsRefused)
{
    InitGameData();
    // Two waves: the initial wave may be 0 (the first), 1 or 2; a later one
    // would end the arena before it began, counted as won.
    struct Case {
        uint32_t initialWave;
        bool loads;
    };
    // The range includes the wave count itself: with two waves, 2 loads and 3 does not. The
    // largest value does not fit a signed 32-bit integer; read as one it would be -294967296 and
    // slip under an upper limit.
    for (const Case& c : {Case{0, true}, Case{2, true}, Case{3, false}, Case{4000000000u, false}}) {
        const std::string source = R"({ "class": "Endless1Config", "properties": {
            "BasicInfo": { "InitialWave": )" +
                                   std::to_string(c.initialWave) + R"(, "WaveCount": 2 },
            "SpawnQue": { "Que": [ { "Name": "START", "QueMembers": ["AREA_1"] } ] },
            "Waves": [ { "SpawnAreas": [] }, { "SpawnAreas": [] } ] } })";
        // Overwrites the same arena, so a refused case also follows one that loaded.
        mounts_.Write("scenes/Arena.Endless.Bin", SolidFile(CookPayload(source)));
        // Asked both directly and through the session, which must agree: the session may not start
        // an arena the loader refused.
        EXPECT_EQ(LoadEndlessConfig("Arena"), c.loads) << c.initialWave;
        EXPECT_EQ(gGameSession->LoadLevelData("Arena", true), c.loads) << c.initialWave;
        if (c.loads) {
            EXPECT_EQ(gEndless1Config->GetBasicInfo().initialWave, c.initialWave);
        }
    }
    EXPECT_TRUE(console_.Contains("Endless1Config: Scenes/Arena.Endless.Bin starts at wave 3 of 2 waves: refused"));

    // The refused load leaves the object as it was.
    Endless1Config config;
    // A separate object, loaded without LoadEndlessConfig, shows that the configuration class
    // makes this check itself.
    mounts_.Write("scenes/Arena.Endless.Bin", SolidFile(CookPayload(kArenaSource)));
    ASSERT_TRUE(config.LoadFromFile("Scenes/Arena.Endless.Bin", nullptr, nullptr, 0));
    // Starts at wave 9 with one wave listed. Both values differ from the good file's 1 and 2, so a
    // partly applied load would show in either check below.
    mounts_.Write("scenes/Arena.Endless.Bin", SolidFile(CookPayload(R"({ "class": "Endless1Config",
        "properties": { "BasicInfo": { "InitialWave": 9 }, "Waves": [ { "SpawnAreas": [] } ] } })")));
    EXPECT_FALSE(config.LoadFromFile("Scenes/Arena.Endless.Bin", nullptr, nullptr, 0));
    EXPECT_EQ(config.GetWaves().Count(), 2);
    EXPECT_EQ(config.GetBasicInfo().initialWave, 1u);
}
