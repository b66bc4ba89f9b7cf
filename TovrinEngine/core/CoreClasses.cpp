/*
 * Passes the core library's reflected classes to the reflection system in one call. Each class has
 * one table entry, made by CreatableClass or DescribedClass, and the whole table goes to
 * RegisterClasses at once. A further class needs its header included here and an entry in the
 * table.
 */
#include "core/CoreClasses.h"

#include "core/config/ConfigRecords.h"
#include "core/config/CoreConfig.h"
#include "core/config/EngineConfig.h"
#include "core/config/GameConfig.h"
#include "core/config/OutlineParams.h"
#include "core/config/ProjectConfig.h"
#include "core/config/RendererConfigContainer.h"
#include "core/localisation/GameString.h"
#include "core/localisation/StringManager.h"
#include "core/math/Envelope.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/GUIDTables.h"
#include "core/resources/ResourceList.h"

void RegisterCoreClasses()
{
    // Built on the first call and kept for the life of the program, so the entries stay valid
    // after the function returns. The array takes its size from the list, so there is no count to
    // keep in step.
    static const ReflectedClassEntry kClasses[] = {
        DescribedClass<OutlineParams>(),
        CreatableClass<GameConfig>(),
        DescribedClass<ControlEntry>(),
        DescribedClass<KeyBindDef>(),
        DescribedClass<StringHistoryContainer>(),
        CreatableClass<EngineConfig>(),
        CreatableClass<RendererConfigContainer>(),
        DescribedClass<FontReplacement>(),
        CreatableClass<ProjectConfig>(),
        CreatableClass<CoreConfig>(),
        DescribedClass<EnvelopeLoop>(),
        DescribedClass<Envelope>(),
        DescribedClass<TEnvelopeVector>(),
        DescribedClass<TEnvelopeHDRColor>(),
        CreatableClass<ResourceEntry>(),
        CreatableClass<ResourceList>(),
        DescribedClass<StringManager>(),
        CreatableClass<GameString>(),
        CreatableClass<GameStringGroup>(),
        CreatableClass<CompiledGameStringCollectionEntry>(),
        CreatableClass<CompiledGameStringCollection>(),
        DescribedClass<GUIDTable>(),
        DescribedClass<GUIDReplacementEntry>(),
        DescribedClass<GUIDReplacementTable>(),
    };
    RegisterClasses(kClasses);
}
