#pragma once
// Curve and time-base flags of camera blends, shakes and timed drives (one
// word, GCCF_*): the easing curve in the low three bits, 8 for a flat shake
// envelope, and the clock: 16 the smooth gameplay clock, 32 the engine clock,
// otherwise the smooth game clock. Scripts and mission data pass these values.

#include "core/base/Time.h"

#include <cstdint>

enum GameCameraCurveFlags : uint32_t {
    GCCF_LINEAR = 0,
    GCCF_HALFSINE = 1,
    GCCF_INVHALFSINE = 2,
    GCCF_SINE = 3,
    GCCF_CURVEMASK = 7,
    GCCF_FLATSHAKE = 8,
    GCCF_GAMEPLAYTIME = 16,
    GCCF_SYSTEMTIME = 32,
};

// The weight of a curve (number 0..7) at a fraction f of [0, 1]:
// 0 and 5-7 linear, 1 half sine, 2 inverse half sine, 3 sine, 4 squared sine.
float CameraCurveWeight(uint32_t curve, float f);

// The clock the flags choose, now.
Time CameraClockNow(uint32_t flags);
