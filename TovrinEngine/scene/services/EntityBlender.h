#pragma once
// EntityBlender: fades an entity's colour or alpha over time on the smooth
// game clock. Game code and scripts create one per entity (EntityBlender.new)
// and own it; a blender that has something to refresh sits in one global list
// of active blenders, which UpdateBlenders walks once per frame: it moves the
// blend on, posts the entity's colour (its local colour x the colour
// multiplier, x the blend value on all channels or on alpha only) to the
// entity's render object, and lets go of blenders that are done.
//
// The colour reaches the render object as its local-colour command; an
// entity without a render object only keeps the values.
//
// Application thread only.

#include "core/base/Time.h"
#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"

#include <cstdint>

class Entity;

enum BlendCurve : uint32_t {
    INTERPOLATION_LINEAR = 0,
    INTERPOLATION_HALFSINE = 1,
    INTERPOLATION_INVHALFSINE = 2,
    INTERPOLATION_SINE = 3,
};

class EntityBlender {
public:
    // The defaults: multiplier (1, 1, 1, 1), value 1, no blend, all channels.
    explicit EntityBlender(Entity* entity);
    // Copies everything but the list links; joins the list when other is in it.
    EntityBlender(const EntityBlender& other);
    EntityBlender& operator=(const EntityBlender&) = delete;
    // Leaves the list.
    ~EntityBlender();

    // --- script operations -------------------------------------------------------------
    // Blends from the current value to target over seconds with the curve
    // (BlendCurve); seconds of 0 or less set the value at once. Shows the
    // entity first when hide-when-faded-out is set and target is above 0.
    void Blend(float target, float seconds, uint32_t curve);
    // Stored and refreshed at the next update.
    void SetColorMultiplier(const Vector& multiplier);
    void SetAlphaOnly(bool alphaOnly) { alphaOnly_ = alphaOnly ? 1 : 0; }
    void SetHideWhenFadedOut(bool hide) { hideWhenFadedOut_ = hide ? 1 : 0; }

    // --- queries ------------------------------------------------------------------------
    float GetValue() const { return currentValue_; }
    bool IsBlending() const { return blending_ != 0; }
    bool IsInList() const { return inList_ != 0; }
    Entity* GetEntity() const { return entity_.Get(); }
    const Vector& GetColorMultiplier() const { return colorMultiplier_; }

    // --- the active list (called by the Game once per frame) ------------------------------
    static void UpdateBlenders();
    static int GetActiveCount();
    // The progress curve m(g) of a curve kind, g in [0, 1].
    static float Curve(uint32_t curve, float g);

private:
    // Recomputes the value at now; stops the blend past its end.
    float ComputeValue(Time now);
    // False when the blender can leave the list.
    bool Update(Time now);
    void EnterList();
    void LeaveList();

    Vector colorMultiplier_ = Vector(1, 1, 1, 1);
    SafePointer<Entity> entity_;
    uint8_t blending_ = 0;
    float currentValue_ = 1.0f;
    float startValue_ = 1.0f;
    float targetValue_ = 1.0f;
    uint64_t startTime_ = 0;
    float duration_ = 0.0f;
    uint32_t curve_ = INTERPOLATION_LINEAR;
    uint8_t alphaOnly_ = 0;
    uint8_t hideWhenFadedOut_ = 0;
    EntityBlender* previous_ = nullptr;
    EntityBlender* next_ = nullptr;
    uint8_t inList_ = 0;
};
