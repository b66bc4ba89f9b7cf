#pragma once
// Endless1Config: what each wave of an endless arena spawns, where, in what
// groups and with which drops. One file per arena scene,
// "Scenes/<scene>.Endless.Bin", loaded by the game session when an endless
// level is set up (GameSession::LoadLevelData) and read by the wave
// manager; nothing writes it but the content tools.
//
// File form: u32 payload size, then the root's properties, nested in
// declaration order (every list a u32 count and its elements):
//
//   Endless1Config   "BasicInfo", "SpawnQue", "DropDefinitions", "Waves"
//   BasicInfo        "InitialWave" u32, "WaveCount" u32,
//                    "TowerCountWeightForRuthlessnessFactor" float (0.5)
//   SpawnQue         "Que" (SpawnQueMember list)
//   SpawnQueMember   "Name" name, "QueMembers" (name list: next keys, each an
//                    entity set of the scene; the chain starts at "START")
//   DropDefinition   "InitialWave" u32, "DropDefinitionEntries" (list)
//   DropDefinitionEntry  "Tower" name, "Repair", "Smoke", "Decoy", "Airstrike" floats
//   WaveDescription  "SpawnAreas" (SpawnArea list)
//   SpawnArea        "Clear" bool, "AreaName" name, "TowerQuantities",
//                    "SpawnSteps" (lists)
//   TowerQuantitiesMember  "Type" name, "Spawn" u32, "MaxLimit" u32
//   SpawnStepsDesc   "Category" name, "Percentage" float, "Method" name,
//                    "GroupMinSize" i32, "GroupMaxSize" i32, "FarFromTowers1",
//                    "FarFromTowers2", "CloseToTowers1", "CloseToTowers2" names
//
// The names of categories, quantity types and area boxes are read through
// the tables below (compared without regard to case).
//
// A file whose "InitialWave" lies past its last wave (waves count from 1; 0
// starts at the first) is refused at load: the arena would end before it began.
// Application thread.

#include "core/containers/DynArray.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectedClass.h"
#include "core/text/NameString.h"

#include <cstdint>

// Tower categories of spawn steps and placements.
enum EndlessCategory : int {
    ENDLESSCATEGORY_NONE = 0,
    ENDLESSCATEGORY_FODDER = 1,
    ENDLESSCATEGORY_BEHEMOT = 2,
    ENDLESSCATEGORY_SCORCHER = 3,
    ENDLESSCATEGORY_SUPPORT = 4,
    ENDLESSCATEGORY_RESOURCES = 5,
    ENDLESSCATEGORY_VACUUM = 6,
    ENDLESSCATEGORY_LAUNCHER = 7,
    ENDLESSCATEGORY_FLAMER = 8,
    ENDLESSCATEGORY_COUNT = 9,
};

// Drop kinds, in the order of a tower's eight drop weights.
enum DropKind : int {
    DROP_BOOST = 0,
    DROP_HEAL = 1,
    DROP_SMOKE = 2,
    DROP_EMP = 3,
    DROP_SLOWDOWN = 4,
    DROP_CLOAK = 5,
    DROP_DECOY = 6,
    DROP_AIRSTRIKE = 7,
    DROP_KIND_COUNT = 8,
};

struct BasicInfo {
    uint32_t initialWave = 0;
    uint32_t waveCount = 0;
    float towerCountWeightForRuthlessnessFactor = 0.5f;

    TOVRIN_REFLECTED_RECORD(BasicInfo)
};

struct SpawnQueMember {
    NameString name;
    DynArray<NameString> queMembers;

    TOVRIN_REFLECTED_RECORD(SpawnQueMember)
};

struct SpawnQue {
    DynArray<SpawnQueMember> que;

    TOVRIN_REFLECTED_RECORD(SpawnQue)
};

// The drop chances of one tower type. Only Heal, Smoke, Decoy and Airstrike
// are stored; the other kinds never drop from endless towers.
struct DropDefinitionEntry {
    NameString tower;
    float repair = 0.0f;
    float smoke = 0.0f;
    float decoy = 0.0f;
    float airstrike = 0.0f;

    // The eight weights in DropKind order.
    void GetWeights(float weights[DROP_KIND_COUNT]) const;

    TOVRIN_REFLECTED_RECORD(DropDefinitionEntry)
};

struct DropDefinition {
    uint32_t initialWave = 0;
    DynArray<DropDefinitionEntry> dropDefinitionEntries;

    TOVRIN_REFLECTED_RECORD(DropDefinition)
};

struct TowerQuantitiesMember {
    NameString type;
    uint32_t spawn = 0;
    uint32_t maxLimit = 0;

    TOVRIN_REFLECTED_RECORD(TowerQuantitiesMember)
};

struct SpawnStepsDesc {
    NameString category;
    float percentage = 0.0f;
    NameString method;
    int32_t groupMinSize = 0;
    int32_t groupMaxSize = 0;
    NameString farFromTowers1;
    NameString farFromTowers2;
    NameString closeToTowers1;
    NameString closeToTowers2;

    // "Single" (any case) places towers one by one; anything else in groups.
    bool IsSingleMethod() const;

    TOVRIN_REFLECTED_RECORD(SpawnStepsDesc)
};

struct SpawnArea {
    bool clear = false;
    NameString areaName;
    DynArray<TowerQuantitiesMember> towerQuantities;
    DynArray<SpawnStepsDesc> spawnSteps;

    TOVRIN_REFLECTED_RECORD(SpawnArea)
};

struct WaveDescription {
    DynArray<SpawnArea> spawnAreas;

    TOVRIN_REFLECTED_RECORD(WaveDescription)
};

class Endless1Config : public RTTIPropertiesBase {
public:
    Endless1Config() = default;

    TOVRIN_REFLECTED_CLASS(Endless1Config)
    // The solid form's load, then the waves checked: false with a console
    // line, and the object as it was, when the initial wave has no wave.
    bool LoadFromFile(const char* name, const char* extension, const char* directory, uint32_t flags) override;
    // The initial wave names one of the waves (or is 0).
    bool HasPlayableStart() const;

    const BasicInfo& GetBasicInfo() const { return basicInfo_; }
    const SpawnQue& GetSpawnQue() const { return spawnQue_; }
    const DynArray<DropDefinition>& GetDropDefinitions() const { return dropDefinitions_; }
    const DynArray<WaveDescription>& GetWaves() const { return waves_; }

    // --- name tables ------------------------------------------------------------------------
    // A category name; an unknown name is ENDLESSCATEGORY_NONE.
    static int GetCategory(const char* name);
    // The tower type standing for a category (TOWER_C for NONE).
    static int GetCategoryTowerType(int category);
    // A "TowerQuantities" type name ("TOWER_LASER", "TOWER_BEHEMOT", ...);
    // any other name is tower type 0.
    static int GetQuantityTowerType(const char* name);
    // An area box name ("BOX_NEAR" 1 ... "BOX_INITIAL" 64); 0 for any other.
    static uint32_t GetAreaBit(const char* name);
    // The drop marker's effect template shown over a tower that leaves a drop
    // of the kind (DROP_BOOST, DROP_HEAL, DROP_SMOKE, DROP_DECOY,
    // DROP_AIRSTRIKE); null for the kinds that have none. The arena files
    // name no effects: every arena shows the same markers.
    static const char* GetDropMarkerTemplate(uint32_t dropKind);

private:
    BasicInfo basicInfo_;
    SpawnQue spawnQue_;
    DynArray<DropDefinition> dropDefinitions_;
    DynArray<WaveDescription> waves_;
};
