#pragma once
// The fake blob shadow of a unit or tower kind: which rectangles of the
// shadow texture its body and head use ((x0, y0, x1, y1) each) and how they
// are scaled and offset. Embedded as "Shadow" in the unit, tower,
// transporter and boss configuration records, so its property list is part
// of those files:
//
//   "BodyMapping", "ScaleAndOffset", "HeadMapping", "HeadScaleAndOffset"
//   (vectors), "MaxHeadShadowOffset" (float)
//
// At start-up the game data copies each kind's record into the kind's
// shadow parameters (EntityShadowParams), which the entities of that kind
// hand to their render objects. Application thread.

#include "core/math/Vector.h"
#include "core/reflection/ReflectedClass.h"

#include <cstdint>

class ClassDescriptor;

// The shadow parameters of one entity family.
struct EntityShadowParams {
    Vector bodyMapping;
    Vector headMapping;
    Vector headScaleAndOffset;
    Vector scaleAndOffset;
    float maxHeadShadowOffset = 0.0f;
    uint8_t flags = 0;
    bool isSet = false;  // filled from a configuration record
};

struct EntityShadowConfig {
    Vector headMapping;
    Vector bodyMapping;
    Vector headScaleAndOffset = Vector(1.0f, 1.0f, 0.0f, 0.0f);
    Vector scaleAndOffset = Vector(1.0f, 1.0f, 0.0f, 0.0f);
    float maxHeadShadowOffset = 1024.0f;

    TOVRIN_REFLECTED_RECORD(EntityShadowConfig)

    // True when the body mapping is a rectangle (x0 != x1 and y0 != y1).
    bool HasBodyMapping() const;
    // Copies the record and the flag byte into params when it has a body
    // mapping; otherwise params stay as they were.
    void FillShadowParams(EntityShadowParams& params, uint8_t flags) const;
};
