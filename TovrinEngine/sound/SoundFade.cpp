/*
 * Moves a value to a target over a given time, along a straight line or one of three sine curves.
 */
#include "sound/SoundTypes.h"

#include <cmath>

float SoundFade::Weight(int32_t curveKind, float t)
{
    constexpr float kPi = 3.14159265358979f;
    switch (curveKind) {
    case 1: return std::sin(t * kPi * 0.5f);
    case 2: return 1.0f + std::sin(-(1.0f - t) * kPi * 0.5f);
    // Slow at both ends: t = 0.25 gives about 0.15, t = 0.5 gives 0.5.
    case 3: return (std::sin((t - 0.5f) * kPi) + 1.0f) * 0.5f;
    default: return t;
    }
}

float SoundFade::Advance(Time now)
{
    if (!active)
        return current;
    const float t = float((now - start).ToSecondsPrecise() / double(duration));
    if (t > 1.0f) {
        active = false;
        current = to;
        return current;
    }
    const float w = Weight(curve, t < 0.0f ? 0.0f : t);
    current = w * to + (1.0f - w) * from;
    return current;
}

void SoundFade::Start(float target, float seconds, int32_t curveKind, Time now)
{
    if (!(seconds > 0.0f)) {
        active = false;
        current = target;
        return;
    }
    // Must run before the fields below change: a linear fade from 1 to 0 interrupted halfway
    // continues from 0.5.
    from = Advance(now);
    to = target;
    start = now;
    duration = seconds;
    curve = curveKind;
    active = true;
}
