/*
 * Describes the configuration records to the reflection system, one descriptor per record, and
 * holds the small lookups that pick a value or a sub-record out of them. Each descriptor ties a
 * stored property name to a member, and larger records embed smaller ones, so a load can descend
 * from the whole configuration to single numbers. Achievement thresholds and artillery damages are
 * kept in arrays whose name tables supply the property names, which makes table order part of the
 * data layout. The level and kind lookups return references into the record itself and answer an
 * unknown number with a fixed fallback instead of failing.
 */
#include "game/gameplay/UnitsConfigRecords.h"

#include "game/gameplay/ArrayElementProperty.h"

#include "game/gameplay/GameplayTypes.h"

// The template argument of MakeProperty has to agree with the member's type: PROPERTY_UNSIGNED
// goes with uint32_t and PROPERTY_FLOAT with float. Changing a field's type in the header
// therefore means changing its line here as well.
TOVRIN_CLASS_DESCRIPTOR(UnitUpgrade, "UnitUpgrade", ReflectionRoot)
{
    using C = UnitUpgrade;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("ResourcesCost", &C::resourcesCost));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("HPPercentage", &C::hpPercentage));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ShieldBonus", &C::shieldBonus));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DamagePercentage", &C::damagePercentage));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("BonusValue", &C::bonusValue));
}

// The properties follow the stored order, which is also the order of the members in the header. A
// new field has to be placed at the same point in both lists, and a field without a line here is
// never filled by a load and keeps its default.
TOVRIN_CLASS_DESCRIPTOR(UnitsConfigEntryParams, "UnitsConfigEntryParams", ReflectionRoot)
{
    using C = UnitsConfigEntryParams;
    ClassDescriptor* d = descriptor;
    // The steps are held by value in the array, unlike the pointer lists of UnitsConfig, so they
    // are freed with the array and need no delete.
    d->AddProperty(MakeEmbeddedArrayProperty("Upgrades", &C::upgrades));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("HP", &C::hp));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Damage", &C::damage));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ShotInterval", &C::shotInterval));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("GunRotSpeed", &C::gunRotSpeed));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Range", &C::range));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("ResourcesCost", &C::resourcesCost));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("HitEffectScale", &C::hitEffectScale));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("GunRotYAxisOnly", &C::gunRotYAxisOnly));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("PermanentAnimation", &C::permanentAnimation));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ArmorType", &C::armorType));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("IconTextureName", &C::iconTextureName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DamageType", &C::damageType));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ExplEffectTemplName", &C::explEffectTemplName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ExplSoundEntryName", &C::explSoundEntryName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ShotEffectTemplName", &C::shotEffectTemplName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("BoostShotEffectTemplName", &C::boostShotEffectTemplName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ShotSoundEntryName", &C::shotSoundEntryName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("BoostShotSoundEntryName", &C::boostShotSoundEntryName));
    d->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("ShotSoundLoopEndSoundEntryName", &C::shotSoundLoopEndSoundEntryName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ShotHitEffectTemplName", &C::shotHitEffectTemplName));
    // Despite the plural, this property and the next each hold a single NameString, not an array
    // of names.
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("GunRotSoundEntryNames", &C::gunRotSoundEntryNames));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("GunRotLoopEndSoundEntryNames", &C::gunRotLoopEndSoundEntryNames));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("MissileTemplName", &C::missileTemplName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("MissileFlyEffectTemplName", &C::missileFlyEffectTemplName));
    d->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("BoostMissileFlyEffectTemplName", &C::boostMissileFlyEffectTemplName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("MissileExplEffectTemplName", &C::missileExplEffectTemplName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("MissileExplSoundEntryName", &C::missileExplSoundEntryName));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("MissileSpeed", &C::missileSpeed));
    // The spelling is the registered one and the member follows it; correcting only the string
    // would change the name the property is known by.
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("TempleteName", &C::templeteName));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ValueForTurret", &C::valueForTurret));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name));
    // The three boost multipliers start at 1 rather than 0, so an entry that leaves them out is
    // neutral when multiplied: a range of 20 times 1 stays 20, where a default of 0 would turn it
    // into 0.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("BoostSpeedMultiplier", &C::boostSpeedMultiplier));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("BoostAttackMultiplier", &C::boostAttackMultiplier));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("BoostRangeMultiplier", &C::boostRangeMultiplier));
    d->AddProperty(MakeEmbeddedProperty("Shadow", &C::shadow));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RageValueMax", &C::rageValueMax));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("RageActivateAbilityAfterLoad", &C::rageActivateAbilityAfterLoad));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RageDecreaseValuePerSecond", &C::rageDecreaseValuePerSecond));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RageDecreaseWaitTime", &C::rageDecreaseWaitTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("VelmoBossAdditionalRange", &C::velmoBossAdditionalRange));
}

// Pairs a kind name with its parameters. UnitsConfig matches the name against the unit kind names
// when it builds its table, so the name, not the position in the list, decides which kind an entry
// serves.
TOVRIN_CLASS_DESCRIPTOR(UnitsConfigEntry, "UnitsConfigEntry", ReflectionRoot)
{
    using C = UnitsConfigEntry;
    // The property name contains a space, unlike the others in this file, and has to keep it.
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Entry name", &C::entryName));
    descriptor->AddProperty(MakeEmbeddedProperty("Params", &C::params));
}

// The two support flags start false and the numbers at 0, so a configuration that stores nothing
// for this record describes a shielder that supports units neither ahead nor behind.
TOVRIN_CLASS_DESCRIPTOR(ShielderParams, "ShielderParams", ReflectionRoot)
{
    using C = ShielderParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("UnitsAheadSupported", &C::unitsAheadSupported));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("UnitsBehindSupported", &C::unitsBehindSupported));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Support_HP", &C::supportHP));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Support_HPUnitMultiplier", &C::supportHPUnitMultiplier));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Support_HPRegenNoHitStartTime", &C::supportHPRegenNoHitStartTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Support_HPRegenPerSec", &C::supportHPRegenPerSec));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Support_Shield_Sfx", &C::supportShieldSfx));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Support_Hit_Sfx", &C::supportHitSfx));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Support_Generator_Sfx", &C::supportGeneratorSfx));
}

// Settings held once for the whole configuration. The values of a single ability kind are in
// SkillParams, which UnitsConfig stores as a separate list under the similar name
// "AbilitiesParams".
TOVRIN_CLASS_DESCRIPTOR(AbilityParams, "AbilityParams", ReflectionRoot)
{
    using C = AbilityParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("QuakeLifetime", &C::quakeLifetime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("QuakeAmplitudeX", &C::quakeAmplitudeX));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("QuakeAmplitudeY", &C::quakeAmplitudeY));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("QuakeFrequencyX", &C::quakeFrequencyX));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("QuakeFrequencyY", &C::quakeFrequencyY));
    // The one number of this record with a default other than 0: it starts at 2.5, so a file
    // without it still yields a shift strength.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("QuakeRGBShiftStrength", &C::quakeRGBShiftStrength));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RandomAngle", &C::randomAngle));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ValuePerSec", &C::valuePerSec));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ValueProcPerSec", &C::valueProcPerSec));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ExplosionsTimeInterval", &C::explosionsTimeInterval));
    // Registered under exactly this spelling, which the member name repeats.
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("EplosionSfx", &C::eplosionSfx));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("PickUpDropSoundName", &C::pickUpDropSoundName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DropSoundName", &C::dropSoundName));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("MinExplosionsNumber", &C::minExplosionsNumber));
    // A nested record whose type comes from DamageConfigRecords.h. Changes to its fields belong
    // there and need no edit in this descriptor.
    d->AddProperty(MakeEmbeddedProperty("AirstrikeDamage", &C::airstrikeDamage));
}

// The position of a name is the index of its threshold in values and in kDefaults, and the order
// is the stored one. Inserting or moving a name without doing the same in kDefaults shifts the
// defaults of the names behind it. As an array of constant pointers to literals it is initialised
// before any code runs, so descriptors may use it at any time.
const char* const AchievementParams::kNames[kCount] = {
    "Repairman",   "FirstBlood",     "ThisStuffIsGood", "LittleCollector", "TheSuitWorksFine", "SeasonedFighter",
    "Millionaire", "Avenger",        "FistOfStone",     "ArmorOfSteel",    "MilitaryNurse",    "MasterBomber",
    "CovertOp",    "Multitasker",    "DiversityIsFun",  "PiggyBank",       "Antivirus",        "DemolitionBoy",
    "Illusionist", "FactoryManager", "SquadBuyer",      "SquadMerchant",   "SquadFinancier",   "SquadQuartermaster",
    "Shopaholic",  "Killer",         "Demolisher",      "Destroyer",       "Juggernaut",
};

// Read in parallel with kNames: index 0 gives "Repairman" 5, index 6 gives "Millionaire" 50000,
// index 15 gives "PiggyBank" 1000 and index 28 gives "Juggernaut" 2000. A list shorter than kCount
// still compiles and leaves zeros at the end, so the two tables need counting after an edit.
const uint32_t AchievementParams::kDefaults[kCount] = {
    5,    10, 25, 20, 25, 10, 50000, 5000, 5,   5,   400, 4,   6,    4,    6,
    1000, 10, 50, 50, 50, 10, 35,    70,   100, 150, 50,  250, 1000, 2000,
};

// The values array has no initialiser in the header, so without this loop a new record would hold
// indeterminate numbers. Starting from the defaults also means that a threshold which a load does
// not set keeps its built-in value.
AchievementParams::AchievementParams()
{
    for (int i = 0; i < kCount; ++i)
        values[i] = kDefaults[i];
}

// Turns the name into an index of kNames and reads the threshold at that index, so the result
// reflects a loaded configuration and not the built-in table. With untouched defaults "Avenger" is
// index 7 and gives 5000. A result of 0 may mean an unknown name or a threshold stored as 0; a
// caller that compares progress with "at least" has to tell these apart, since any count reaches
// 0.
uint32_t AchievementParams::Get(const char* achievement) const
{
    // A null name is turned into -1 here without a search, and so takes the same path as an
    // unknown one.
    const int index = achievement ? FindTypeName(kNames, kCount, achievement) : -1;
    return index >= 0 ? values[index] : 0;
}

TOVRIN_CLASS_DESCRIPTOR(AchievementParams, "AchievementParams", ReflectionRoot)
{
    // C++ has no pointer to a single element of a member array, so each property is given the
    // whole array and an index. The loop registers one property per name, in table order, and a
    // name added to the table together with a larger kCount appears here by itself.
    for (int i = 0; i < kCount; ++i)
        descriptor->AddProperty(MakeArrayElementProperty<PROPERTY_UNSIGNED>(kNames[i], &AchievementParams::values, i));
}

// One pair of values for the whole squad; the values of single unit kinds are in
// UnitsConfigEntryParams.
TOVRIN_CLASS_DESCRIPTOR(RegimentParams, "RegimentParams", ReflectionRoot)
{
    using C = RegimentParams;
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("SquadSpeed", &C::squadSpeed));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("DistanceBetweenUnits", &C::distanceBetweenUnits));
}

// Both template names start as default-constructed NameStrings, not as the question-mark
// placeholders that the unit entries use.
TOVRIN_CLASS_DESCRIPTOR(TransporterParams, "TransporterParams", ReflectionRoot)
{
    using C = TransporterParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("TransporterSpeed", &C::transporterSpeed));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("TransporterHP", &C::transporterHP));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("TransporterTemplate", &C::transporterTemplate));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ExplosionTemplate", &C::explosionTemplate));
    d->AddProperty(MakeEmbeddedProperty("Shadow", &C::shadow));
}

// Only the three listed classes get the plain range; any other number, including 0 and negative
// ones, gets the extra. With a range of 10 and an extra of 3, class 3 gives 10 and class 1 gives
// 13.
float SkillParams::GetRange(int deviceClass) const
{
    // A new device class counts as not a tablet until it is added to this test.
    const bool tablet = deviceClass == 2 || deviceClass == 3 || deviceClass == 4;
    return tablet ? range : range + extraIphoneRange;
}

// The property names mix lower and upper case at the start, as in "range" and "ScoreValue". The
// case is part of the registered name and should not be evened out.
TOVRIN_CLASS_DESCRIPTOR(SkillParams, "SkillParams", ReflectionRoot)
{
    using C = SkillParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("sfxTemplateName", &C::sfxTemplateName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("startSound", &C::startSound));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("name", &C::name));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("range", &C::range));
    // Stored as an amount to add and not as a second complete range, so a change to "range" moves
    // the result of GetRange for both groups of devices.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("extraIphoneRange", &C::extraIphoneRange));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("timeout", &C::timeout));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("cooldown", &C::cooldown));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("VacuumableRangePerc", &C::vacuumableRangePerc));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ScoreValue", &C::scoreValue));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("EndEffectTimeout", &C::endEffectTimeout));
}

TOVRIN_CLASS_DESCRIPTOR(SupplyParamsEntryLevel, "SupplyParamsEntryLevel", ReflectionRoot)
{
    using C = SupplyParamsEntryLevel;
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("UpgradeCost", &C::upgradeCost));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("BlocksCount", &C::blocksCount));
}

// Levels count from 1, not from 0. Numbers outside 2 to 4 end at level 1, so 0 gives level 1, and
// so does 5; going past the top does not stay at level 4. The reference points into this record
// and is valid only as long as the record is.
const SupplyParamsEntryLevel& SupplyParamsEntry::GetLevel(int level) const
{
    switch (level) {
    case 2: return level2;
    case 3: return level3;
    case 4: return level4;
    default: return level1;
    }
}

// The levels are four separate members and not an array. A fifth level needs a new member, a line
// here and a case in GetLevel; without the case, asking for it would give level 1.
TOVRIN_CLASS_DESCRIPTOR(SupplyParamsEntry, "SupplyParamsEntry", ReflectionRoot)
{
    using C = SupplyParamsEntry;
    descriptor->AddProperty(MakeEmbeddedProperty("Level1", &C::level1));
    descriptor->AddProperty(MakeEmbeddedProperty("Level2", &C::level2));
    descriptor->AddProperty(MakeEmbeddedProperty("Level3", &C::level3));
    descriptor->AddProperty(MakeEmbeddedProperty("Level4", &C::level4));
}

// Maps a SupplyKind to the member that holds its levels, so GetEntry(SUPPLY_SMOKE).GetLevel(3)
// reads level 3 of the smoke entry. The result refers into this record and is never a copy.
const SupplyParamsEntry& SupplyParams::GetEntry(int supplyKind) const
{
    switch (supplyKind) {
    case SUPPLY_REPAIR: return repairParams;
    case SUPPLY_SMOKE: return smokeParams;
    case SUPPLY_DECOY: return decoyParams;
    case SUPPLY_AIRSTRIKE: return airstrikeParams;
    // SUPPLY_BOOST has no case of its own and arrives here together with unknown kinds,
    // SUPPLY_KIND_COUNT among them. A kind newly added to the enum reads the boost entry until it
    // gets a case.
    default: return boostParams;
    }
}

TOVRIN_CLASS_DESCRIPTOR(SupplyParams, "SupplyParams", ReflectionRoot)
{
    using C = SupplyParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("IdleSfx", &C::idleSfx));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("LoadSfx", &C::loadSfx));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("CreateDropSfx", &C::createDropSfx));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Level1Ability", &C::level1Ability));
    // The five entries are registered in the order of the SupplyKind values, from boost at 0 to
    // airstrike at 4.
    d->AddProperty(MakeEmbeddedProperty("BoostParams", &C::boostParams));
    d->AddProperty(MakeEmbeddedProperty("RepairParams", &C::repairParams));
    d->AddProperty(MakeEmbeddedProperty("SmokeParams", &C::smokeParams));
    d->AddProperty(MakeEmbeddedProperty("DecoyParams", &C::decoyParams));
    d->AddProperty(MakeEmbeddedProperty("AirstrikeParams", &C::airstrikeParams));
}

TOVRIN_CLASS_DESCRIPTOR(RageParamsEntry, "RageParamsEntry", ReflectionRoot)
{
    using C = RageParamsEntry;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RageShotMainDamage", &C::rageShotMainDamage));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RageShotAreaDamage", &C::rageShotAreaDamage));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RageShotAreaRadius", &C::rageShotAreaRadius));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("RageBlocksCount", &C::rageBlocksCount));
}

// Follows the same rule as SupplyParamsEntry::GetLevel: 2, 3 and 4 select their own entry,
// anything else the first. Level 3 gives rageParamsLvl3, while level 7 gives rageParamsLvl1.
const RageParamsEntry& RageParams::GetLevel(int level) const
{
    switch (level) {
    case 2: return rageParamsLvl2;
    case 3: return rageParamsLvl3;
    case 4: return rageParamsLvl4;
    default: return rageParamsLvl1;
    }
}

// "CreateDropSfx" also occurs in SupplyParams. The two are independent values, as each belongs to
// its own record, and setting one leaves the other alone.
TOVRIN_CLASS_DESCRIPTOR(RageParams, "RageParams", ReflectionRoot)
{
    using C = RageParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("CreateDropSfx", &C::createDropSfx));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("RageShotHitSfx", &C::rageShotHitSfx));
    d->AddProperty(MakeEmbeddedProperty("RageParamsLvl1", &C::rageParamsLvl1));
    d->AddProperty(MakeEmbeddedProperty("RageParamsLvl2", &C::rageParamsLvl2));
    d->AddProperty(MakeEmbeddedProperty("RageParamsLvl3", &C::rageParamsLvl3));
    d->AddProperty(MakeEmbeddedProperty("RageParamsLvl4", &C::rageParamsLvl4));
}

// All numbers default to 0, maxima included, so a record that was never loaded describes a burn
// with no time and no damage rather than an unlimited one.
TOVRIN_CLASS_DESCRIPTOR(FlamerParams, "FlamerParams", ReflectionRoot)
{
    using C = FlamerParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTArsonTimeMax", &C::dotArsonTimeMax));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTArsonTimeNoHitDecreaseTime", &C::dotArsonTimeNoHitDecreaseTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTArsonTimeIncreasePerSec", &C::dotArsonTimeIncreasePerSec));
    // This value, the next one and the last one of this record are the three that a FlamerUpgrade
    // carries as well, under the same names.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTArsonTimeIncPerSecNominal", &C::dotArsonTimeIncPerSecNominal));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTTimeIncPerSecNominal", &C::dotTimeIncPerSecNominal));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTTimeInSecStart", &C::dotTimeInSecStart));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTTimeInSecMax", &C::dotTimeInSecMax));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTTimeInSecIncreasePerSec", &C::dotTimeInSecIncreasePerSec));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTTimeIntervalToSwitchTarget", &C::dotTimeIntervalToSwitchTarget));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTDmgPerSecMin", &C::dotDmgPerSecMin));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTDmgPerSecMax", &C::dotDmgPerSecMax));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTDmgPerSecDecreasePerSec", &C::dotDmgPerSecDecreasePerSec));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTDmgPerSecIncreasePerSec", &C::dotDmgPerSecIncreasePerSec));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTDmgPerSecIncPerSecNominal", &C::dotDmgPerSecIncPerSecNominal));
}

// The order differs from FlamerParams: here the damage value stands before the time value. The
// lines follow the stored order of this record and should not be rearranged to match the other.
TOVRIN_CLASS_DESCRIPTOR(FlamerUpgrade, "FlamerUpgrade", ReflectionRoot)
{
    using C = FlamerUpgrade;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTArsonTimeIncPerSecNominal", &C::dotArsonTimeIncPerSecNominal));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTDmgPerSecIncPerSecNominal", &C::dotDmgPerSecIncPerSecNominal));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DOTTimeIncPerSecNominal", &C::dotTimeIncPerSecNominal));
}

// Joins the base burn values with the list of upgrade steps. UnitsConfig registers this whole
// record as "FlamerParams", and the base values inside it carry that name again, so a base value
// lies two levels deep under the same name.
TOVRIN_CLASS_DESCRIPTOR(FlamerDescription, "FlamerDescription", ReflectionRoot)
{
    using C = FlamerDescription;
    descriptor->AddProperty(MakeEmbeddedProperty("FlamerParams", &C::flamerParams));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Upgrades", &C::upgrades));
}

// The position of a name is the index into damage: "DamageAPC" is 0, "DamageTank" is 3 and
// "DamageBarykada2" is 18. Reordering the table changes which target each stored number belongs
// to, for code that reads damage by index.
const char* const ArtilleryDamageList::kDamageNames[kDamageCount] = {
    "DamageAPC",      "DamageCrawler", "DamageShielder",  "DamageTank",      "DamageDecoy",
    "DamageVip",      "DamageSupply",  "DamageFlamer",    "DamageLaser",     "DamageFlamerTower",
    "DamageScorcher", "DamageRay",     "DamageBehemot",   "DamageGen",       "DamageRes",
    "DamageVacuum",   "DamageDamper",  "DamageBarykada1", "DamageBarykada2",
};

// One descriptor serves both artilleries, since UnitsConfig embeds two records of this type. A
// property added here appears in both.
TOVRIN_CLASS_DESCRIPTOR(ArtilleryDamageList, "ArtilleryDamageList", ReflectionRoot)
{
    using C = ArtilleryDamageList;
    ClassDescriptor* d = descriptor;
    // The damages come first, in table order, and the effect names and the ray count follow.
    // Moving the loop below them would change the stored order.
    for (int i = 0; i < kDamageCount; ++i)
        d->AddProperty(MakeArrayElementProperty<PROPERTY_FLOAT>(kDamageNames[i], &C::damage, i));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ArtilleryRaySfx", &C::artilleryRaySfx));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ArtilleryTacticalSfx", &C::artilleryTacticalSfx));
    // Registered under exactly this spelling, which the member name repeats.
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ArtilleryPreExlosionSfx", &C::artilleryPreExlosionSfx));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("ArtilleryExplosionSfx", &C::artilleryExplosionSfx));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("ArtilleryRayCount", &C::artilleryRayCount));
}

// The fields of both phases share this one flat record; the names alone, such as "Phase2Template"
// and "BossSecondPhaseRadius", show which phase a value belongs to. Numbers start at 0, the damage
// modifiers too, so a multiplication by an unset modifier gives 0 and not the unchanged damage.
TOVRIN_CLASS_DESCRIPTOR(BossParams, "BossParams", ReflectionRoot)
{
    using C = BossParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("HitSfx", &C::hitSfx));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("RaySfx", &C::raySfx));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("GunSfx", &C::gunSfx));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Phase1Template", &C::phase1Template));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Phase2Template", &C::phase2Template));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Phase2DestroTemplate", &C::phase2DestroTemplate));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Speed", &C::speed));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SmokeSpeed", &C::smokeSpeed));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Damage", &C::damage));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SmokeDamageModificator", &C::smokeDamageModificator));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DecoyDamageMultiplier", &C::decoyDamageMultiplier));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SetchDist", &C::setchDist));
    // A single name among the numbers; it stands here because the lines keep the order of the
    // members, not because it belongs with its neighbours.
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("BossPartsPlacementGroups", &C::bossPartsPlacementGroups));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("SmokeOffset", &C::smokeOffset));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("GunHeight", &C::gunHeight));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("UpPosOffset", &C::upPosOffset));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DownPosOffset", &C::downPosOffset));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ShieldDmgModif", &C::shieldDmgModif));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("BossSecondPhaseRadius", &C::bossSecondPhaseRadius));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("BossSecondPhaseStartTime", &C::bossSecondPhaseStartTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("BossSecondPhaseShootTime", &C::bossSecondPhaseShootTime));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("BossSecondPhaseWaveSpeed", &C::bossSecondPhaseWaveSpeed));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("BossSecondPhaseWaveSFX", &C::bossSecondPhaseWaveSFX));
    // The shadow is embedded by value, as in the unit entries and the transporter, so each of them
    // holds its own settings.
    d->AddProperty(MakeEmbeddedProperty("Shadow", &C::shadow));
}

// The box names are four separate properties, so a further box needs both a member in the header
// and a line here.
TOVRIN_CLASS_DESCRIPTOR(DropsCommonParams, "DropsCommonParams", ReflectionRoot)
{
    using C = DropsCommonParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("SfxName", &C::sfxName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Box1Name", &C::box1Name));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Box2Name", &C::box2Name));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Box3Name", &C::box3Name));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Box4Name", &C::box4Name));
}
