/*
 * Binds the tower balance records to the reflection system and answers lookups by tower type. The
 * descriptor blocks pair a property name with the member that holds its value, and TowersConfig
 * embeds the smaller records, so loading one object fills the whole tree. After a load,
 * OnAfterDeserialize builds the table that leads from a type number to its entry, and
 * GetEntryParams relies on that step. The config owns its entries, so a pointer handed out for a
 * type lasts no longer than the entry behind it.
 */
#include "game/gameplay/TowersConfig.h"

#include "core/reflection/PropertyTemplates.h"

// The string is the property's name and the member pointer says where the value lives; the two may
// be spelled differently. The PROPERTY_ kind has to agree with the member's C++ type, for example
// PROPERTY_UNSIGNED with uint32_t and PROPERTY_NAMESTRING with NameString.
TOVRIN_CLASS_DESCRIPTOR(TowersConfigEntryParams, "TowersConfigEntryParams", ReflectionRoot)
{
    using C = TowersConfigEntryParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("HP", &C::hp));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Damage", &C::damage));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ShotInterval", &C::shotInterval));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("PauseInterval", &C::pauseInterval));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("GunRotSpeed", &C::gunRotSpeed));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Range", &C::range));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("ResourcesValue", &C::resourcesValue));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ScoreValue", &C::scoreValue));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ArmorType", &C::armorType));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DamageType", &C::damageType));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ExplEffectTemplName", &C::explEffectTemplName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ExplSoundEntryName", &C::explSoundEntryName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ShotEffectTemplName", &C::shotEffectTemplName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ShotSoundEntryName", &C::shotSoundEntryName));
    // Unlike the names above, this one starts as an empty NameString and not as "?", as do the
    // stop sound and the three rotation sounds. Code that tests for an unset name meets both
    // forms.
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ShotStartSoundEntryName", &C::shotStartSoundEntryName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ShotStopSoundEntryName", &C::shotStopSoundEntryName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ShotHitEffectTemplName", &C::shotHitEffectTemplName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ShotGunEffectTemplName", &C::shotGunEffectTemplName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("RotationStartSoundEntryName", &C::rotationStartSoundEntryName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("RotationLoopSoundEntryName", &C::rotationLoopSoundEntryName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("RotationStopSoundEntryName", &C::rotationStopSoundEntryName));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ShotOffsetedPosMinDist", &C::shotOffsetedPosMinDist));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ShotOffsetedPosMaxDist", &C::shotOffsetedPosMaxDist));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ShotOffsetedPosRelative", &C::shotOffsetedPosRelative));
    d->AddProperty(
        MakeProperty<PROPERTY_BOOL>("ShotOffsetedPosInactiveOnNotMiss", &C::shotOffsetedPosInactiveOnNotMiss));
    d->AddProperty(
        MakeProperty<PROPERTY_UNSIGNED>("ShotOffsetedPosNotMissFrequency", &C::shotOffsetedPosNotMissFrequency));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("SmokeScreenDisturbancesUpdateAfterShot",
                                               &C::smokeScreenDisturbancesUpdateAfterShot));
    d->AddProperty(
        MakeProperty<PROPERTY_FLOAT>("SmokeScreenDisturbancesUpdateMinTime", &C::smokeScreenDisturbancesUpdateMinTime));
    d->AddProperty(
        MakeProperty<PROPERTY_FLOAT>("SmokeScreenDisturbancesUpdateMaxTime", &C::smokeScreenDisturbancesUpdateMaxTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("AreaDamageRadius", &C::areaDamageRadius));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("AreaDamage", &C::areaDamage));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("AreaDamageEndFactor", &C::areaDamageEndFactor));
    // Both slowdown factors start at 0.1, while the other plain numbers of this record start at
    // zero, so the default entry carries 0.1 here too.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SlowdownFactor", &C::slowdownFactor));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SlowdownRotationFactor", &C::slowdownRotationFactor));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("TempleteName", &C::templeteName));
    // The shadow settings are held by value inside the params, so they share the entry's lifetime
    // and need no separate release.
    d->AddProperty(MakeEmbeddedProperty("Shadow", &C::shadow));
}

TOVRIN_CLASS_DESCRIPTOR(TowersConfigEntry, "TowersConfigEntry", ReflectionRoot)
{
    using C = TowersConfigEntry;
    // Build compares this text with kTowerTypeNames, so it decides which tower type the params
    // below serve. The position of an entry in the list does not state its type.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Entry name", &C::entryName));
    descriptor->AddProperty(MakeEmbeddedProperty("Params", &C::params));
}

TOVRIN_CLASS_DESCRIPTOR(RayConfig, "RayConfig", ReflectionRoot)
{
    using C = RayConfig;
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("ShotBoostTime", &C::shotBoostTime));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("SpeedPercentage", &C::speedPercentage));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("RayScatterRange", &C::rayScatterRange));
}

// These multipliers are zero until data fills them, not one, so an unloaded record does not mean
// "leave damage unchanged".
TOVRIN_CLASS_DESCRIPTOR(VelmoBossConfig, "VelmoBossConfig", ReflectionRoot)
{
    using C = VelmoBossConfig;
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("DamageFromTankMultiplier", &C::damageFromTankMultiplier));
    descriptor->AddProperty(
        MakeProperty<PROPERTY_FLOAT>("SpecialDamageFromTankMultiplier", &C::specialDamageFromTankMultiplier));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("DamageFromFlamerMultiplier", &C::damageFromFlamerMultiplier));
}

TOVRIN_CLASS_DESCRIPTOR(VacuumParams, "VacuumParams", ReflectionRoot)
{
    using C = VacuumParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("BoostHero", &C::boostHero));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("HealHero", &C::healHero));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SmokeHero", &C::smokeHero));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DecoyHero", &C::decoyHero));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("AirstrikeHero", &C::airstrikeHero));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("TowersVitalizeTime", &C::towersVitalizeTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("TowersHealHPPerc", &C::towersHealHPPerc));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("WaveTemplate", &C::waveTemplate));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("BlobMeshPath", &C::blobMeshPath));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("RangeMeshPath", &C::rangeMeshPath));
    d->AddProperty(
        MakeProperty<PROPERTY_FLOAT>("VacuumTowerExplosionBuildUpTime", &C::vacuumTowerExplosionBuildUpTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("VacuumTowerAfterExplPauseTime", &C::vacuumTowerAfterExplPauseTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("VacuumBlobZeroEnergyScale", &C::vacuumBlobZeroEnergyScale));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("VacuumBlobFullEnergyScale", &C::vacuumBlobFullEnergyScale));
    // The three blob colours pass PROPERTYFLAG_COLOR as well as the PROPERTY_COLOR kind; no other
    // property in these descriptors passes a flag.
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("VacuumBlobEmptyColor", &C::vacuumBlobEmptyColor, PROPERTYFLAG_COLOR));
    d->AddProperty(MakeProperty<PROPERTY_COLOR>("VacuumBlobFullColor", &C::vacuumBlobFullColor, PROPERTYFLAG_COLOR));
    d->AddProperty(
        MakeProperty<PROPERTY_COLOR>("VacuumBlobPreExplColor", &C::vacuumBlobPreExplColor, PROPERTYFLAG_COLOR));
}

TOVRIN_CLASS_DESCRIPTOR(DamperParams, "DamperParams", ReflectionRoot)
{
    using C = DamperParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Speed", &C::speed));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DirOffset", &C::dirOffset));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DotsRadius", &C::dotsRadius));
    // Count is a signed int32_t, hence PROPERTY_INT where the other whole numbers here use
    // PROPERTY_UNSIGNED.
    d->AddProperty(MakeProperty<PROPERTY_INT>("Count", &C::count));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DotHeight", &C::dotHeight));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("NextDamperDelay", &C::nextDamperDelay));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("MissleName", &C::missleName));
    // The sound names are arrays held by value, so they go away with the record, in contrast to
    // the heap-allocated tower entries.
    d->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("SFXNames", &C::sfxNames));
    d->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("ClickedSFXNames", &C::clickedSfxNames));
}

// entries_ stores raw pointers that belong to this object, which is why the header forbids
// copying: two configs with the same list would delete the entries twice.
TowersConfig::~TowersConfig()
{
    // An element may be null, since the file form has a presence byte for it; deleting null does
    // nothing.
    for (TowersConfigEntry* entry : entries_)
        delete entry;
}

TOVRIN_CLASS_DESCRIPTOR(TowersConfig, "TowersConfig", ReflectionRoot)
{
    using C = TowersConfig;
    ClassDescriptor* d = descriptor;
    // The entries and the five embedded records are registered in the order of the file form.
    // table_ is left out because it is derived from entries_ after the load.
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Towers Config entries", &C::entries_));
    d->AddProperty(MakeEmbeddedProperty("RayConfig", &C::rayConfig_));
    d->AddProperty(MakeEmbeddedProperty("VelmoBossConfig", &C::velmoBossConfig_));
    d->AddProperty(MakeEmbeddedProperty("FlamerConfig", &C::flamerConfig_));
    d->AddProperty(MakeEmbeddedProperty("VacuumConfig", &C::vacuumConfig_));
    d->AddProperty(MakeEmbeddedProperty("DamperConfig", &C::damperConfig_));
}

// The base class runs first, then the table is built from the entries that have just been read.
// Any other code that changes entries_ has to call Build again, or lookups by type will no longer
// match the list.
void TowersConfig::OnAfterDeserialize(uint32_t flags)
{
    RTTIPropertiesBase::OnAfterDeserialize(flags);
    table_.Build(entries_, kTowerTypeNames);
}

const TowersConfigEntryParams& TowersConfig::GetDefaultEntryParams()
{
    // Built on the first call from the member initialisers and kept until the program ends, so
    // references to it outlive every config.
    static const TowersConfigEntryParams defaults;
    return defaults;
}

const TowersConfigEntryParams* TowersConfig::GetEntryParams(int type) const
{
    // Find gives null for a type without an entry, and HasEntry makes the same test. Since this
    // method hides the gap, HasEntry is the way to tell real numbers from defaults: type 15 is
    // past the last type, 14, and gets a tower with zero hp.
    const TowersConfigEntry* entry = table_.Find(entries_, type);
    return entry ? &entry->params : &GetDefaultEntryParams();
}
