#pragma once
// The clocks the battle rules read, all from the Game object: the game clock
// (tower emergence, the checkpoint's ages, the objective text), the
// gameplay clock (which stops while the game is paused: burning, drops,
// shots, ability and spawn delays, the combo) and the length of the
// current logic step on each. Times are 64-bit tick counts; seconds are
// ticks / ticks per second. Application thread.

#include "Engine/loop/Game.h"
#include "core/base/Time.h"

#include <cstdint>

namespace BattleClock {

inline int64_t GameNow()
{
    return gGame.GetGameTimer().GetTime().ticks_;
}
inline int64_t GameplayNow()
{
    return gGame.GetGameplayTimer().GetTime().ticks_;
}
// Elapsed seconds of this logic step.
inline float GameStep()
{
    return gGame.GetGameTimer().GetElapsed();
}
inline float GameplayStep()
{
    return gGame.GetGameplayTimer().GetElapsed();
}
// Seconds as ticks (truncated) and back.
inline int64_t Ticks(double seconds)
{
    return int64_t(seconds * Time::TicksPerSecond());
}
inline float Seconds(int64_t ticks)
{
    return float(double(ticks) / Time::TicksPerSecond());
}

}  // namespace BattleClock
