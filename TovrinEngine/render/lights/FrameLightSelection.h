#pragma once
// FrameLightSelection: which of the frame's dynamic lights shade one drawn
// object, in the form a lighting shader reads.
//
// The scene pass lists the lights that reached the frame (RENDERTASK_SUBMIT_LIGHT) and hands
// that list here for the duration of its draws (SetFrameLights before the
// passes, ClearFrameLights after them). A drawing routine that wants dynamic
// lights asks for the ones whose reach meets its object's world box (Select,
// at most kMaxLightsPerObject, strongest at the object's centre first) and
// uploads them as kVectorsPerLight vectors each (Pack):
//   [0] position x, y, z;  distance k1      distance factor for the squared
//   [1] colour r, g, b;    distance k2      distance d2: clamp(d2 k1 + k2, 0, 1)
//   [2] spot axis x k3;    k4               cone factor for the unit direction
//                                           L from the light: clamp(dot(L, [2].xyz) + [2].w, 0, 1)
// A point light's cone row is (0, 0, 0, 1), so its cone factor is 1. A tube
// light is shaded as a point light at its centre. Directional ambient lights
// are not per-object lights (they live in RenderLight's active list) and are
// never selected.
//
// Render thread only.

#include "core/math/BoundingBox4.h"
#include "core/math/Vector.h"

#include <cstdint>

class RenderLight;

class FrameLightSelection {
public:
    static constexpr uint32_t kMaxLightsPerObject = 4;
    static constexpr uint32_t kVectorsPerLight = 3;

    // --- the frame's list (scene pass) -------------------------------------------------
    // The list stays the caller's; it must live until ClearFrameLights.
    static void SetFrameLights(RenderLight* const* lights, uint32_t count);
    static void ClearFrameLights();
    static uint32_t GetFrameLightCount();

    // --- per drawn object -----------------------------------------------------------------
    // The frame's lights whose reach (end falloff, scaled by the light's
    // matrix) meets the world box, strongest at the box's centre first (ties
    // in list order); writes at most maxLights and returns how many.
    static uint32_t Select(const BoundingBox4& worldBox, const RenderLight** out, uint32_t maxLights);
    // The uniform vectors of the selected lights (count x kVectorsPerLight).
    static void Pack(const RenderLight* const* lights, uint32_t count, Vector* out);
};
