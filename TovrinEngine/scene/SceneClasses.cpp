#include "scene/SceneClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "scene/kinds/EnvelopeEntities.h"
#include "scene/kinds/LightEntity.h"

void RegisterSceneClasses()
{
    // The behaviour classes take their schemas' names first (the schema list
    // then keeps them).
    static const ReflectedClassEntry kBehaviours[] = {
        CreatableClass<LightTemplate>(),
        CreatableClass<LightEntity>(),
        CreatableClass<ColorEnvelopeEntity>(),
        CreatableClass<VectorEnvelopeEntity>(),
    };
    RegisterClasses(kBehaviours);
    RegisterSceneClassSchemas();
}
