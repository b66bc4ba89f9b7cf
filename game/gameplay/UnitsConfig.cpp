/*
 * Describes the units configuration to the reflection system, so that a load can fill its members,
 * and answers lookups by kind. After a load the unit entries are indexed by kind name, while
 * ability elements are taken by position. Both lookups fall back to a static default record, so
 * callers need no null test.
 */
#include "game/gameplay/UnitsConfig.h"

#include "core/reflection/PropertyTemplates.h"

UnitsConfig::~UnitsConfig()
{
    // Both lists hold raw pointers that this object owns, so their elements are freed here;
    // deleting a null element does nothing.
    for (UnitsConfigEntry* entry : entries_)
        delete entry;
    for (SkillParams* ability : abilitiesParams_)
        delete ability;
}

TOVRIN_CLASS_DESCRIPTOR(UnitsConfig, "UnitsConfig", ReflectionRoot)
{
    using C = UnitsConfig;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Units Config entries", &C::entries_));
    d->AddProperty(MakeEmbeddedProperty("ShielderParams", &C::shielderParams_));
    d->AddProperty(MakeEmbeddedProperty("AbilityParams", &C::abilityParams_));
    d->AddProperty(MakeEmbeddedProperty("AchievementParams", &C::achievementParams_));
    d->AddProperty(MakeEmbeddedProperty("RegimentParams", &C::regimentParams_));
    d->AddProperty(MakeEmbeddedProperty("TransporterParams", &C::transporterParams_));
    d->AddProperty(MakeEmbeddedPointerArrayProperty("AbilitiesParams", &C::abilitiesParams_));
    d->AddProperty(MakeEmbeddedProperty("SupplyParams", &C::supplyParams_));
    d->AddProperty(MakeEmbeddedProperty("RageParams", &C::rageParams_));
    d->AddProperty(MakeEmbeddedProperty("FlamerParams", &C::flamerParams_));
    d->AddProperty(MakeEmbeddedProperty("ArtilleryDamageList", &C::artilleryDamageList_));
    d->AddProperty(MakeEmbeddedProperty("Artillery2DamageList", &C::artillery2DamageList_));
    d->AddProperty(MakeEmbeddedProperty("BossConf", &C::bossConf_));
}

void UnitsConfig::OnAfterDeserialize(uint32_t flags)
{
    RTTIPropertiesBase::OnAfterDeserialize(flags);
    // Find is handed entries_ together with the table, so a later change to the list needs a new
    // Build.
    table_.Build(entries_, kUnitKindNames);
}

const UnitsConfigEntryParams& UnitsConfig::GetDefaultEntryParams()
{
    static const UnitsConfigEntryParams defaults;
    return defaults;
}

const UnitsConfigEntryParams* UnitsConfig::GetEntryParams(int kind) const
{
    const UnitsConfigEntry* entry = table_.Find(entries_, kind);
    return entry ? &entry->params : &GetDefaultEntryParams();
}

const SkillParams* UnitsConfig::GetAbilityEntryParams(int kind) const
{
    static const SkillParams defaults;
    // The bounds tests must come before the indexing. With three elements, kind 2 gives element 2
    // unless it is null, and kind 3 gives the defaults.
    if (kind < 0 || kind >= abilitiesParams_.Count() || !abilitiesParams_[kind])
        return &defaults;
    return abilitiesParams_[kind];
}
