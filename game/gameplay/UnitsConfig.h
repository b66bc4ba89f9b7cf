#pragma once
// UnitsConfig: every number, name and effect of the eight unit kinds of the
// squad (GameplayTypes.h) with their upgrade steps, and the parameters of
// the shielder, the abilities, the achievements' thresholds, the squad, the
// transporter, the supply unit, rage, the flamer, the two artilleries and
// the boss (UnitsConfigRecords.h). Loaded from "common/iPhoneUnitsConfig.bin"
// by the game data (GameData.h). Unit entries are found through a name
// table built after every load (ConfigEntryTable.h); ability entries by
// their position (the ability order of GameplayTypes.h). A kind without an
// entry of its own, and an ability kind past the list, answer a static
// default entry.
//
// File form: u32 payload size, then "Units Config entries" (list of
// UnitsConfigEntry pointers), "ShielderParams", "AbilityParams",
// "AchievementParams", "RegimentParams", "TransporterParams" (embedded),
// "AbilitiesParams" (list of SkillParams pointers), "SupplyParams",
// "RageParams", "FlamerParams" (FlamerDescription), "ArtilleryDamageList",
// "Artillery2DamageList", "BossConf" (BossParams) (embedded).
//
// Application thread.

#include "game/gameplay/ConfigEntryTable.h"
#include "game/gameplay/UnitsConfigRecords.h"

#include "core/reflection/RTTIPropertiesBase.h"

class UnitsConfig : public RTTIPropertiesBase {
public:
    UnitsConfig() = default;
    // Deletes every entry and every ability element.
    ~UnitsConfig() override;
    UnitsConfig(const UnitsConfig&) = delete;
    UnitsConfig& operator=(const UnitsConfig&) = delete;

    TOVRIN_REFLECTED_CLASS(UnitsConfig)
    // Rebuilds the name table.
    void OnAfterDeserialize(uint32_t flags) override;

    // The kind's own entry's parameters; the static default entry when the
    // kind is outside 0-7 or has no entry of its own. Never null.
    const UnitsConfigEntryParams* GetEntryParams(int kind) const;
    bool HasEntry(int kind) const { return table_.Find(entries_, kind) != nullptr; }
    static const UnitsConfigEntryParams& GetDefaultEntryParams();
    const DynArray<UnitsConfigEntry*>& GetEntries() const { return entries_; }

    // Element `kind` of "AbilitiesParams"; the static default entry when the
    // list is shorter or the element absent. Never null.
    const SkillParams* GetAbilityEntryParams(int kind) const;
    int GetAbilityEntryCount() const { return abilitiesParams_.Count(); }

    const ShielderParams& GetShielderParams() const { return shielderParams_; }
    const AbilityParams& GetAbilityParams() const { return abilityParams_; }
    const AchievementParams& GetAchievementParams() const { return achievementParams_; }
    const RegimentParams& GetRegimentParams() const { return regimentParams_; }
    const TransporterParams& GetTransporterParams() const { return transporterParams_; }
    const SupplyParams& GetSupplyParams() const { return supplyParams_; }
    const RageParams& GetRageParams() const { return rageParams_; }
    const FlamerDescription& GetFlamerDescription() const { return flamerParams_; }
    // ARTILLERY and ARTILLERY2.
    const ArtilleryDamageList& GetArtilleryDamageList() const { return artilleryDamageList_; }
    const ArtilleryDamageList& GetArtillery2DamageList() const { return artillery2DamageList_; }
    const BossParams& GetBossParams() const { return bossConf_; }

private:
    DynArray<UnitsConfigEntry*> entries_;
    ShielderParams shielderParams_;
    AbilityParams abilityParams_;
    AchievementParams achievementParams_;
    RegimentParams regimentParams_;
    TransporterParams transporterParams_;
    DynArray<SkillParams*> abilitiesParams_;
    SupplyParams supplyParams_;
    RageParams rageParams_;
    FlamerDescription flamerParams_;
    ArtilleryDamageList artilleryDamageList_;
    ArtilleryDamageList artillery2DamageList_;
    BossParams bossConf_;
    ConfigEntryTable<UnitsConfigEntry, UNIT_KIND_COUNT> table_;
};
