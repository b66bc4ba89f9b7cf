/*
 * Makes the render object that plays an effect: it is tied to its entity first and then given the
 * definition, if there is one.
 */
#include "scene/sfx/SFXEffects.h"

#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXRenderObject.h"

SFXEffectObject* SFXEffects::CreateEffect(uint32_t id, SFXEntity* entity, uint32_t constructionFlags,
                                          SFXDefinition* definition, const Matrix& matrix)
{
    // With no entity, or a template that is not an SFXTemplate, the multiplier defaults to on.
    const auto* sfxTemplate = entity ? dynamic_cast<const SFXTemplate*>(entity->GetTemplate()) : nullptr;
    auto* object =
        new SFXRenderObject(id, entity, constructionFlags, sfxTemplate ? sfxTemplate->UsesFSEColorMultiplier() : true);
    object->SetOwnerEntity(entity);
    if (definition)
        object->SetDefinition(definition, matrix, false);
    return object;
}

void SFXEffects::Install()
{
    static SFXEffects effects;
    SetSFXEffectSystem(&effects);
}
