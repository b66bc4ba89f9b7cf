/*
 * Registers the game's entity classes in the form that carries data and descriptors without the
 * path renderer's or effect group's behaviour. One static table pairs the template classes with
 * their entities, and a single RegisterClasses call hands it over. A program that also needs the
 * behaviour classes has to register those first, because they share names with schemas in this
 * table and the first holder of a name keeps it.
 */
#include "game/entities/EntityClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "game/entities/AbilityTimeoutMultiplier.h"
#include "game/entities/GameEntityClasses.h"
#include "game/entities/PathRendererSchemas.h"
#include "game/entities/RemoteConnectorArray.h"

void RegisterEntityClassSchemas()
{
    // Templates are creatable because they are made by class name. Their entities are mostly only
    // described, since the template's CreateEntityInstance makes them with new. The effect entity
    // schema is creatable for a reason: VKTEffectTemplate asks for its entity by registered name
    // and needs a factory entry to find.
    static const ReflectedClassEntry kClasses[] = {
        CreatableClass<VKTHeroMarkerTemplate>(),
        DescribedClass<VKTHeroMarkerEntity>(),
        CreatableClass<VKTTowerMarkerTemplate>(),
        DescribedClass<VKTTowerMarkerEntity>(),
        CreatableClass<VKTPickupMarkerTemplate>(),
        DescribedClass<VKTPickupMarkerEntity>(),
        CreatableClass<VKTTriggerTemplate>(),
        DescribedClass<VKTTriggerEntity>(),
        CreatableClass<VKTScriptTriggerTemplate>(),
        DescribedClass<VKTScriptTriggerEntity>(),
        CreatableClass<VKTProgressAreaTriggerTemplate>(),
        DescribedClass<VKTProgressAreaTriggerEntity>(),
        CreatableClass<VKTSquadScriptTriggerTemplate>(),
        DescribedClass<VKTSquadScriptTriggerEntity>(),
        CreatableClass<VKTSquadZDirTriggerTemplate>(),
        DescribedClass<VKTSquadZDirTriggerEntity>(),
        CreatableClass<VKTEffectTemplate>(),
        CreatableClass<VKTEffectEntitySchema>(),
        CreatableClass<VKTDamageSurfaceTemplate>(),
        DescribedClass<VKTDamageSurfaceEntity>(),
        CreatableClass<VKTUsableTemplate>(),
        DescribedClass<VKTUsableEntity>(),
        DescribedClass<VKTGameEntity>(),
        CreatableClass<VKTTowerTemplate>(),
        DescribedClass<VKTTowerEntity>(),
        CreatableClass<VKTObstacleMarkerTemplate>(),
        DescribedClass<VKTObstacleMarkerEntity>(),
        CreatableClass<VKTHelicopterPathFlagTemplate>(),
        DescribedClass<VKTHelicopterPathFlagEntity>(),
        CreatableClass<VKTAmbientSoundTemplate>(),
        DescribedClass<VKTAmbientSoundEntity>(),
        CreatableClass<VKTCheckpointTemplate>(),
        DescribedClass<VKTCheckpointEntity>(),
        CreatableClass<VKTLevelParamsTemplate>(),
        DescribedClass<VKTLevelParamsEntity>(),
        CreatableClass<VKTiPhoneTriggerTemplate>(),
        DescribedClass<VKTiPhoneTriggerEntity>(),
        DescribedClass<VKTiPhoneChatBoxTriggerEntity>(),
        DescribedClass<VKTiPhoneDialogTriggerEntity>(),
        DescribedClass<VKTiPhoneDamageAreaEntity>(),
        DescribedClass<VKTiPhoneBurnAreaEntity>(),
        CreatableClass<VKTRemoteConnectorArrayTemplate>(),
        DescribedClass<VKTRemoteConnectorArrayEntity>(),
        CreatableClass<VKTPathRendererTemplateSchema>(),
        CreatableClass<VKTPathRendererEntitySchema>(),
        CreatableClass<VKTiPhoneAbilityTimeoutMultiplierTemplate>(),
        DescribedClass<VKTiPhoneAbilityTimeoutMultiplierEntity>(),
    };
    // The table is built once, on the first call, but this line runs on every call, so it relies
    // on repeated registration changing nothing.
    RegisterClasses(kClasses);
}
