#include "scene/sfx/SFXEffects.h"

#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXRenderObject.h"

SFXDefinition* SFXEffects::CreateDefinition()
{
    return new SFXDefinition;
}

void SFXEffects::DestroyDefinition(SFXDefinition* definition)
{
    if (!definition)
        return;
    // No task that draws with the definition may be pending when it goes.
    SFXDefinition::FlushRenderer();
    definition->ReleaseResources(1);
    delete definition;
}

uint32_t SFXEffects::WriteDefinition(const SFXDefinition* definition, uint8_t* buffer, uint32_t flags)
{
    return definition ? definition->SerializeToBuffer(buffer, flags) : 0;
}

bool SFXEffects::ReadDefinition(SFXDefinition* definition, BinaryReader& reader, uint32_t flags)
{
    return definition && definition->ReadStored(reader, flags);
}

float SFXEffects::GetDeleteTimeout(const SFXDefinition* definition)
{
    return definition ? definition->deleteTimeout : 0.0f;
}

uint32_t SFXEffects::GetDefinitionFlags(const SFXDefinition* definition)
{
    return definition ? definition->GetPassMask() : 0;
}

SFXEffectObject* SFXEffects::CreateEffect(uint32_t id, SFXEntity* entity, uint32_t constructionFlags,
                                          SFXDefinition* definition, const Matrix& matrix)
{
    const auto* sfxTemplate = entity ? dynamic_cast<const SFXTemplate*>(entity->GetTemplate()) : nullptr;
    auto* object =
        new SFXRenderObject(id, entity, constructionFlags, sfxTemplate ? sfxTemplate->UsesFSEColorMultiplier() : true);
    if (definition)
        object->SetDefinition(definition, matrix, false);
    return object;
}

void SFXEffects::Install()
{
    static SFXEffects effects;
    SetSFXEffectSystem(&effects);
}
