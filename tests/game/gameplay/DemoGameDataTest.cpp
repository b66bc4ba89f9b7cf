// The demo's gameplay data as the build cooked it: every cooked file reads
// back equal to its readable source, the game data loads from the cooked
// folders without a refusal, and the balance gives every tower type, unit
// kind and ability a part to play.

#include "GameplayTestSupport.h"

#include "JsonCooker.h"

#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/DataFileNames.h"
#include "game/gameplay/Endless1Config.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/gameplay/SpeechConfig.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/CoreClasses.h"
#include "core/files/FileSystem.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "game/gameplay/GameplayConfigClasses.h"
#include "sound/SoundClasses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

struct CookedFile {
    const char* source;  // below data/gameplay
    const char* cooked;  // below the cooked tree
};

const CookedFile kCookedFiles[] = {
    {"iPhoneUnitsConfig.json", "Common/iPhoneUnitsConfig.bin"},
    {"iPhoneTowersConfig.json", "Common/iPhoneTowersConfig.bin"},
    {"iPhoneDamageConfig.json", "Common/iPhoneDamageConfig.bin"},
    {"SinglePlayerLevelsList.json", "Common/SinglePlayerLevelsList.bin"},
    {"SpeechConfig.json", "Common/SpeechConfig.bin"},
    {"DemoArena.Endless.json", "Scenes/DemoArena.Endless.Bin"},
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DemoGameDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterSoundClasses();
        RegisterGameplayConfigClasses();
        if (!std::filesystem::exists(std::string(TESSARY_DATA_DIR) + "/Common/iPhoneUnitsConfig.bin"))
            GTEST_SKIP() << "the demo data is not cooked in this build";
        FileSystem::UnmountAll();
        ASSERT_TRUE(FileSystem::MountDirectory("common", TESSARY_DATA_DIR "/Common"));
        ASSERT_TRUE(FileSystem::MountDirectory("scenes", TESSARY_DATA_DIR "/Scenes"));
        SetStandardDataFileNames();
        InitGameData();
    }
    void TearDown() override
    {
        ReleaseGameData();
        ClearDataFileNames();
        FileSystem::UnmountAll();
    }
};

}  // namespace

TEST_F(DemoGameDataTest, EachCookedFileReadsBackEqualToItsSource)
{
    for (const CookedFile& file : kCookedFiles) {
        const Json source = Json::parse(ReadText(std::string(TESSARY_SOURCE_DIR) + "/data/gameplay/" + file.source));
        JsonCooker cooker(file.source);
        CookForm form = CookForm::Solid;
        uint32_t flags = 0;
        std::unique_ptr<RTTIPropertiesBase> expected(cooker.Cook(source, form, flags));
        ASSERT_TRUE(expected) << cooker.Error();
        EXPECT_EQ(form, CookForm::Solid) << file.source;

        const ClassDescriptor* descriptor = expected->GetClassDescriptor();
        std::unique_ptr<RTTIPropertiesBase> loaded(ClassFactory::Create(descriptor->GetName()));
        ASSERT_TRUE(loaded);
        const std::string path = std::string(TESSARY_DATA_DIR) + "/" + file.cooked;
        ASSERT_TRUE(loaded->LoadFromFile(path.c_str(), nullptr, nullptr, 0)) << path;
        EXPECT_TRUE(descriptor->ArePropertiesEqual(ToReflectedObject(expected.get()), ToReflectedObject(loaded.get())))
            << file.source;
    }
}

TEST_F(DemoGameDataTest, LoadsWithoutRefusalAndTheArenaStarts)
{
    EXPECT_EQ(GetMissingGameData(), nullptr);
    EXPECT_TRUE(gGameSession->LoadLevelData("Demo", false));
    // Every level of the list names a scene; the endless arena's file is in the data.
    ASSERT_EQ(gLevelsList->GetEndlessLevels().Count(), 1);
    const char* arena = gLevelsList->GetEndlessLevel(1)->scene.c_str();
    EXPECT_TRUE(gGameSession->LoadLevelData(arena, true)) << arena;
    EXPECT_EQ(gEndless1Config->GetWaves().Count(), int(gEndless1Config->GetBasicInfo().waveCount));
    EXPECT_STREQ(gLevelsList->GetLevelAt(0, 1)->scene.c_str(), "DemoMission");
    // Every event has its own line and voice.
    for (int event = 0; event < SPEECH_EVENT_COUNT; ++event)
        EXPECT_FALSE(gSpeechConfig->GetSpeech(event).voice.IsEmpty()) << kSpeechEventNames[event];
}

TEST_F(DemoGameDataTest, EveryTowerTypeUnitKindAndAbilityHasAPart)
{
    for (int type = 0; type < TOWER_TYPE_COUNT; ++type) {
        ASSERT_TRUE(gTowersConfig->HasEntry(type)) << kTowerTypeNames[type];
        const TowersConfigEntryParams* tower = gTowersConfig->GetEntryParams(type);
        EXPECT_GT(tower->hp, 0.0f) << kTowerTypeNames[type];
        EXPECT_FALSE(tower->templeteName.IsEmpty()) << kTowerTypeNames[type];
        EXPECT_TRUE(gTowerShadowParams[type].isSet) << kTowerTypeNames[type];
        // Some firing unit can hurt it.
        bool vulnerable = false;
        for (int kind = 0; kind < UNIT_KIND_COUNT; ++kind)
            vulnerable |= gDamageConfig->GetUnitOnTowerCell(kind, type).damageFactor > 0.0f &&
                          gUnitsConfig->GetEntryParams(kind)->damage > 0.0f;
        EXPECT_TRUE(vulnerable) << kTowerTypeNames[type];
        // A tower with a gun hurts some unit, harder on hardcore than on casual.
        if (tower->damage > 0.0f) {
            const DamageCell& casual = gDamageConfig->GetTowerOnUnitCell(DIFFICULTY_CASUAL, type, UNIT_TANK_A);
            const DamageCell& hard = gDamageConfig->GetTowerOnUnitCell(DIFFICULTY_HARDCORE, type, UNIT_TANK_A);
            EXPECT_GT(casual.damageFactor, 0.0f) << kTowerTypeNames[type];
            EXPECT_GT(hard.damageFactor, casual.damageFactor) << kTowerTypeNames[type];
        }
    }
    for (int kind = 0; kind < UNIT_KIND_COUNT; ++kind) {
        ASSERT_TRUE(gUnitsConfig->HasEntry(kind)) << kUnitKindNames[kind];
        const UnitsConfigEntryParams* unit = gUnitsConfig->GetEntryParams(kind);
        EXPECT_GT(unit->hp, 0.0f) << kUnitKindNames[kind];
        EXPECT_TRUE(gUnitShadowParams[kind].isSet) << kUnitKindNames[kind];
        // Its armour names a column of the tower rows and its damage type a row.
        EXPECT_GE(FindTypeName(TowersDamageEntryParams::kColumnNames, TowersDamageEntryParams::kColumnCount,
                               unit->armorType.c_str()),
                  0)
            << kUnitKindNames[kind];
        EXPECT_NE(gDamageConfig->FindUnitsDamageEntry(unit->damageType.c_str()), nullptr) << kUnitKindNames[kind];
        if (unit->damage > 0.0f) {
            EXPECT_GT(unit->shotInterval, 0.0f) << kUnitKindNames[kind];
        }
        // The enemy barrages hurt it (the lists' unit fields run in kind
        // order), the heavier one more, and neither kills a fresh unit with
        // one shell: the countdown gives the player time to drive out.
        const float barrage = gUnitsConfig->GetArtilleryDamageList().damage[kind];
        const float heavy = gUnitsConfig->GetArtillery2DamageList().damage[kind];
        EXPECT_GT(barrage, 0.0f) << kUnitKindNames[kind];
        EXPECT_GT(heavy, barrage) << kUnitKindNames[kind];
        EXPECT_LT(heavy, unit->hp) << kUnitKindNames[kind];
    }
    for (int ability = 0; ability < ABILITY_KIND_COUNT; ++ability) {
        const SkillParams* skill = gUnitsConfig->GetAbilityEntryParams(ability);
        EXPECT_STREQ(skill->name.c_str(), kAbilityKindNames[ability]);
        EXPECT_GT(skill->timeout, 0.0f) << kAbilityKindNames[ability];
        EXPECT_GT(skill->range, 0.0f) << kAbilityKindNames[ability];
    }
}
