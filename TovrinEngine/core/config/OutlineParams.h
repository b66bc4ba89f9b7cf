#pragma once
// The outline parameters: the colours of hostile, friendly, neutral and hero
// outlines, then the dilatation kernel size and the softness. A plain 40-byte
// value held twice by the project settings ("Outline", "UI outline") and
// handed to the renderer as it is.

#include "core/math/HDRColor.h"
#include "core/reflection/ReflectedClass.h"

class ClassDescriptor;

struct OutlineParams {
    HDRColor colorHostile{255, 0, 0, 255, 1.0f};
    HDRColor colorFriendly{0, 255, 0, 255, 1.0f};
    HDRColor colorNeutral{0, 0, 255, 255, 1.0f};
    HDRColor colorHero{255, 255, 255, 255, 1.0f};
    float dilateKernelSize = 1.0f;
    float softness = 0.5f;

    TOVRIN_REFLECTED_RECORD(OutlineParams)
};

static_assert(sizeof(OutlineParams) == 40, "the renderer takes the outline parameters as 40 bytes");
