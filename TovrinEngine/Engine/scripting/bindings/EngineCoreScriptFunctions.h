#pragma once
// Script functions of the engine core module that do more or less than call
// the engine operation of the same name: the Game's four clocks read and
// changed directly, the Time record's arithmetic (in place, 64-bit ticks),
// the game clock record's copies, the outline colours set from gamma-space
// vectors, and the fixed values the engine operations take beside the
// script's arguments.
//
// Application thread only.

#include <cstdint>

class Game;
class LuaUnicodeString;
class LuaWrapper;
class SequenceSystem;
class GameTimer;
class EngineTimer;
class Time;
class TovrinEngine;
struct OutlineParams;
struct Vector;

// --- TovrinEngine ------------------------------------------------------------------------------
bool EngineActivateExternalBrowser(TovrinEngine* engine, const char* url);

// --- Game --------------------------------------------------------------------------------------
void GameSwitchScene(Game* game, const char* name, uint32_t flags);
void GameSetTimeMultiplier(Game* game, float multiplier, float seconds);
void GamePause(Game* game, bool pause);
void GamePauseGameplay(Game* game, bool pause);
void GameEnableGameplayPause(Game* game, bool enable);
bool GameIsPaused(Game* game);
bool GameIsGameplayPaused(Game* game);
Time GameGetGameTime(Game* game);
Time GameGetSmoothGameTime(Game* game);
Time GameGetGameplayTime(Game* game);
Time GameGetSmoothGameplayTime(Game* game);
GameTimer* GameGetGameplayTimer(Game* game);
float GameGetElapsedGameTime(Game* game);
float GameGetSmoothElapsedGameTime(Game* game);
float GameGetElapsedGameplayTime(Game* game);
uint32_t GameGetCurrentFrame(Game* game);
uint32_t GameGetNonPausedGameFrame(Game* game);
uint32_t GameGetNonPausedGameplayFrame(Game* game);
// A null time is the zero time.
void GameResetGameTime(Game* game, const Time* time);
void GameResetSmoothGameTime(Game* game, const Time* time);
void GameResetGameplayTime(Game* game, const Time* time);
void GameResetSmoothGameplayTime(Game* game, const Time* time);
void GameEnableHardwareCursor(Game* game, bool enable, bool unused);
void GameSetHardwareCursor(Game* game, const char* name, int32_t x, int32_t y);
float GameGetScreenAspect(Game* game);
void GameRequestScreenResolutionChange(Game* game, uint32_t width, uint32_t height);
// The position (nil: none), then the distance and duration as the Game left them.
Vector GameGetTapPosition(Game* game, uint32_t tapId, Vector* start, float& distance, float& duration);
void GameSetLoadingUIScreen(Game* game, class UIScreen* screen);
void GameScreenPointToWorld(Game* game, const Vector& point, Vector* start, Vector* direction);
bool GameLoadScreenPointProjectedOnWorldPlane(Game* game, const Vector& point, const Vector& plane, Vector* out);
bool GameWorldPositionToScreenPoint(Game* game, const Vector& position, Vector* out);

// --- Time (all in place on the record) -----------------------------------------------------------
// Seconds as whole ticks, truncated toward zero.
int64_t TimeTicksOfSeconds(float seconds);
void TimeSet(Time* time, const Time& other);
void TimeLog(Time* time, uint32_t severity, uint32_t channel);
float TimeToSeconds(Time* time);
void TimeLoadHardwareTime(Time* time);
float TimeElapsedTime(Time* time, const Time& other);
void TimeAdd(Time* time, const Time& other);
void TimeAddSeconds(Time* time, float seconds);
void TimeAddTimes(Time* time, const Time& a, const Time& b);
void TimeAddTimeSeconds(Time* time, const Time& a, float seconds);
void TimeSub(Time* time, const Time& other);
void TimeSubSeconds(Time* time, float seconds);
void TimeSubTimes(Time* time, const Time& a, const Time& b);
void TimeSubTimeSeconds(Time* time, const Time& a, float seconds);
void TimeMul(Time* time, float factor);
void TimeMulTime(Time* time, const Time& a, float factor);

// --- GameTimer and EngineTimer ----------------------------------------------------------------------
void GameTimerResetTime(GameTimer* timer);
float GameTimerElapsedSince(GameTimer* timer, const Time& time);
Time EngineTimerGetSystemTime(EngineTimer* timer);

// --- OutlineParams ------------------------------------------------------------------------------------
void OutlineSetHostile(OutlineParams* params, const Vector& color, float intensity);
void OutlineSetFriendly(OutlineParams* params, const Vector& color, float intensity);
void OutlineSetNeutral(OutlineParams* params, const Vector& color, float intensity);
void OutlineSetHero(OutlineParams* params, const Vector& color, float intensity);
void OutlineSetDilateKernelSize(OutlineParams* params, float size);
void OutlineSetSoftness(OutlineParams* params, float softness);

// --- LuaWrapper ------------------------------------------------------------------------------------
int LuaWrapperExecuteFile(LuaWrapper* wrapper, const char* scriptName, const char* folder);
// The memory report and the profiler commands of the original platform:
// nothing here.
void LuaWrapperNothing(LuaWrapper* wrapper);
void LuaWrapperResetReplication(LuaWrapper* wrapper);
void LuaWrapperProfilerCommand(LuaWrapper* wrapper, const char* command);

// --- records the script owns (made with the engine allocator) ----------------------------------------
OutlineParams* OutlineParamsInstance();
Time* TimeInstance();
Time* TimeCopy(const Time& other);
GameTimer* GameTimerInstance();
GameTimer* GameTimerCopy(const GameTimer& other);
LuaUnicodeString* LuaUnicodeStringInstance();

// --- SequenceSystem ----------------------------------------------------------------------------------
void SequenceSystemEnable(SequenceSystem* sequences, bool enable);
void SequenceSystemLog(SequenceSystem* sequences, uint32_t channel, uint32_t severity);
