// The gameplay configurations: "common/iPhoneUnitsConfig.bin",
// "common/iPhoneTowersConfig.bin", "common/iPhoneDamageConfig.bin", the
// level list, "common/SpeechConfig.bin" and the endless arenas'
// "Scenes/<scene>.Endless.Bin" - each the solid form without header checks,
// read through LoadFromFile as the game data reads them. The input is handed
// to every one of the six classes; what a class accepts is then used the way
// the game uses it: entries by type (every index, in range or not), the
// damage table built from the accepted units and towers, every damage cell,
// speech lines, level chains and failures, endless name tables.
//
// Oracles: accepted objects survive their own round trip; rejected loads
// leave their object as it was; lookups never answer null; an accepted
// arena's initial wave is one of its waves.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/Endless1Config.h"
#include "game/gameplay/GameplayConfigClasses.h"
#include "game/gameplay/LevelsList.h"
#include "game/gameplay/SpeechConfig.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitsConfig.h"

namespace {

// Loads the file into object; true when accepted (round trip checked),
// false when refused (object unchanged).
template <class T>
bool Load(T& object, const std::string& path)
{
    const std::string before = fuzzsupport::Payload(object, 0);
    if (!object.LoadFromFile(path.c_str(), nullptr, nullptr, 0)) {
        FUZZ_CHECK(fuzzsupport::Payload(object, 0) == before);
        return false;
    }
    fuzzsupport::CheckRoundTrip(object, 0);
    return true;
}

void UseTypes(const TowersConfig& towers, const UnitsConfig& units)
{
    for (int type = -2; type <= TOWER_TYPE_COUNT + 1; ++type) {
        const TowersConfigEntryParams* params = towers.GetEntryParams(type);
        FUZZ_CHECK(params != nullptr);
        (void)params->armorType.c_str();
    }
    for (int kind = -2; kind <= UNIT_KIND_COUNT + 1; ++kind) {
        const UnitsConfigEntryParams* params = units.GetEntryParams(kind);
        FUZZ_CHECK(params != nullptr);
        (void)params->upgrades.Count();
    }
    for (int ability = -1; ability <= ABILITY_KIND_COUNT; ++ability)
        FUZZ_CHECK(units.GetAbilityEntryParams(ability) != nullptr);
}

void UseDamage(DamageConfig& damage, const UnitsConfig& units, const TowersConfig& towers)
{
    damage.BuildDamageTable(units, towers);
    for (uint32_t difficulty = 0; difficulty <= DIFFICULTY_COUNT; ++difficulty)
        for (uint32_t type = 0; type <= TOWER_TYPE_COUNT; ++type)
            for (uint32_t kind = 0; kind <= UNIT_KIND_COUNT; ++kind) {
                (void)damage.GetDamageCell(GAMEENTITY_TOWER, type, GAMEENTITY_UNIT, kind, difficulty);
                (void)damage.GetDamageCell(GAMEENTITY_UNIT, kind, GAMEENTITY_TOWER, type, difficulty);
            }
    (void)damage.GetScoreMultiplier(DIFFICULTY_HARDCORE);
    (void)damage.FindUnitsDamageEntry("UNIT_GUN");
}

void UseSpeech(const SpeechConfig& speech)
{
    for (int event = -1; event <= SPEECH_EVENT_COUNT; ++event) {
        const SpeechLine line = speech.GetSpeech(event);
        (void)speech.FindSpeechEntry(line.replyName.Get());
    }
    DynArray<NameString> voices;
    speech.CollectVoiceNames(voices);
}

void UseLevels(LevelsList& levels)
{
    for (uint32_t chain = 0; chain <= LevelsList::kMaxChains; ++chain) {
        for (uint32_t number = 0; number <= levels.GetLevelCount(chain) + 1; ++number) {
            (void)levels.GetLevelAt(chain, number);
            (void)levels.FindLevel(chain, number);
        }
        LevelsList::ClearLevelFailureFlag();
        levels.AddLevelFailure(chain, 1);
    }
    (void)levels.GetHelpSequence(1);
    (void)levels.GetEndlessLevel(1);
}

void UseEndless(const Endless1Config& endless)
{
    // An accepted arena starts on one of its waves.
    FUZZ_CHECK(endless.HasPlayableStart());
    for (const WaveDescription& wave : endless.GetWaves())
        for (const SpawnArea& area : wave.spawnAreas) {
            (void)Endless1Config::GetAreaBit(area.areaName.Get());
            for (const TowerQuantitiesMember& quantity : area.towerQuantities)
                (void)Endless1Config::GetQuantityTowerType(quantity.type.Get());
            for (const SpawnStepsDesc& step : area.spawnSteps)
                (void)Endless1Config::GetCategoryTowerType(Endless1Config::GetCategory(step.category.Get()));
        }
    float weights[DROP_KIND_COUNT];
    for (const DropDefinition& definition : endless.GetDropDefinitions())
        for (const DropDefinitionEntry& entry : definition.dropDefinitionEntries)
            entry.GetWeights(weights);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterGameplayConfigClasses();
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::ScratchFolder() + "/GameConfig.bin";
    FUZZ_CHECK(fuzzsupport::WriteHostFile(path, data, size));

    TowersConfig towers;
    UnitsConfig units;
    DamageConfig damage;
    SpeechConfig speech;
    LevelsList levels;
    Endless1Config endless;
    Load(towers, path);
    Load(units, path);
    UseTypes(towers, units);
    if (Load(damage, path))
        UseDamage(damage, units, towers);
    if (Load(speech, path))
        UseSpeech(speech);
    if (Load(levels, path))
        UseLevels(levels);
    if (Load(endless, path))
        UseEndless(endless);
    return 0;
}
