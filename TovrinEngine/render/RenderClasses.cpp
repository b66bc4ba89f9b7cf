/*
 * Registers TovrinRendererObject with the reflection system, from a static table that outlives the
 * call.
 */
#include "render/RenderClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "render/TovrinRendererObject.h"

void RegisterRenderClasses()
{
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<TovrinRendererObject>(),
    };
    RegisterClasses(kClasses);
}
