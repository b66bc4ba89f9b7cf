/*
 * Gives the reflection system the descriptors of the mission, its triggers and their records in
 * one call.
 */
#include "game/mission/MissionClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "game/mission/GameTriggers.h"
#include "game/mission/SinglePlayerMission.h"

void RegisterMissionClasses()
{
    // Static, so the entries stay valid after the call returns; a class left out of this table is
    // not registered here.
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<TriggerParentClass>(),  DescribedClass<TriggerDropDef>(),
        DescribedClass<DropTrigger>(),         DescribedClass<TextTrigger>(),
        DescribedClass<DialogTrigger>(),       DescribedClass<SequenceTrigger>(),
        DescribedClass<EndLevelTrigger>(),     DescribedClass<CheckpointTrigger>(),
        DescribedClass<DamageAreaTrigger>(),   DescribedClass<TacticalMarkerDef>(),
        DescribedClass<SinglePlayerMission>(),
    };
    RegisterClasses(kClasses);
}
