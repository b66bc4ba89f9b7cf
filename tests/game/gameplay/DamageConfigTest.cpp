// The damage table: rows by damage type, columns by armour type, the three
// difficulties and the shield factor, the default cell for every pair and
// index the table does not cover.

#include "GameplayTestSupport.h"

#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitsConfig.h"

#include <gtest/gtest.h>

using gameplaytest::Cook;

namespace {

class DamageConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        towers_ = Cook<TowersConfig>(gameplaytest::kSmallTowersSource);
        units_ = Cook<UnitsConfig>(gameplaytest::kSmallUnitsSource);
        damage_ = Cook<DamageConfig>(gameplaytest::kSmallDamageSource);
        damage_->BuildDamageTable(*units_, *towers_);
    }

    std::unique_ptr<TowersConfig> towers_;
    std::unique_ptr<UnitsConfig> units_;
    std::unique_ptr<DamageConfig> damage_;
};

void ExpectCell(const DamageCell& cell, float damage, float shield, const char* what)
{
    EXPECT_FLOAT_EQ(cell.damageFactor, damage) << what;
    EXPECT_FLOAT_EQ(cell.shieldFactor, shield) << what;
}

}  // namespace

TEST_F(DamageConfigTest, TowerOnUnitCellsForTheThreeDifficultiesAndTheShieldFactor)
{
    // TOWER_C deals "TOWER_LASER": UNIT_ARMOUR 10 with casual x0.5 and hardcore x2.
    ExpectCell(damage_->GetTowerOnUnitCell(DIFFICULTY_CASUAL, TOWER_C, UNIT_TANK_A), 5.0f, 0.75f, "casual");
    ExpectCell(damage_->GetTowerOnUnitCell(DIFFICULTY_NORMAL, TOWER_C, UNIT_TANK_A), 10.0f, 0.75f, "normal");
    ExpectCell(damage_->GetTowerOnUnitCell(DIFFICULTY_HARDCORE, TOWER_C, UNIT_TANK_A), 20.0f, 0.75f, "hardcore");
    // SOLDIERS wear "UNIT_NONE".
    ExpectCell(damage_->GetTowerOnUnitCell(DIFFICULTY_NORMAL, TOWER_C, UNIT_SOLDIERS), 3.0f, 0.75f, "soldiers");
    // TOWER_A deals "TOWER_SHELL" (multipliers 1.0 by default).
    ExpectCell(damage_->GetTowerOnUnitCell(DIFFICULTY_HARDCORE, TOWER_A, UNIT_TANK_A), 4.0f, 1.5f, "shell");
    // A unit kind without an entry keeps the damage factor 1.0 but takes the row's shield factor.
    ExpectCell(damage_->GetTowerOnUnitCell(DIFFICULTY_NORMAL, TOWER_C, UNIT_FLAMER), 1.0f, 0.75f, "no unit entry");
    // A tower type without an entry keeps the whole column neutral.
    ExpectCell(damage_->GetTowerOnUnitCell(DIFFICULTY_NORMAL, TOWER_RAY, UNIT_TANK_A), 1.0f, 1.0f, "no tower entry");
}

TEST_F(DamageConfigTest, UnitOnTowerCellsByArmourColumn)
{
    ExpectCell(damage_->GetUnitOnTowerCell(UNIT_TANK_A, TOWER_C), 2.0f, 1.0f, "gun on solid");
    // TOWER_A names the armour "BRIDGE" and gets the attacking row's BRIDGE factor.
    ExpectCell(damage_->GetUnitOnTowerCell(UNIT_TANK_A, TOWER_A), 0.25f, 1.0f, "gun on bridge");
    ExpectCell(damage_->GetUnitOnTowerCell(UNIT_SOLDIERS, TOWER_A), 3.0f, 1.0f, "missile on bridge");
    ExpectCell(damage_->GetUnitOnTowerCell(UNIT_FLAMER, TOWER_C), 1.0f, 1.0f, "no unit entry");
    EXPECT_FLOAT_EQ(damage_->FindUnitsDamageEntry("UNIT_MISSILE")->factors[4], 3.0f);
    EXPECT_EQ(damage_->FindUnitsDamageEntry("unit_missile"), nullptr);
    EXPECT_EQ(damage_->FindUnitsDamageEntry(nullptr), nullptr);
}

TEST_F(DamageConfigTest, PairsAndIndicesOutsideTheTableAnswerTheDefaultCell)
{
    const DamageCell& neutral = damage_->GetDefaultCell();
    ExpectCell(neutral, 1.0f, 1.0f, "default");
    struct Case {
        uint32_t attackerFamily, attackerType, targetFamily, targetType, difficulty;
        const char* what;
    };
    const uint32_t tower = GAMEENTITY_ANY | GAMEENTITY_TOWER;
    const uint32_t unit = GAMEENTITY_ANY | GAMEENTITY_UNIT;
    const Case cases[] = {
        {tower, TOWER_C, tower, TOWER_C, 1, "tower on tower"},
        {unit, UNIT_TANK_A, unit, UNIT_TANK_A, 1, "unit on unit"},
        {GAMEENTITY_ANY, 0, unit, UNIT_TANK_A, 1, "transporter-like attacker"},
        // Types and difficulties come from saved games: out of range is neutral.
        {tower, TOWER_C, unit, UNIT_TANK_A, 3, "difficulty 3"},
        {tower, TOWER_C, unit, UNIT_TANK_A, 0xFFFFFFFF, "difficulty -1"},
        {tower, TOWER_TYPE_COUNT, unit, UNIT_TANK_A, 1, "tower type 15"},
        {tower, TOWER_C, unit, UNIT_TRANSPORTER, 1, "unit type 8"},
        {unit, UNIT_KIND_COUNT, tower, TOWER_C, 1, "unit type 8 attacking"},
        {unit, UNIT_TANK_A, tower, 0xFFFFFFFF, 1, "tower type -1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(&damage_->GetDamageCell(c.attackerFamily, c.attackerType, c.targetFamily, c.targetType, c.difficulty),
                  &neutral)
            << c.what;
    // And the pairs the table covers go to their block.
    EXPECT_FLOAT_EQ(damage_->GetDamageCell(tower, TOWER_C, unit, UNIT_TANK_A, DIFFICULTY_HARDCORE).damageFactor, 20.0f);
    EXPECT_FLOAT_EQ(damage_->GetDamageCell(unit, UNIT_TANK_A, tower, TOWER_A, DIFFICULTY_CASUAL).damageFactor, 0.25f);
}

TEST_F(DamageConfigTest, NamesMatchOnlyWhatTheRulesSay)
{
    // First of two rows with one name counts; a unit whose armour is named
    // like a multiplier matches no column; the rebuild forgets what the new
    // rows no longer say.
    units_ = Cook<UnitsConfig>(R"({ "class": "UnitsConfig", "properties": { "Units Config entries": [
        { "Entry name": "TANK_A", "Params": { "ArmorType": "CASUAL_MULTIPLIER", "DamageType": "UNIT_GUN" } } ] } })");
    const std::vector<uint8_t> reloaded = gameplaytest::CookPayload(R"({ "class": "DamageConfig", "properties": {
        "Towers": [ { "Entry name": "TOWER_LASER", "Params": { "CASUAL_MULTIPLIER": 7, "UNIT_SHIELD_DMG": 2 } } ],
        "Units": [ { "Entry name": "UNIT_GUN", "Params": { "TOWER_STR_SOLID": 4 } },
                   { "Entry name": "UNIT_GUN", "Params": { "TOWER_STR_SOLID": 9 } } ] } })");
    ASSERT_TRUE(damage_->DeserializeFromMemory(reloaded.data(), uint32_t(reloaded.size()), 0));
    damage_->BuildDamageTable(*units_, *towers_);
    ExpectCell(damage_->GetUnitOnTowerCell(UNIT_TANK_A, TOWER_C), 4.0f, 1.0f, "first row");
    ExpectCell(damage_->GetTowerOnUnitCell(DIFFICULTY_CASUAL, TOWER_C, UNIT_TANK_A), 1.0f, 2.0f, "multiplier name");
    // TOWER_A's shell row is gone: its cells are neutral again, not the old 4.0.
    ExpectCell(damage_->GetTowerOnUnitCell(DIFFICULTY_NORMAL, TOWER_A, UNIT_TANK_A), 1.0f, 1.0f, "row gone");

    DamageConfig empty;
    empty.BuildDamageTable(*units_, *towers_);
    ExpectCell(empty.GetUnitOnTowerCell(UNIT_TANK_A, TOWER_C), 1.0f, 1.0f, "no rows");
    EXPECT_EQ(empty.GetScoreMultiplier(DIFFICULTY_HARDCORE), 1.0f);
    EXPECT_EQ(empty.GetExplosionQuake().time, 0.0f);
}

TEST_F(DamageConfigTest, ScoreMultipliersByDifficulty)
{
    EXPECT_EQ(damage_->GetScoreMultiplier(DIFFICULTY_HARDCORE), 1.5f);
    EXPECT_EQ(damage_->GetScoreMultiplier(DIFFICULTY_CASUAL), 1.0f);
    EXPECT_EQ(damage_->GetScoreMultiplier(7), 1.0f);
}
