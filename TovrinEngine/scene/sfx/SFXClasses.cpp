#include "scene/sfx/SFXClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXElementDefinitions.h"

void RegisterSFXClasses()
{
    // The kinds take their schemas' names first (the schema list then keeps them).
    static const ReflectedClassEntry kBehaviours[] = {
        CreatableClass<SFXQuadElementDefinition>(),      CreatableClass<SFXParticleElementDefinition>(),
        CreatableClass<SFXMeshElementDefinition>(),      CreatableClass<SFXPointLightElementDefinition>(),
        CreatableClass<SFXSpotLightElementDefinition>(), CreatableClass<SFXSoundElementDefinition>(),
    };
    RegisterClasses(kBehaviours);
    RegisterSFXClassSchemas();
}
