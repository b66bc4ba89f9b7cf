/*
 * Describes the records of an endless arena to the reflection system, loads them with a check on
 * the starting wave, and translates the names used in them into numbers. LoadFromFile works on a
 * temporary object and moves it over this one only after HasPlayableStart accepts it. The name
 * lookups are static and use constant tables, so they need no loaded configuration, and they
 * answer with a default when a name is unknown.
 */
#include "game/gameplay/Endless1Config.h"

#include "game/gameplay/GameplayTypes.h"

#include "core/base/GameConsole.h"
#include "core/reflection/PropertyTemplates.h"

#include <strings.h>

#include <utility>

// Here and in the descriptors below, the quoted names and their order belong to the stored form,
// so renaming a field must leave its string alone.
TOVRIN_CLASS_DESCRIPTOR(BasicInfo, "BasicInfo", ReflectionRoot)
{
    using C = BasicInfo;
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("InitialWave", &C::initialWave));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("WaveCount", &C::waveCount));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("TowerCountWeightForRuthlessnessFactor",
                                                         &C::towerCountWeightForRuthlessnessFactor));
}

TOVRIN_CLASS_DESCRIPTOR(SpawnQueMember, "SpawnQueMember", ReflectionRoot)
{
    using C = SpawnQueMember;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name));
    // The elements are plain names, not records, hence the array property instead of the embedded
    // one that the struct lists use.
    descriptor->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("QueMembers", &C::queMembers));
}

TOVRIN_CLASS_DESCRIPTOR(SpawnQue, "SpawnQue", ReflectionRoot)
{
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Que", &SpawnQue::que));
}

void DropDefinitionEntry::GetWeights(float weights[DROP_KIND_COUNT]) const
{
    // Clears all eight slots first, because only four kinds have a stored weight and the caller's
    // array may hold anything. With repair 0.2, smoke 0.1 and the rest 0, the result is 0, 0.2,
    // 0.1, 0, 0, 0, 0, 0; repair fills the heal slot.
    for (int kind = 0; kind < DROP_KIND_COUNT; ++kind)
        weights[kind] = 0.0f;
    weights[DROP_HEAL] = repair;
    weights[DROP_SMOKE] = smoke;
    weights[DROP_DECOY] = decoy;
    weights[DROP_AIRSTRIKE] = airstrike;
}

TOVRIN_CLASS_DESCRIPTOR(DropDefinitionEntry, "DropDefinitionEntry", ReflectionRoot)
{
    using C = DropDefinitionEntry;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Tower", &C::tower));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Repair", &C::repair));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Smoke", &C::smoke));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Decoy", &C::decoy));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Airstrike", &C::airstrike));
}

TOVRIN_CLASS_DESCRIPTOR(DropDefinition, "DropDefinition", ReflectionRoot)
{
    using C = DropDefinition;
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("InitialWave", &C::initialWave));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("DropDefinitionEntries", &C::dropDefinitionEntries));
}

TOVRIN_CLASS_DESCRIPTOR(TowerQuantitiesMember, "TowerQuantitiesMember", ReflectionRoot)
{
    using C = TowerQuantitiesMember;
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Type", &C::type));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Spawn", &C::spawn));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("MaxLimit", &C::maxLimit));
}

bool SpawnStepsDesc::IsSingleMethod() const
{
    // The null test comes first because strcasecmp needs a real string; a method without text
    // therefore counts as not single.
    return method.Get() && strcasecmp(method.Get(), "Single") == 0;
}

TOVRIN_CLASS_DESCRIPTOR(SpawnStepsDesc, "SpawnStepsDesc", ReflectionRoot)
{
    using C = SpawnStepsDesc;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Category", &C::category));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Percentage", &C::percentage));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Method", &C::method));
    d->AddProperty(MakeProperty<PROPERTY_INT>("GroupMinSize", &C::groupMinSize));
    d->AddProperty(MakeProperty<PROPERTY_INT>("GroupMaxSize", &C::groupMaxSize));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("FarFromTowers1", &C::farFromTowers1));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("FarFromTowers2", &C::farFromTowers2));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("CloseToTowers1", &C::closeToTowers1));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("CloseToTowers2", &C::closeToTowers2));
}

TOVRIN_CLASS_DESCRIPTOR(SpawnArea, "SpawnArea", ReflectionRoot)
{
    using C = SpawnArea;
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Clear", &C::clear));
    descriptor->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("AreaName", &C::areaName));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("TowerQuantities", &C::towerQuantities));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("SpawnSteps", &C::spawnSteps));
}

TOVRIN_CLASS_DESCRIPTOR(WaveDescription, "WaveDescription", ReflectionRoot)
{
    descriptor->AddProperty(MakeEmbeddedArrayProperty("SpawnAreas", &WaveDescription::spawnAreas));
}

TOVRIN_CLASS_DESCRIPTOR(Endless1Config, "Endless1Config", ReflectionRoot)
{
    using C = Endless1Config;
    // Created by the class factory only for the content tools.
    descriptor->AddProperty(MakeEmbeddedProperty("BasicInfo", &C::basicInfo_));
    descriptor->AddProperty(MakeEmbeddedProperty("SpawnQue", &C::spawnQue_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("DropDefinitions", &C::dropDefinitions_));
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Waves", &C::waves_));
}

bool Endless1Config::HasPlayableStart() const
{
    // Waves count from 1, so equality is allowed: with 10 waves, 10 starts at the last one and 11
    // is refused. A start of 0 passes even when the list is empty.
    return basicInfo_.initialWave <= uint32_t(waves_.Count());
}

bool Endless1Config::LoadFromFile(const char* name, const char* extension, const char* directory, uint32_t flags)
{
    // Filled in place of this object, so neither a failed read nor a refused start disturbs the
    // data already held.
    Endless1Config loaded;
    // The base class is named on purpose: a plain call would reach this override again and never
    // end.
    if (!loaded.RTTIPropertiesBase::LoadFromFile(name, extension, directory, flags))
        return false;
    if (!loaded.HasPlayableStart()) {
        // A null name is replaced by an empty string, since %s must not be given null.
        gConsole.PrintErrorf(CHANNEL_DATA, "Endless1Config: %s starts at wave %u of %d waves: refused",
                             name ? name : "", loaded.basicInfo_.initialWave, loaded.waves_.Count());
        return false;
    }
    *this = std::move(loaded);
    return true;
}

namespace {

// The position in this list is the category number, so the order must follow EndlessCategory.
const char* const kCategoryNames[ENDLESSCATEGORY_COUNT] = {
    "NONE", "FODDER", "BEHEMOT", "SCORCHER", "SUPPORT", "RESOURCES", "VACUUM", "LAUNCHER", "FLAMER",
};

// One tower type per category, in the same order as the names above. NONE and FODDER share
// TOWER_C, and LAUNCHER, at index 7, stands for TOWER_DAMPER.
const int kCategoryTowerTypes[ENDLESSCATEGORY_COUNT] = {
    TOWER_C, TOWER_C, TOWER_A, TOWER_SCORCHER, TOWER_RAY, TOWER_RES, TOWER_VACUUM, TOWER_DAMPER, TOWER_FLAMER,
};

// For tables whose values do not follow from the position of the entry, unlike the category names.
struct NamedValue {
    const char* name;
    uint32_t value;
};

// The stored names do not always match the constants: TOWER_LASER means TOWER_C and TOWER_BEHEMOT
// means TOWER_A, the same types that the categories FODDER and BEHEMOT lead to.
const NamedValue kQuantityTowerTypes[] = {
    {"TOWER_LASER", TOWER_C},       {"TOWER_SCORCHER", TOWER_SCORCHER}, {"TOWER_RAY", TOWER_RAY},
    {"TOWER_BEHEMOT", TOWER_A},     {"TOWER_RES", TOWER_RES},           {"TOWER_VACUUM", TOWER_VACUUM},
    {"TOWER_DAMPER", TOWER_DAMPER}, {"TOWER_FLAMER", TOWER_FLAMER},     {"TOWER_FLAMER_BOSS", TOWER_FLAMER_BOSS},
};

// Each box has a bit of its own, so several can be joined in one mask: BOX_NEAR and BOX_FAR
// together give 1 + 4 = 5.
const NamedValue kAreaBits[] = {
    {"BOX_NEAR", 1},   {"BOX_MEDIUM", 2}, {"BOX_FAR", 4},      {"BOX_CORE", 8},
    {"BOX_OUTER", 16}, {"BOX_LINK", 32},  {"BOX_INITIAL", 64},
};

// Takes the table by reference so that its length is deduced and the loop covers every entry
// without a separate count. The first match wins. A null or unknown name gives 0, which a caller
// cannot tell apart from an entry whose value is 0.
template <size_t N>
uint32_t LookUp(const NamedValue (&table)[N], const char* name)
{
    if (!name)
        return 0;
    for (const NamedValue& entry : table)
        if (strcasecmp(entry.name, name) == 0)
            return entry.value;
    return 0;
}

}  // namespace

int Endless1Config::GetCategory(const char* name)
{
    const int category = FindTypeName(kCategoryNames, ENDLESSCATEGORY_COUNT, name);
    // A negative result means no match. Turning it into NONE keeps the answer usable as an index
    // for GetCategoryTowerType.
    return category < 0 ? ENDLESSCATEGORY_NONE : category;
}

int Endless1Config::GetCategoryTowerType(int category)
{
    // Both ends are tested before the table is read, so -1 and 9 give TOWER_C just as NONE does.
    return category >= 0 && category < ENDLESSCATEGORY_COUNT ? kCategoryTowerTypes[category] : TOWER_C;
}

int Endless1Config::GetQuantityTowerType(const char* name)
{
    return int(LookUp(kQuantityTowerTypes, name));
}

uint32_t Endless1Config::GetAreaBit(const char* name)
{
    return LookUp(kAreaBits, name);
}

const char* Endless1Config::GetDropMarkerTemplate(uint32_t dropKind)
{
    // EMP, slowdown and cloak end in the default, as does any number from 8 up. Boost has a marker
    // here although GetWeights leaves its weight at 0.
    switch (dropKind) {
    case DROP_BOOST: return "iPHONE/EFEKTY/Endless/Drop_Marker_Boost";
    case DROP_HEAL: return "iPHONE/EFEKTY/Endless/Drop_Marker_Repair";
    case DROP_SMOKE: return "iPHONE/EFEKTY/Endless/Drop_Marker_Smoke";
    case DROP_DECOY: return "iPHONE/EFEKTY/Endless/Drop_Marker_Decoy";
    case DROP_AIRSTRIKE: return "iPHONE/EFEKTY/Endless/Drop_Marker_Airstrike";
    default: return nullptr;
    }
}
