// The towers and units configurations' name tables and lookups, the endless
// configuration's name tables, the level list's chains and failures, and
// the speech configuration's events - each read the way a file load reads
// them (after-load hooks included).

#include "GameplayTestSupport.h"

#include "game/gameplay/Endless1Config.h"
#include "game/gameplay/LevelsList.h"
#include "game/gameplay/SpeechConfig.h"
#include "game/gameplay/SpeechPlayer.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/math/RandomGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using gameplaytest::Cook;

namespace {

// A towers configuration whose entries carry these names and HP 1, 2, 3 ...
std::unique_ptr<TowersConfig> TowersNamed(std::initializer_list<const char*> names)
{
    std::string entries;
    int hp = 1;
    for (const char* name : names) {
        if (!entries.empty())
            entries += ",";
        entries +=
            R"({ "Entry name": ")" + std::string(name) + R"(", "Params": { "HP": )" + std::to_string(hp++) + " } }";
    }
    return Cook<TowersConfig>(R"({ "class": "TowersConfig", "properties": { "Towers Config entries": [)" + entries +
                              "] } }");
}

}  // namespace

TEST(TowersConfigTest, NameTableMatchesTypeNamesWithoutCaseAndLaterDuplicatesWin)
{
    // Entries: HP 1 "tower_flamer", 2 "TOWER_A", 3 "Tower_A", 4 "NOT_A_TOWER".
    auto towers = TowersNamed({"tower_flamer", "TOWER_A", "Tower_A", "NOT_A_TOWER"});
    EXPECT_EQ(towers->GetEntryParams(TOWER_FLAMER)->hp, 1.0f);
    EXPECT_EQ(towers->GetEntryParams(TOWER_A)->hp, 3.0f);
    EXPECT_TRUE(towers->HasEntry(TOWER_A));
    EXPECT_FALSE(towers->HasEntry(TOWER_C));
}

TEST(TowersConfigTest, TypeWithoutItsOwnEntryAnswersTheDefaultEntryNotAnotherTypes)
{
    // One entry "TOWER_RAY": only type 2 answers it; type 0 (which the first
    // entry's index would name) and every other type answer the default.
    auto towers = TowersNamed({"TOWER_RAY"});
    EXPECT_EQ(towers->GetEntryParams(TOWER_RAY)->hp, 1.0f);
    for (int type : {-1, int(TOWER_C), int(TOWER_FLAMER_BOSS), int(TOWER_TYPE_COUNT), 1000}) {
        const TowersConfigEntryParams* params = towers->GetEntryParams(type);
        EXPECT_EQ(params, &TowersConfig::GetDefaultEntryParams()) << type;
        EXPECT_EQ(params->hp, 0.0f);
        EXPECT_STREQ(params->armorType.c_str(), "?");
        EXPECT_FLOAT_EQ(params->slowdownFactor, 0.1f);
    }
}

TEST(TowersConfigTest, ReloadWithoutAnEntryForgetsIt)
{
    auto towers = TowersNamed({"TOWER_C", "TOWER_A"});
    ASSERT_TRUE(towers->HasEntry(TOWER_A));
    const std::vector<uint8_t> payload = gameplaytest::CookPayload(
        R"({ "class": "TowersConfig", "properties": { "Towers Config entries": [ { "Entry name": "TOWER_C" } ] } })");
    ASSERT_TRUE(towers->DeserializeFromMemory(payload.data(), uint32_t(payload.size()), 0));
    EXPECT_TRUE(towers->HasEntry(TOWER_C));
    EXPECT_FALSE(towers->HasEntry(TOWER_A));
    EXPECT_EQ(towers->GetEntryParams(TOWER_A), &TowersConfig::GetDefaultEntryParams());
}

TEST(TowersConfigTest, AbsentElementsAndEmptyNamesAreSkipped)
{
    auto towers = Cook<TowersConfig>(R"({ "class": "TowersConfig", "properties": { "Towers Config entries": [
        null, { "Params": { "HP": 5 } }, { "Entry name": "TOWER_GEN", "Params": { "HP": 7 } } ] } })");
    EXPECT_EQ(towers->GetEntryParams(TOWER_GEN)->hp, 7.0f);
    EXPECT_FALSE(towers->HasEntry(TOWER_C));
}

TEST(UnitsConfigTest, KindsAndAbilitiesAnswerTheirEntryOrTheDefault)
{
    auto units = Cook<UnitsConfig>(R"({ "class": "UnitsConfig", "properties": {
        "Units Config entries": [ { "Entry name": "Decoy", "Params": { "HP": 600 } } ],
        "AbilitiesParams": [ { "cooldown": 20 }, null, { "range": 30, "extraIphoneRange": 5 } ] } })");
    EXPECT_EQ(units->GetEntryParams(UNIT_DECOY)->hp, 600.0f);
    EXPECT_EQ(units->GetEntryParams(UNIT_TANK_A), &UnitsConfig::GetDefaultEntryParams());
    EXPECT_STREQ(units->GetEntryParams(UNIT_TANK_A)->name.c_str(), "????");
    EXPECT_EQ(units->GetEntryParams(UNIT_KIND_COUNT), &UnitsConfig::GetDefaultEntryParams());

    EXPECT_EQ(units->GetAbilityEntryParams(ABILITY_BOOST)->cooldown, 20.0f);
    // An absent element and kinds past the list answer the default entry.
    for (int kind : {int(ABILITY_REPAIR), int(ABILITY_EMP), int(ABILITY_ARTILLERY2), -1}) {
        EXPECT_EQ(units->GetAbilityEntryParams(kind)->cooldown, 0.0f) << kind;
        EXPECT_EQ(units->GetAbilityEntryParams(kind)->range, 0.0f) << kind;
    }
    // Device classes 2-4 (tablets) take "range" alone; the others add the phone's extra range.
    const SkillParams* smoke = units->GetAbilityEntryParams(ABILITY_SMOKE);
    for (int deviceClass : {2, 3, 4})
        EXPECT_EQ(smoke->GetRange(deviceClass), 30.0f) << deviceClass;
    for (int deviceClass : {0, 1, 5})
        EXPECT_EQ(smoke->GetRange(deviceClass), 35.0f) << deviceClass;
}

TEST(UnitsConfigTest, ConstructorDefaultsAreTheFilesDefaults)
{
    UnitsConfig units;
    EXPECT_EQ(units.GetAchievementParams().Get("Repairman"), 5u);
    EXPECT_EQ(units.GetAchievementParams().Get("Juggernaut"), 2000u);
    EXPECT_EQ(units.GetAchievementParams().Get("NoSuchAchievement"), 0u);
    EXPECT_FLOAT_EQ(units.GetAbilityParams().quakeRGBShiftStrength, 2.5f);
    EXPECT_STREQ(units.GetSupplyParams().level1Ability.c_str(), "???");
    EXPECT_EQ(units.GetDefaultEntryParams().boostAttackMultiplier, 1.0f);
    EXPECT_EQ(units.GetDefaultEntryParams().shadow.maxHeadShadowOffset, 1024.0f);
}

TEST(UnitFactoryTest, StatisticsFollowTheUnitsConfiguration)
{
    // Not installed as the game's units configuration: the factory answers
    // the default entry's zeros then.
    UnitFactory factory;
    EXPECT_EQ(factory.GetUnitCost(UNIT_TANK_A), 0u);
    EXPECT_EQ(factory.GetUnitFirePower(UNIT_TANK_A, 0), 0.0f);
    EXPECT_STREQ(factory.GetUnitName(UNIT_TANK_A), "????");

    struct Case {
        const char* name;
        int kind;
    };
    for (const Case& hero :
         {Case{"heal_hero", ABILITY_REPAIR}, Case{"EMP_HERO", ABILITY_EMP}, Case{"Slowdown_Hero", ABILITY_SLOWDOWN},
          Case{"HEAL", ABILITY_NONE}, Case{nullptr, ABILITY_NONE}})
        EXPECT_EQ(UnitFactory::GetHeroAbilityKind(hero.name), hero.kind) << (hero.name ? hero.name : "null");
}

TEST(Endless1ConfigTest, NameTables)
{
    EXPECT_EQ(Endless1Config::GetCategory("launcher"), ENDLESSCATEGORY_LAUNCHER);
    EXPECT_EQ(Endless1Config::GetCategory("UNKNOWN"), ENDLESSCATEGORY_NONE);
    EXPECT_EQ(Endless1Config::GetCategory(nullptr), ENDLESSCATEGORY_NONE);
    EXPECT_EQ(Endless1Config::GetCategoryTowerType(ENDLESSCATEGORY_BEHEMOT), TOWER_A);
    EXPECT_EQ(Endless1Config::GetCategoryTowerType(ENDLESSCATEGORY_LAUNCHER), TOWER_DAMPER);
    // "TOWER_C" is not in the quantity table and counts as type 0, like "TOWER_LASER".
    EXPECT_EQ(Endless1Config::GetQuantityTowerType("TOWER_C"), TOWER_C);
    EXPECT_EQ(Endless1Config::GetQuantityTowerType("tower_behemot"), TOWER_A);
    EXPECT_EQ(Endless1Config::GetQuantityTowerType("TOWER_FLAMER_BOSS"), TOWER_FLAMER_BOSS);
    EXPECT_EQ(Endless1Config::GetAreaBit("box_core"), 8u);
    EXPECT_EQ(Endless1Config::GetAreaBit("BOX_NOWHERE"), 0u);

    auto config = Cook<Endless1Config>(R"({ "class": "Endless1Config", "properties": {
        "DropDefinitions": [ { "DropDefinitionEntries": [ { "Tower": "TOWER_C", "Repair": 0.1, "Smoke": 0.2,
          "Decoy": 0.3, "Airstrike": 0.4 } ] } ],
        "Waves": [ { "SpawnAreas": [ { "SpawnSteps": [ { "Method": "single" }, { "Method": "Group" } ] } ] } ] } })");
    ASSERT_EQ(config->GetWaves().Count(), 1);
    const DynArray<SpawnStepsDesc>& steps = config->GetWaves()[0].spawnAreas[0].spawnSteps;
    EXPECT_TRUE(steps[0].IsSingleMethod());
    EXPECT_FALSE(steps[1].IsSingleMethod());
    // Boost, EMP, Slowdown and Cloak never drop from endless towers.
    float weights[DROP_KIND_COUNT];
    config->GetDropDefinitions()[0].dropDefinitionEntries[0].GetWeights(weights);
    const float expected[DROP_KIND_COUNT] = {0, 0.1f, 0.2f, 0, 0, 0, 0.3f, 0.4f};
    for (int kind = 0; kind < DROP_KIND_COUNT; ++kind)
        EXPECT_EQ(weights[kind], expected[kind]) << kind;

    const Endless1Config empty;
    EXPECT_EQ(empty.GetBasicInfo().initialWave, 0u);
    EXPECT_EQ(empty.GetBasicInfo().waveCount, 0u);
    EXPECT_EQ(empty.GetBasicInfo().towerCountWeightForRuthlessnessFactor, 0.5f);
}

TEST(LevelsListTest, ChainsLevelsAndFailures)
{
    auto list = Cook<LevelsList>(R"({ "class": "LevelsList", "properties": { "LevelChains": [
        { "Levels": [ { "Scene": "A", "LevelNumber": 1 }, { "Scene": "B", "LevelNumber": 2 } ] },
        { "Levels": [ { "Scene": "H", "LevelNumber": 4 } ] } ] } })");
    EXPECT_EQ(list->GetChainCount(), 2u);
    EXPECT_STREQ(list->GetLevelAt(0, 2)->scene.c_str(), "B");
    // Chain 5 counts as chain 0; chain 3 does not exist and is empty.
    EXPECT_STREQ(list->GetLevelAt(5, 1)->scene.c_str(), "A");
    EXPECT_EQ(list->GetLevelCount(3), 0u);
    EXPECT_EQ(list->GetLevelAt(0, 3), nullptr);
    EXPECT_EQ(list->GetLevelAt(0, 0), nullptr);
    EXPECT_EQ(list->GetWorldSize().x, 2048.0f);
    // A level record without "UnitToUnlock" unlocks no unit.
    EXPECT_EQ(LevelInfo().unitToUnlock, LevelInfo::kNoUnitToUnlock);

    // Two failures in one play count once; after the flag is cleared (a new
    // mission or a checkpoint restore) the next one counts.
    LevelsList::ClearLevelFailureFlag();
    for (int failure = 0; failure < 3; ++failure) {
        list->AddLevelFailure(1, 4);
        list->AddLevelFailure(1, 4);
        LevelsList::ClearLevelFailureFlag();
    }
    EXPECT_EQ(list->FindLevel(1, 4)->failureCount, 3u);
    EXPECT_STREQ(list->GetHelpSequence(4), "Help1");
    for (int failure = 0; failure < 3; ++failure) {
        list->AddLevelFailure(1, 4);
        LevelsList::ClearLevelFailureFlag();
    }
    EXPECT_STREQ(list->GetHelpSequence(4), "Help2");

    testsupport::ConsoleCapture console;
    list->AddLevelFailure(2, 1);
    list->AddLevelFailure(0, 9);
    EXPECT_TRUE(console.Contains("AddLevelFailure: chain number (2) is not valid."));
    EXPECT_TRUE(console.Contains("AddLevelFailure: level number (9) is not valid."));
    EXPECT_FALSE(LevelsList::IsLevelFailureCounted());
}

TEST(DistinctionConfigTest, MedalLevelsFromGoldDown)
{
    DistinctionConfig config;
    config.ruthlessness = {0.5f, 0.75f, 0.9f};
    config.efficiency = {0.9f, 0.5f, 0.2f};  // out of order: the highest reached wins
    EXPECT_EQ(config.GetMedalLevel(0, 0.49f), MEDAL_NONE);
    EXPECT_EQ(config.GetMedalLevel(0, 0.5f), MEDAL_BRONZE);
    EXPECT_EQ(config.GetMedalLevel(0, 0.8f), MEDAL_SILVER);
    EXPECT_EQ(config.GetMedalLevel(0, 0.9f), MEDAL_GOLD);
    EXPECT_EQ(config.GetMedalLevel(1, 0.3f), MEDAL_GOLD);
    EXPECT_EQ(config.GetMedalLevel(2, 1.0f), MEDAL_NONE);
    EXPECT_EQ(config.GetMedalLevel(1, std::nanf("")), MEDAL_NONE);
}

TEST(SpeechConfigTest, EventsResolveThroughTheirOwnEntriesOnly)
{
    auto speech = Cook<SpeechConfig>(R"({ "class": "SpeechConfig", "properties": {
        "Speeches": [ { "SoundName": "unit_dead", "ReplayName": "UNIT_DEAD_REPLY", "SpeechTime": 1.5 },
                      { "SoundName": "UNIT_DEAD_REPLY", "SpeechTime": 1.0, "WaitTime": 0.5 } ],
        "Definitions": [ { "SoundName": "UNIT_DEAD", "Paths": ["dead_1", "dead_2"] },
                         { "SoundName": "UNIT_DEAD_REPLY", "Paths": ["reply_1"] },
                         { "SoundName": "TOWER_DESTROYED" } ] } })");
    gRandomGenerator.SetState(3);
    const SpeechLine dead = speech->GetSpeech(SPEECH_UNIT_DEAD);
    // The state before the step picks the voice: 3 mod 2 = 1.
    EXPECT_STREQ(dead.voice.c_str(), "dead_2");
    EXPECT_STREQ(dead.replyName.c_str(), "UNIT_DEAD_REPLY");
    EXPECT_EQ(dead.speechTime, 1.5f);
    EXPECT_NE(gRandomGenerator.GetState(), 3u);
    // A definition without paths has no voice; an event without a
    // definition of its own, or out of range, is an empty line.
    EXPECT_TRUE(speech->GetSpeech(SPEECH_TOWER_DESTROYED).voice.IsEmpty());
    for (int event : {int(SPEECH_UNIT_ON_FIRE), int(SPEECH_TRANSPORTER_HIT), -1, int(SPEECH_EVENT_COUNT)}) {
        const SpeechLine line = speech->GetSpeech(event);
        EXPECT_TRUE(line.voice.IsEmpty() && line.replyName.IsEmpty()) << event;
        EXPECT_EQ(line.speechTime, 0.0f) << event;
    }
    EXPECT_EQ(speech->FindSpeechEntry("unit_dead_reply"), 1);
    EXPECT_EQ(speech->FindSpeechEntry("NO_SUCH_EVENT"), -1);

    DynArray<NameString> voices;
    speech->CollectVoiceNames(voices);
    EXPECT_EQ(voices.Count(), 3);

    // Lines with no wait time are primary lines, lines with one are replies;
    // a second line of a kind waits unless forced; blocking drops both.
    SpeechPlayer player;
    player.Queue(*speech, SPEECH_UNIT_DEAD_REPLY, false);
    EXPECT_FALSE(player.IsSpeechPending());
    EXPECT_TRUE(player.IsReplyPending());
    player.Queue(*speech, SPEECH_UNIT_DEAD, false);
    EXPECT_TRUE(player.IsSpeechPending());
    player.Queue(*speech, SPEECH_TOWER_DESTROYED, false);
    EXPECT_STREQ(player.GetPrimaryLine().replyName.c_str(), "UNIT_DEAD_REPLY");
    player.Queue(*speech, SPEECH_TOWER_DESTROYED, true);
    EXPECT_TRUE(player.GetPrimaryLine().replyName.IsEmpty());
    player.SetBlocked(true);
    EXPECT_FALSE(player.IsSpeechPending() || player.IsReplyPending());
    player.Queue(*speech, SPEECH_UNIT_DEAD, true);
    EXPECT_FALSE(player.IsSpeechPending());
    player.SetBlocked(false);
    player.Queue(*speech, SPEECH_UNIT_DEAD, false);
    EXPECT_TRUE(player.IsSpeechPending());
}
