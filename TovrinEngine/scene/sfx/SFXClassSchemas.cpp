/*
 * Registers the SFX classes from one static table: the element base and the definition are only
 * described, while the six element schemas can also be created by name through the class factory.
 */
#include "scene/sfx/SFXClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXElementDefinitions.h"

void RegisterSFXClassSchemas()
{
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<SFXElementDefinition>(),
        CreatableClass<SFXQuadElementDefinitionSchema>(),
        CreatableClass<SFXParticleElementDefinitionSchema>(),
        CreatableClass<SFXMeshElementDefinitionSchema>(),
        CreatableClass<SFXPointLightElementDefinitionSchema>(),
        CreatableClass<SFXSpotLightElementDefinitionSchema>(),
        CreatableClass<SFXSoundElementDefinitionSchema>(),
        DescribedClass<SFXDefinition>(),
    };
    RegisterClasses(kClasses);
}
