#pragma once
// The effects system SFX templates and entities use (scene/kinds/SFXEntity.h):
// the definitions as SFXDefinitionStore makes them, and the entities' render
// objects that play them. Install it once before templates are made (the
// engine at start-up).
//
// Application thread.

#include "scene/sfx/SFXDefinitionStore.h"

class SFXEffects final : public SFXDefinitionStore {
public:
    SFXEffectObject* CreateEffect(uint32_t id, SFXEntity* entity, uint32_t constructionFlags, SFXDefinition* definition,
                                  const Matrix& matrix) override;

    // Installs the one instance with SetSFXEffectSystem.
    static void Install();
};
