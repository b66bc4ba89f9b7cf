/*
 * Registers the UI font and shader definition classes with the reflection system, each through
 * CreatableClass, from a static table built on the first call.
 */
#include "render/RenderFormatClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "render/fonts/UIFontTable.h"
#include "render/shaders/ShaderDefinitions.h"

void RegisterRenderFormatClasses()
{
    static const ReflectedClassEntry kClasses[] = {
        CreatableClass<UIFontDefinition>(), CreatableClass<UIFontTable>(),  CreatableClass<ShaderParameterDefinition>(),
        CreatableClass<ShaderOption>(),     CreatableClass<ShaderFamily>(),
    };
    RegisterClasses(kClasses);
}
