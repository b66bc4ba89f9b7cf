/*
 * Registers the reflected classes behind the gameplay configuration: level lists, distinctions,
 * endless waves, units, damage, speech and towers. One function holds one table and passes it to
 * RegisterClasses in a single call. Within the table the record types come first and the
 * configuration that closes their group follows, so LevelInfo and LevelChain stand before
 * LevelsList, whose descriptor embeds chains that in turn embed levels.
 */
#include "game/gameplay/GameplayConfigClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/DistinctionConfig.h"
#include "game/gameplay/Endless1Config.h"
#include "game/gameplay/EntityShadowConfig.h"
#include "game/gameplay/LevelsList.h"
#include "game/gameplay/SpeechConfig.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/UnitsConfig.h"
#include "game/gameplay/UnitsConfigRecords.h"

void RegisterGameplayConfigClasses()
{
    // The closing configuration of a group is entered through CreatableClass, while its records go
    // through DescribedClass. EntityShadowConfig is the exception by name: it is entered as
    // described only and closes no group. Keep a new record beside the configuration that uses it,
    // so the grouping stays readable.
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<LevelInfo>(),
        DescribedClass<LevelChain>(),
        CreatableClass<LevelsList>(),
        DescribedClass<DistinctionLevels>(),
        CreatableClass<DistinctionConfig>(),
        DescribedClass<BasicInfo>(),
        DescribedClass<SpawnQueMember>(),
        DescribedClass<SpawnQue>(),
        DescribedClass<DropDefinitionEntry>(),
        DescribedClass<DropDefinition>(),
        DescribedClass<TowerQuantitiesMember>(),
        DescribedClass<SpawnStepsDesc>(),
        DescribedClass<SpawnArea>(),
        DescribedClass<WaveDescription>(),
        CreatableClass<Endless1Config>(),
        DescribedClass<UnitUpgrade>(),
        DescribedClass<UnitsConfigEntryParams>(),
        DescribedClass<UnitsConfigEntry>(),
        DescribedClass<ShielderParams>(),
        DescribedClass<AbilityParams>(),
        DescribedClass<AchievementParams>(),
        DescribedClass<RegimentParams>(),
        DescribedClass<TransporterParams>(),
        DescribedClass<SkillParams>(),
        DescribedClass<SupplyParamsEntryLevel>(),
        DescribedClass<SupplyParamsEntry>(),
        DescribedClass<SupplyParams>(),
        DescribedClass<RageParamsEntry>(),
        DescribedClass<RageParams>(),
        DescribedClass<FlamerParams>(),
        DescribedClass<FlamerUpgrade>(),
        DescribedClass<FlamerDescription>(),
        DescribedClass<ArtilleryDamageList>(),
        DescribedClass<BossParams>(),
        DescribedClass<DropsCommonParams>(),
        CreatableClass<UnitsConfig>(),
        DescribedClass<UnitsDamageEntryParams>(),
        DescribedClass<UnitsDamageConfigEntry>(),
        DescribedClass<TowersDamageEntryParams>(),
        DescribedClass<TowersDamageConfigEntry>(),
        DescribedClass<ComboLevelDef>(),
        DescribedClass<TowerDropDef>(),
        DescribedClass<WaveDropDef>(),
        CreatableClass<DamageConfig>(),
        DescribedClass<EntityShadowConfig>(),
        DescribedClass<SpeechEntry>(),
        DescribedClass<UnitHPLowShoutLevels>(),
        DescribedClass<SpeechDefinition>(),
        DescribedClass<FinalSpeech>(),
        CreatableClass<SpeechConfig>(),
        DescribedClass<TowersConfigEntryParams>(),
        DescribedClass<TowersConfigEntry>(),
        DescribedClass<RayConfig>(),
        DescribedClass<VelmoBossConfig>(),
        DescribedClass<VacuumParams>(),
        DescribedClass<DamperParams>(),
        CreatableClass<TowersConfig>(),
    };
    // The array is passed without a separate count, so adding an entry to the table needs no
    // second edit in this function.
    RegisterClasses(kClasses);
}
