#include "render/particles/ParticleClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "render/particles/ParticleSystem.h"

void RegisterParticleClasses()
{
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<ParticleSystem>(),
    };
    RegisterClasses(kClasses);
}
