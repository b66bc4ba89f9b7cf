/*
 * Turns JSON configuration text into binary payloads for tests, and gives those tests a temporary
 * data folder in place of the game's mounts. JSON text is parsed, cooked into a reflected object
 * and serialized; the bytes can then be read back into an object or wrapped with a size prefix and
 * written under a mounted subfolder. Mounts are global to FileSystem, so two ScratchDataMounts
 * alive at once would undo each other. The three JSON sources at the end refer to one another by
 * name.
 */
#include "GameplayTestSupport.h"

#include "JsonCooker.h"

#include "core/CoreClasses.h"
#include "core/files/FileSystem.h"
#include "game/gameplay/GameplayConfigClasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace gameplaytest {

std::vector<uint8_t> CookPayload(const std::string& sourceText)
{
    // The rule records by name, as the content cooker has them.
    RegisterCoreClasses();
    RegisterGameplayConfigClasses();
    // With exceptions turned off by the last argument, a syntax error comes back as a discarded
    // value, which must be tested before the value is used.
    Json source = Json::parse(sourceText, nullptr, false);
    if (source.is_discarded()) {
        ADD_FAILURE() << "not JSON: " << sourceText;
        return {};
    }
    // A form given by the source is kept; only a missing one is filled in. The result is
    // serialized as Payload with zero flags either way.
    if (!source.contains("form"))
        source["form"] = "payload";
    JsonCooker cooker("test source");
    CookForm form = CookForm::Payload;
    uint32_t flags = 0;
    std::unique_ptr<RTTIPropertiesBase> object(cooker.Cook(source, form, flags));
    if (!object) {
        ADD_FAILURE() << cooker.Error();
        return {};
    }
    return JsonCooker::Serialize(*object, CookForm::Payload, 0);
}

std::string SolidFile(const std::vector<uint8_t>& payload)
{
    // The prefix counts the payload alone and is copied in host byte order: a 5-byte payload gives
    // a 9-byte string.
    const uint32_t size = uint32_t(payload.size());
    std::string bytes(reinterpret_cast<const char*>(&size), sizeof(size));
    bytes.append(reinterpret_cast<const char*>(payload.data()), payload.size());
    return bytes;
}

std::string SolidFileOf(const RTTIPropertiesBase& object)
{
    // The first call, with no buffer, returns the size needed and the second fills it, so the
    // object must not change in between.
    std::vector<uint8_t> payload(object.SerializeToBuffer(nullptr, 0));
    object.SerializeToBuffer(payload.data(), 0);
    return SolidFile(payload);
}

ScratchDataMounts::ScratchDataMounts()
{
    FileSystem::UnmountAll();
    std::filesystem::create_directories(scratch_ / "common");
    std::filesystem::create_directories(scratch_ / "scenes");
    std::filesystem::create_directories(scratch_ / "sounds");
    // EXPECT is used because gtest's ASSERT macros cannot return from a constructor; after a
    // failed mount the others are still tried.
    EXPECT_TRUE(FileSystem::MountDirectory("common", (scratch_ / "common").c_str()));
    EXPECT_TRUE(FileSystem::MountDirectory("scenes", (scratch_ / "scenes").c_str()));
    EXPECT_TRUE(FileSystem::MountDirectory("sounds", (scratch_ / "sounds").c_str()));
}

ScratchDataMounts::~ScratchDataMounts()
{
    // This body runs before scratch_ is destroyed, so the mounts go before the folder object they
    // point into.
    FileSystem::UnmountAll();
}

void ScratchDataMounts::Write(const std::string& relative, const std::string& bytes)
{
    testsupport::WriteHostFile(scratch_ / relative, bytes);
}

void ScratchDataMounts::Remove(const std::string& relative)
{
    // The result is ignored, so removing an absent file does not fail the test.
    std::remove((scratch_ / relative).c_str());
}

// Towers: TOWER_C (solid armour, laser damage) and TOWER_A (bridge armour,
// shell damage). Units: TANK_A (armour "UNIT_ARMOUR", gun damage, two
// upgrades) and SOLDIERS (armour "UNIT_NONE", missile damage).
const char* const kSmallTowersSource = R"({
  "class": "TowersConfig",
  "properties": {
    "Towers Config entries": [
      { "Entry name": "TOWER_C", "Params": { "HP": 300, "Damage": 12, "ArmorType": "TOWER_STR_SOLID",
        "DamageType": "TOWER_LASER", "Shadow": { "BodyMapping": [0, 0, 0.25, 0.25] } } },
      { "Entry name": "TOWER_A", "Params": { "HP": 1200, "Damage": 60, "ArmorType": "BRIDGE",
        "DamageType": "TOWER_SHELL" } }
    ]
  }
})";

const char* const kSmallUnitsSource = R"({
  "class": "UnitsConfig",
  "properties": {
    "Units Config entries": [
      { "Entry name": "TANK_A", "Params": { "HP": 400, "Damage": 10, "ShotInterval": 0.5, "ResourcesCost": 100,
        "ArmorType": "UNIT_ARMOUR", "DamageType": "UNIT_GUN", "Name": "APC",
        "Upgrades": [ { "ResourcesCost": 80, "HPPercentage": 0.5, "ShieldBonus": 20, "DamagePercentage": 0.2 },
                      { "ResourcesCost": 120, "HPPercentage": 0.25, "ShieldBonus": 30, "DamagePercentage": 0.3 } ],
        "Shadow": { "BodyMapping": [0, 0, 0.5, 0.5] } } },
      { "Entry name": "SOLDIERS", "Params": { "HP": 220, "ArmorType": "UNIT_NONE", "DamageType": "UNIT_MISSILE" } }
    ],
    "ShielderParams": { "Support_HP": 150 }
  }
})";

// Rows are named by the attacker's DamageType and columns by the target's ArmorType, so a rename
// must be made in the tower and unit sources too. TANK_A's UNIT_GUN against TOWER_A's BRIDGE finds
// 0.25.
const char* const kSmallDamageSource = R"({
  "class": "DamageConfig",
  "properties": {
    "Towers": [
      { "Entry name": "TOWER_LASER", "Params": { "UNIT_ARMOUR": 10, "UNIT_SHIELD_DMG": 0.75, "UNIT_NONE": 3,
        "CASUAL_MULTIPLIER": 0.5, "HARD_MULTIPLIER": 2.0 } },
      { "Entry name": "TOWER_SHELL", "Params": { "UNIT_ARMOUR": 4, "UNIT_SHIELD_DMG": 1.5 } }
    ],
    "Units": [
      { "Entry name": "UNIT_GUN", "Params": { "TOWER_STR_SOLID": 2, "BRIDGE": 0.25 } },
      { "Entry name": "UNIT_MISSILE", "Params": { "TOWER_STR_SOLID": 0.5, "BRIDGE": 3 } }
    ],
    "Normal score multiplier": 1.0,
    "Hardcore score multiplier": 1.5
  }
})";

}  // namespace gameplaytest
