/*
 * Passes the battle's unit, tower, drop, ability and session classes to the reflection registry in
 * one table, some through CreatableClass and the rest through DescribedClass.
 */
#include "game/gameplay/GameplayClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/Drop.h"
#include "game/gameplay/GameEntity.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"

void RegisterGameplayClasses()
{
    // Being static, the table is built on the first call and outlives the function.
    static const ReflectedClassEntry kClasses[] = {
        CreatableClass<Unit>(),        DescribedClass<UnitFactory>(), DescribedClass<Ability>(),
        CreatableClass<Drop>(),        CreatableClass<Tower>(),       CreatableClass<LocalDecoy>(),
        CreatableClass<GameSession>(), DescribedClass<GameEntity>(),
    };
    RegisterClasses(kClasses);
}
