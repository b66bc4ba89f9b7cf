/*
 * Lets scripts work on the Game's clocks, screen queries, Time records, timers, outline colours,
 * the Lua wrapper and the sequence system through free functions, with the object in the first
 * argument where there is one. Calls mostly pass straight on to that object, with fixed values
 * filled in for what a script does not supply. Time arithmetic instead works directly on the
 * record's 64-bit ticks: seconds and scaled counts go through TruncatedTicks, which clamps, while
 * sums and differences go through Add64 and Sub64, which wrap. Object pointers are used unchecked,
 * so they must not be null.
 */
#include "Engine/scripting/bindings/EngineCoreScriptFunctions.h"

#include "Engine/composition/TovrinEngine.h"
#include "Engine/loop/Game.h"
#include "Engine/loop/GameTimer.h"
#include "Engine/scripting/ReplicatedMethods.h"
#include "core/base/Time.h"
#include "core/config/OutlineParams.h"
#include "core/math/HDRColor.h"
#include "core/math/Vector.h"
#include "core/text/UnicodeTextRecord.h"
#include "script/LuaWrapper.h"
#include "sequences/SequenceSystem.h"

#include <cmath>
#include <limits>

namespace {

// Each of the four clock resets passes one timer here, so a script that wants a clock and its
// smooth counterpart to agree resets both.
void ResetClock(GameTimer& clock, const Time* time)
{
    clock.ResetTime(time ? *time : Time(0));
}

// A double tick count truncated toward zero, kept inside 64 bits.
int64_t TruncatedTicks(double ticks)
{
    // NaN fails both range tests below, and converting it to an integer is undefined, so it leaves
    // here as zero ticks.
    if (std::isnan(ticks))
        return 0;
    // The limit sits a little under 2^63 (about 9.223e18), so whatever reaches the cast fits;
    // counts between the two also become the maximum.
    if (ticks >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (ticks <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    // Rounds toward zero on both sides: 1.9 becomes 1 and -1.9 becomes -1.
    return int64_t(std::trunc(ticks));
}

// Wrapping 64-bit sums and differences (the record's carry arithmetic).
int64_t Add64(int64_t a, int64_t b)
{
    // Signed overflow is undefined in C++, so the sum is made unsigned: the largest value plus 1
    // gives the smallest.
    return int64_t(uint64_t(a) + uint64_t(b));
}

int64_t Sub64(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) - uint64_t(b));
}

void SetOutlineColor(HDRColor& target, const Vector& color, float intensity)
{
    // The conversion goes first because the next line scales the intensity the target holds after
    // it; scaling earlier would work on the previous colour.
    target.SetFromVector(color);
    target.intensity *= intensity;
}

}  // namespace

bool EngineActivateExternalBrowser(TovrinEngine* engine, const char*)
{
    // The script's address argument is accepted but not used, as the engine call takes none.
    return engine->ActivateExternalBrowser();
}

// --- Game ------------------------------------------------------------------------------------------

void GameSwitchScene(Game* game, const char* name, uint32_t flags)
{
    game->SwitchScene(name, flags, nullptr);
}

void GameSetTimeMultiplier(Game* game, float multiplier, float seconds)
{
    game->SetTimeMultiplier(multiplier, seconds);
}

void GamePause(Game* game, bool pause)
{
    // The plain and smooth clocks change together; GameIsPaused relies on this, since it asks the
    // plain one alone.
    game->GetGameTimer().Pause(pause);
    game->GetSmoothGameTimer().Pause(pause);
}

void GamePauseGameplay(Game* game, bool pause)
{
    game->GetGameplayTimer().Pause(pause);
    game->GetSmoothGameplayTimer().Pause(pause);
}

void GameEnableGameplayPause(Game* game, bool enable)
{
    game->GetGameplayTimer().EnablePause(enable);
}

bool GameIsPaused(Game* game)
{
    return game->GetGameTimer().IsPaused();
}

bool GameIsGameplayPaused(Game* game)
{
    return game->GetGameplayTimer().IsPaused();
}

Time GameGetGameTime(Game* game)
{
    return game->GetGameTimer().GetTime();
}

Time GameGetSmoothGameTime(Game* game)
{
    return game->GetSmoothGameTimer().GetTime();
}

Time GameGetGameplayTime(Game* game)
{
    return game->GetGameplayTimer().GetTime();
}

Time GameGetSmoothGameplayTime(Game* game)
{
    return game->GetSmoothGameplayTimer().GetTime();
}

GameTimer* GameGetGameplayTimer(Game* game)
{
    // Hands out the Game's own timer, not a copy: the script must not delete it, and changes
    // through it reach the Game. Its address is also what ProcTgtAnimSetTimer compares.
    return &game->GetGameplayTimer();
}

float GameGetElapsedGameTime(Game* game)
{
    return game->GetGameTimer().GetElapsed();
}

float GameGetSmoothElapsedGameTime(Game* game)
{
    return game->GetSmoothGameTimer().GetElapsed();
}

float GameGetElapsedGameplayTime(Game* game)
{
    return game->GetGameplayTimer().GetElapsed();
}

uint32_t GameGetCurrentFrame(Game* game)
{
    return game->GetGameTimer().GetFrameCounter();
}

uint32_t GameGetNonPausedGameFrame(Game* game)
{
    return game->GetGameTimer().GetNonPausedFrameCounter();
}

uint32_t GameGetNonPausedGameplayFrame(Game* game)
{
    return game->GetGameplayTimer().GetNonPausedFrameCounter();
}

void GameResetGameTime(Game* game, const Time* time)
{
    ResetClock(game->GetGameTimer(), time);
}

void GameResetSmoothGameTime(Game* game, const Time* time)
{
    ResetClock(game->GetSmoothGameTimer(), time);
}

void GameResetGameplayTime(Game* game, const Time* time)
{
    ResetClock(game->GetGameplayTimer(), time);
}

void GameResetSmoothGameplayTime(Game* game, const Time* time)
{
    ResetClock(game->GetSmoothGameplayTimer(), time);
}

void GameEnableHardwareCursor(Game* game, bool enable, bool)
{
    game->EnableHardwareCursor(enable);
}

// Accepts the call and does nothing, so the cursor stays as it was.
void GameSetHardwareCursor(Game*, const char*, int32_t, int32_t)
{
}

float GameGetScreenAspect(Game* game)
{
    const uint32_t height = game->GetScreenHeight();
    // A zero height answers 0 instead of dividing; 1920 by 1080 gives about 1.78.
    return height ? float(game->GetScreenWidth()) / float(height) : 0.0f;
}

void GameRequestScreenResolutionChange(Game* game, uint32_t width, uint32_t height)
{
    game->SetScreenSize(width, height, true);
}

Vector GameGetTapPosition(Game* game, uint32_t tapId, Vector* start, float& distance, float& duration)
{
    // Distance and duration are references, so the Game gets valid addresses for both, while start
    // is handed on as given and may be null.
    return game->GetTapPosition(tapId, start, &distance, &duration, true);
}

void GameSetLoadingUIScreen(Game* game, UIScreen* screen)
{
    game->SetLoadingUIScreen(screen, 0, 1);
}

void GameScreenPointToWorld(Game* game, const Vector& point, Vector* start, Vector* direction)
{
    // The Game fills both vectors by reference, but a script may leave either out, so locals take
    // the results first.
    Vector startValue;
    Vector directionValue;
    game->ScreenPointToWorld(point, startValue, directionValue);
    if (start)
        *start = startValue;
    if (direction)
        *direction = directionValue;
}

bool GameLoadScreenPointProjectedOnWorldPlane(Game* game, const Vector& point, const Vector& plane, Vector* out)
{
    Vector value;
    const bool met = game->LoadScreenPointProjectedOnWorldPlane(point, plane, value);
    // Written only on success; otherwise the caller's vector keeps its old value.
    if (met && out)
        *out = value;
    return met;
}

bool GameWorldPositionToScreenPoint(Game* game, const Vector& position, Vector* out)
{
    Vector value;
    const bool done = game->WorldPositionToScreenPoint(position, value);
    if (done && out)
        *out = value;
    return done;
}

// --- Time ------------------------------------------------------------------------------------------

int64_t TimeTicksOfSeconds(float seconds)
{
    // Widened to double before the product, since a float's 24 significant bits would lose low
    // ticks. Negative seconds give negative ticks, and NaN gives 0.
    return TruncatedTicks(double(seconds) * Time::TicksPerSecond());
}

void TimeSet(Time* time, const Time& other)
{
    *time = other;
}

void TimeLog(Time* time, uint32_t severity, uint32_t channel)
{
    time->Log(int(severity), int(channel), nullptr);
}

float TimeToSeconds(Time* time)
{
    return time->ToSeconds();
}

void TimeLoadHardwareTime(Time* time)
{
    time->LoadHardwareTime();
}

float TimeElapsedTime(Time* time, const Time& other)
{
    // Subtracts as integers before converting, because a double cannot hold every count above 2^53
    // and two close large times would lose their difference. The result is negative when the other
    // time is later.
    return float(double(Sub64(time->ticks_, other.ticks_)) / Time::TicksPerSecond());
}

void TimeAdd(Time* time, const Time& other)
{
    // Both counts are read before the store, so passing the same record twice doubles it.
    time->ticks_ = Add64(time->ticks_, other.ticks_);
}

void TimeAddSeconds(Time* time, float seconds)
{
    time->ticks_ = Add64(time->ticks_, TimeTicksOfSeconds(seconds));
}

void TimeAddTimes(Time* time, const Time& a, const Time& b)
{
    // The old value of the target is not used, and the target may be one of the two operands.
    time->ticks_ = Add64(a.ticks_, b.ticks_);
}

void TimeAddTimeSeconds(Time* time, const Time& a, float seconds)
{
    time->ticks_ = Add64(a.ticks_, TimeTicksOfSeconds(seconds));
}

void TimeSub(Time* time, const Time& other)
{
    time->ticks_ = Sub64(time->ticks_, other.ticks_);
}

void TimeSubSeconds(Time* time, float seconds)
{
    // The seconds become whole ticks before the subtraction, so this exactly undoes TimeAddSeconds
    // with the same number, even where the sum wrapped.
    time->ticks_ = Sub64(time->ticks_, TimeTicksOfSeconds(seconds));
}

void TimeSubTimes(Time* time, const Time& a, const Time& b)
{
    time->ticks_ = Sub64(a.ticks_, b.ticks_);
}

void TimeSubTimeSeconds(Time* time, const Time& a, float seconds)
{
    time->ticks_ = Sub64(a.ticks_, TimeTicksOfSeconds(seconds));
}

void TimeMul(Time* time, float factor)
{
    // Scales in double and truncates: 10 ticks by 0.25 gives 2. Counts above 2^53 may be rounded,
    // and a product out of range is clamped rather than wrapped.
    time->ticks_ = TruncatedTicks(double(factor) * double(time->ticks_));
}

void TimeMulTime(Time* time, const Time& a, float factor)
{
    time->ticks_ = TruncatedTicks(double(factor) * double(a.ticks_));
}

// --- GameTimer and EngineTimer ---------------------------------------------------------------------

void GameTimerResetTime(GameTimer* timer)
{
    timer->ResetTime(Time(0));
}

float GameTimerElapsedSince(GameTimer* timer, const Time& time)
{
    // TimeElapsedTime takes a pointer, so the clock's reading needs a local. The answer is
    // negative when the given time is ahead of the clock.
    Time now = timer->GetTime();
    return TimeElapsedTime(&now, time);
}

Time EngineTimerGetSystemTime(EngineTimer* timer)
{
    return timer->GetTime();
}

// --- OutlineParams ---------------------------------------------------------------------------------

void OutlineSetHostile(OutlineParams* params, const Vector& color, float intensity)
{
    SetOutlineColor(params->colorHostile, color, intensity);
}

void OutlineSetFriendly(OutlineParams* params, const Vector& color, float intensity)
{
    SetOutlineColor(params->colorFriendly, color, intensity);
}

void OutlineSetNeutral(OutlineParams* params, const Vector& color, float intensity)
{
    SetOutlineColor(params->colorNeutral, color, intensity);
}

void OutlineSetHero(OutlineParams* params, const Vector& color, float intensity)
{
    SetOutlineColor(params->colorHero, color, intensity);
}

void OutlineSetDilateKernelSize(OutlineParams* params, float size)
{
    params->dilateKernelSize = size;
}

void OutlineSetSoftness(OutlineParams* params, float softness)
{
    params->softness = softness;
}

// --- LuaWrapper ------------------------------------------------------------------------------------

int LuaWrapperExecuteFile(LuaWrapper* wrapper, const char* scriptName, const char* folder)
{
    return wrapper->ExecuteFile(scriptName, folder, true);
}

void LuaWrapperNothing(LuaWrapper*)
{
}

void LuaWrapperResetReplication(LuaWrapper* wrapper)
{
    // Works on the wrapper's Lua state, not on the wrapper itself.
    ResetReplicatedMethods(wrapper->GetState());
}

void LuaWrapperProfilerCommand(LuaWrapper*, const char*)
{
}

// --- records the script owns -------------------------------------------------------------------------

OutlineParams* OutlineParamsInstance()
{
    // Nothing here keeps the pointer, so whoever receives the record must delete it; the same
    // holds for the other makers below.
    return new OutlineParams();
}

Time* TimeInstance()
{
    return new Time();
}

Time* TimeCopy(const Time& other)
{
    return new Time(other);
}

GameTimer* GameTimerInstance()
{
    return new GameTimer();
}

GameTimer* GameTimerCopy(const GameTimer& other)
{
    // The copy has its own address, so ProcTgtAnimSetTimer does not take it for one of the Game's
    // clocks.
    return new GameTimer(other);
}

LuaUnicodeString* LuaUnicodeStringInstance()
{
    return new LuaUnicodeString();
}

// --- SequenceSystem ----------------------------------------------------------------------------------

void SequenceSystemEnable(SequenceSystem* sequences, bool enable)
{
    sequences->SetEnabled(enable);
}

void SequenceSystemLog(SequenceSystem* sequences, uint32_t channel, uint32_t severity)
{
    // The script gives channel then severity, while the engine takes severity first. Both are
    // plain integers, so the compiler would not notice a mix-up; TimeLog has the script order the
    // other way round.
    sequences->Log(int(severity), int(channel));
}
