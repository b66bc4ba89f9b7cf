#include "game/gameplay/UnitFactory.h"

#include "game/gameplay/GameData.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/gameplay/SpeechPlayer.h"
#include "game/gameplay/UnitsConfig.h"

#include <strings.h>

namespace {

const UnitsConfigEntryParams& EntryOf(int unitType)
{
    return gUnitsConfig ? *gUnitsConfig->GetEntryParams(unitType) : UnitsConfig::GetDefaultEntryParams();
}

uint32_t CutLevel(const UnitsConfigEntryParams& entry, uint32_t upgradeLevel)
{
    const uint32_t count = uint32_t(entry.upgrades.Count());
    return upgradeLevel < count ? upgradeLevel : count;
}

} // namespace

UnitFactory::~UnitFactory()
{
    Reset(false);
}

void UnitFactory::Reset(bool /*keepSwitchesOff*/)
{
    presentMarker_ = true;
    if (gSpeechPlayer)
        gSpeechPlayer->Reset();
}

uint32_t UnitFactory::GetUnitCost(int unitType) const
{
    return EntryOf(unitType).resourcesCost;
}

uint32_t UnitFactory::GetUnitLevelCost(int unitType, uint32_t upgradeLevel) const
{
    const UnitsConfigEntryParams& entry = EntryOf(unitType);
    const uint32_t level = CutLevel(entry, upgradeLevel);
    return level == 0 ? entry.resourcesCost : entry.upgrades[int(level - 1)].resourcesCost;
}

const char* UnitFactory::GetUnitName(int unitType) const
{
    return EntryOf(unitType).name.c_str();
}

float UnitFactory::GetUnitFirePower(int unitType, uint32_t upgradeLevel) const
{
    const UnitsConfigEntryParams& entry = EntryOf(unitType);
    if (entry.shotInterval <= 0.0f)
        return 0.0f;
    float damage = entry.damage;
    const uint32_t level = CutLevel(entry, upgradeLevel);
    for (uint32_t i = 0; i < level; ++i)
        damage += entry.upgrades[int(i)].damagePercentage * entry.damage;
    return damage / entry.shotInterval;
}

float UnitFactory::GetUnitHP(int unitType, uint32_t upgradeLevel) const
{
    const UnitsConfigEntryParams& entry = EntryOf(unitType);
    float hp = entry.hp;
    const uint32_t level = CutLevel(entry, upgradeLevel);
    for (uint32_t i = 0; i < level; ++i)
        hp += entry.upgrades[int(i)].hpPercentage * entry.hp;
    return hp;
}

float UnitFactory::GetUnitShield(int unitType, uint32_t upgradeLevel) const
{
    const UnitsConfigEntryParams& entry = EntryOf(unitType);
    float shield = gUnitsConfig ? gUnitsConfig->GetShielderParams().supportHP : 0.0f;
    const uint32_t level = CutLevel(entry, upgradeLevel);
    for (uint32_t i = 0; i < level; ++i)
        shield += entry.upgrades[int(i)].shieldBonus;
    return shield;
}

uint32_t UnitFactory::GetUnitUpgradeCount(int unitType) const
{
    return uint32_t(EntryOf(unitType).upgrades.Count());
}

int UnitFactory::GetHeroAbilityKind(const char* name)
{
    static const struct {
        const char* name;
        int kind;
    } kHeroes[] = {
        {"HEAL_HERO", ABILITY_REPAIR},    {"SMOKE_HERO", ABILITY_SMOKE},         {"CLOAK_HERO", ABILITY_CLOAK},
        {"BOOST_HERO", ABILITY_BOOST},    {"DECOY_HERO", ABILITY_DECOY},         {"AIRSTRIKE_HERO", ABILITY_AIRSTRIKE},
        {"EMP_HERO", ABILITY_EMP},        {"SLOWDOWN_HERO", ABILITY_SLOWDOWN},
    };
    if (!name)
        return ABILITY_NONE;
    for (const auto& hero : kHeroes)
        if (strcasecmp(hero.name, name) == 0)
            return hero.kind;
    return ABILITY_NONE;
}
