/*
 * Forwards the work on effect definitions to SFXDefinition and answers for a null one itself: a
 * write returns 0, a read fails, the timeout and the flags are 0. A definition is made with new in
 * CreateDefinition and must go back through DestroyDefinition, which deletes it.
 */
#include "scene/sfx/SFXDefinitionStore.h"

#include "scene/sfx/SFXDefinition.h"

SFXDefinition* SFXDefinitionStore::CreateDefinition()
{
    return new SFXDefinition;
}

void SFXDefinitionStore::DestroyDefinition(SFXDefinition* definition)
{
    if (!definition)
        return;
    // No task that draws with the definition may be pending when it goes.
    SFXDefinition::FlushRenderer();
    definition->ReleaseResources(1);
    delete definition;
}

uint32_t SFXDefinitionStore::WriteDefinition(const SFXDefinition* definition, uint8_t* buffer, uint32_t flags)
{
    return definition ? definition->SerializeToBuffer(buffer, flags) : 0;
}

bool SFXDefinitionStore::ReadDefinition(SFXDefinition* definition, BinaryReader& reader, uint32_t flags)
{
    return definition && definition->ReadStored(reader, flags);
}

float SFXDefinitionStore::GetDeleteTimeout(const SFXDefinition* definition)
{
    return definition ? definition->deleteTimeout : 0.0f;
}

uint32_t SFXDefinitionStore::GetDefinitionFlags(const SFXDefinition* definition)
{
    return definition ? definition->GetPassMask() : 0;
}

SFXEffectObject* SFXDefinitionStore::CreateEffect(uint32_t, SFXEntity*, uint32_t, SFXDefinition*, const Matrix&)
{
    return nullptr;
}

void SFXDefinitionStore::Install()
{
    // Built on the first call and kept until the program ends, so the registered pointer stays
    // valid.
    static SFXDefinitionStore store;
    SetSFXEffectSystem(&store);
}
