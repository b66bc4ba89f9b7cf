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
// Application thread (templates load wherever the registry loads them).

#include "core/math/Envelope.h"
#include "scene/Entity.h"
#include "scene/EntityTemplate.h"

class ColorEnvelopeTemplate final : public EntityTemplate {
public:
    ColorEnvelopeTemplate();
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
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
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
    const char* GetClassName() const override { return "VectorEnvelopeTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VectorEnvelopeEntity"; }

    TEnvelopeVector& GetEnvelope() { return envelope_; }
    const TEnvelopeVector& GetEnvelope() const { return envelope_; }

private:
    TEnvelopeVector envelope_;
};

class ColorEnvelopeEntity final : public Entity {
public:
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
    // The Entity behaviour, then the cursor goes back to time 0.
    void UpdateBlockRenderingMask() override;

    EnvelopeCursor& GetCursor() { return cursor_; }
    // Moves the cursor on; true once the curve has ended.
    bool Advance(float seconds);
    // The template's value at the cursor (white without a template).
    HDRColor Evaluate() const;

private:
    const ColorEnvelopeTemplate* EnvelopeTemplate() const;

    EnvelopeCursor cursor_;
};

class VectorEnvelopeEntity final : public Entity {
public:
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
    void UpdateBlockRenderingMask() override;

    EnvelopeCursor& GetCursor() { return cursor_; }
    bool Advance(float seconds);
    // (1, 1, 1, 1) without a template.
    Vector Evaluate() const;

private:
    const VectorEnvelopeTemplate* EnvelopeTemplate() const;

    EnvelopeCursor cursor_;
};
