#pragma once
// SFXDefinitionStore: the effects system of a program that reads and writes
// SFX templates without playing them (the content tools): it makes, reads
// and writes the templates' definitions and makes no render objects, so no
// playback or drawing comes with it. SFXEffects (SFXEffects.h) is the same
// with the render objects, for the engine.
//
// Application thread.

#include "scene/kinds/SFXEntity.h"

class SFXDefinitionStore : public SFXEffectSystem {
public:
    SFXDefinition* CreateDefinition() override;
    // Drains the renderer (SFXDefinition::FlushRenderer), releases the
    // definition's resources and deletes it.
    void DestroyDefinition(SFXDefinition* definition) override;
    uint32_t WriteDefinition(const SFXDefinition* definition, uint8_t* buffer, uint32_t flags) override;
    bool ReadDefinition(SFXDefinition* definition, BinaryReader& reader, uint32_t flags) override;
    float GetDeleteTimeout(const SFXDefinition* definition) override;
    uint32_t GetDefinitionFlags(const SFXDefinition* definition) override;
    // Null: nothing plays.
    SFXEffectObject* CreateEffect(uint32_t id, SFXEntity* entity, uint32_t constructionFlags, SFXDefinition* definition,
                                  const Matrix& matrix) override;

    // Installs the one instance with SetSFXEffectSystem.
    static void Install();
};
