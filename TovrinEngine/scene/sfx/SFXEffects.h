#pragma once
// The effects system SFX templates and entities use (scene/kinds/SFXEntity.h):
// it makes the templates' definitions and the entities' render objects.
// Install it once before templates are made (the engine at start-up, the
// template cook tool before it builds templates).
//
// Application thread.

#include "scene/kinds/SFXEntity.h"

class SFXEffects final : public SFXEffectSystem {
public:
    SFXDefinition* CreateDefinition() override;
    void DestroyDefinition(SFXDefinition* definition) override;
    uint32_t WriteDefinition(const SFXDefinition* definition, uint8_t* buffer, uint32_t flags) override;
    bool ReadDefinition(SFXDefinition* definition, BinaryReader& reader, uint32_t flags) override;
    float GetDeleteTimeout(const SFXDefinition* definition) override;
    uint32_t GetDefinitionFlags(const SFXDefinition* definition) override;
    SFXEffectObject* CreateEffect(uint32_t id, SFXEntity* entity, uint32_t constructionFlags, SFXDefinition* definition,
                                  const Matrix& matrix) override;

    // Installs the one instance with SetSFXEffectSystem.
    static void Install();
};
