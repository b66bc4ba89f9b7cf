#pragma once
// Colour and vector envelope entities: a keyed curve carried by a scene as an
// object of its own. The template holds the envelope (edited and stored with
// it like any template property); each entity keeps only its own playback
// cursor on it. They draw nothing and do nothing by themselves: code that
// uses one reads the template's envelope at the entity's cursor
// (Advance / Evaluate below). Changing a template property rewinds the cursor
// of every live entity of that template (the exit marks of its loops stay).
//
//   ColorEnvelopeEntity / ColorEnvelopeTemplate    type 12, TEnvelopeHDRColor
//   VectorEnvelopeEntity / VectorEnvelopeTemplate  type 13, TEnvelopeVector
// Both envelopes multiply their keys with the constant, which starts as
// white / (1, 1, 1, 1).
//
// A colour envelope placed under a light, a compound or a mesh tints that
// parent: once initialised in a running game it plays its curve on the game
// clock, one step per logic step, and gives the parent the colour the parent
// had when the tint began, modulated by the curve's value (a light's "Color",
// a compound's or a mesh's local colour). Under any other parent it stays
// passive.
//
// Application thread (templates load wherever the registry loads them).

#include "core/base/Time.h"
#include "core/containers/SafePointer.h"
#include "core/math/Envelope.h"
#include "scene/Entity.h"
#include "scene/EntityTemplate.h"

class ColorEnvelopeTemplate final : public EntityTemplate {
public:
    ColorEnvelopeTemplate();
    TOVRIN_REFLECTED_CLASS(ColorEnvelopeTemplate)
    const char* GetClassName() const override { return "ColorEnvelopeTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "ColorEnvelopeEntity"; }

    TEnvelopeHDRColor& GetEnvelope() { return envelope_; }
    const TEnvelopeHDRColor& GetEnvelope() const { return envelope_; }

private:
    TEnvelopeHDRColor envelope_;
};

class VectorEnvelopeTemplate final : public EntityTemplate {
public:
    VectorEnvelopeTemplate();
    TOVRIN_REFLECTED_CLASS(VectorEnvelopeTemplate)
    const char* GetClassName() const override { return "VectorEnvelopeTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VectorEnvelopeEntity"; }

    TEnvelopeVector& GetEnvelope() { return envelope_; }
    const TEnvelopeVector& GetEnvelope() const { return envelope_; }

private:
    TEnvelopeVector envelope_;
};

// The entities' schemas: their descriptors without the playback and the
// tint. The content tools register them under "ColorEnvelopeEntity" and
// "VectorEnvelopeEntity"; the templates make their entities by those names.
class ColorEnvelopeEntitySchema : public Entity {
public:
    TOVRIN_REFLECTED_CLASS(ColorEnvelopeEntitySchema)
};

class VectorEnvelopeEntitySchema : public Entity {
public:
    TOVRIN_REFLECTED_CLASS(VectorEnvelopeEntitySchema)
};

class ColorEnvelopeEntity final : public ColorEnvelopeEntitySchema {
public:
    // The scheduled call that advances the tint (id 0 would destroy the entity).
    static constexpr uint32_t kTintCallback = 1;
    // One logic step of the game clock.
    static constexpr float kTintInterval = 1.0f / 15.0f;

    // The Entity behaviour, then the cursor goes back to time 0.
    void UpdateBlockRenderingMask() override;
    // The Entity behaviour; then, under a parent that takes a colour and with
    // a game running, the first tint and the repeating call for the next ones.
    void OnInitialized() override;
    // kTintCallback: Tint by the game time since the last tint.
    void OnScheduledCallback(uint32_t callbackId) override;

    EnvelopeCursor& GetCursor() { return cursor_; }
    // Moves the cursor on; true once the curve has ended.
    bool Advance(float seconds);
    // The template's value at the cursor (white without a template).
    HDRColor Evaluate() const;

    // --- tinting the parent ---------------------------------------------------------------
    // Advances the cursor by seconds and gives the parent its colour from the
    // start of the tint modulated by the value there. False when the parent
    // takes no colour (nothing advanced).
    bool Tint(float seconds);
    // Whether an entity is a kind that a colour envelope tints.
    static bool TakesTint(const Entity* entity);

private:
    const ColorEnvelopeTemplate* EnvelopeTemplate() const;

    EnvelopeCursor cursor_;
    // The parent being tinted and its own colour when the tint began.
    SafePointer<Entity> tinted_;
    HDRColor tintBase_ = HDRColor::WHITE;
    Time lastTint_;
};

class VectorEnvelopeEntity final : public VectorEnvelopeEntitySchema {
public:
    void UpdateBlockRenderingMask() override;

    EnvelopeCursor& GetCursor() { return cursor_; }
    bool Advance(float seconds);
    // (1, 1, 1, 1) without a template.
    Vector Evaluate() const;

private:
    const VectorEnvelopeTemplate* EnvelopeTemplate() const;

    EnvelopeCursor cursor_;
};
