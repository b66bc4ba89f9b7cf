#include "scene/sfx/SFXClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXElementDefinitions.h"

void RegisterSFXClasses()
{
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<SFXElementDefinition>(),           CreatableClass<SFXQuadElementDefinition>(),
        CreatableClass<SFXParticleElementDefinition>(),   CreatableClass<SFXMeshElementDefinition>(),
        CreatableClass<SFXPointLightElementDefinition>(), CreatableClass<SFXSpotLightElementDefinition>(),
        CreatableClass<SFXSoundElementDefinition>(),      DescribedClass<SFXDefinition>(),
    };
    RegisterClasses(kClasses);
}
