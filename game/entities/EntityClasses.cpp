#include "game/entities/EntityClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "game/entities/GameEntityClasses.h"
#include "game/entities/PathRendererEntity.h"

void RegisterEntityClasses()
{
    // The behaviour classes take their schemas' names first (the schema list
    // then keeps them).
    static const ReflectedClassEntry kBehaviours[] = {
        CreatableClass<VKTPathRendererTemplate>(),
        CreatableClass<VKTPathRendererEntity>(),
        CreatableClass<VKTEffectEntity>(),
    };
    RegisterClasses(kBehaviours);
    RegisterEntityClassSchemas();
}
