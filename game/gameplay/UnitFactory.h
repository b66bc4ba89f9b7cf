#pragma once
// UnitFactory: the game-wide registry of the battlefield objects that are
// not members of the squad (towers, generators, drops, shots, decoys,
// objective markers, the boss, scene effects). One instance, created by the
// game data (GameData.h) for the whole program. It also answers the unit
// statistics that the HQ panel and the squad need, from the units
// configuration.
//
// This build holds what the configurations alone decide: the statistics,
// the hero ability names, the objective-marker switch and the reset of the
// speech player; the battlefield lists arrive with the towers, drops and
// shots they hold. Application thread.

#include "core/containers/SafePointer.h"

#include <cstdint>

class UnitFactory : public SafePointerTarget {
public:
    UnitFactory() = default;
    // Runs Reset(false): the factory's objects go while the configurations,
    // the session and the speech player they use still exist.
    ~UnitFactory() override;
    UnitFactory(const UnitFactory&) = delete;
    UnitFactory& operator=(const UnitFactory&) = delete;

    // Empties the factory after a scene load or at a level start: objective
    // markers shown again, the speech player cleared.
    void Reset(bool keepSwitchesOff);

    // --- unit statistics (units configuration) ----------------------------------------------
    // upgradeLevel is cut to the kind's number of upgrades first. A kind
    // without an entry of its own answers the default entry's zeros.
    uint32_t GetUnitCost(int unitType) const;
    // Level 0: the purchase cost; level n: the cost of buying upgrade n.
    uint32_t GetUnitLevelCost(int unitType, uint32_t upgradeLevel) const;
    const char* GetUnitName(int unitType) const;
    // (Damage + the damage bonus of the first upgradeLevel upgrades) per
    // second of "ShotInterval"; 0 for a kind that does not fire.
    float GetUnitFirePower(int unitType, uint32_t upgradeLevel) const;
    float GetUnitHP(int unitType, uint32_t upgradeLevel) const;
    // The shielder's "Support_HP" plus the shield bonus of the upgrades.
    float GetUnitShield(int unitType, uint32_t upgradeLevel) const;
    uint32_t GetUnitUpgradeCount(int unitType) const;

    // The ability kind of a hero marker's name ("HEAL_HERO" ...), compared
    // without regard to case; ABILITY_NONE for any other name.
    static int GetHeroAbilityKind(const char* name);

    // --- objective markers --------------------------------------------------------------------
    bool IsPresentMarker() const { return presentMarker_; }

private:
    bool presentMarker_ = true;
};
