#include "scene/camera/GameTimeSource.h"

namespace {

class StandInTime final : public GameTimeSource {
public:
    Time GetSmoothGameTime() override { return Time(0); }
    Time GetSmoothGameplayTime() override { return Time(0); }
    Time GetSystemTime() override { return Time::Now(); }
    float GetSmoothGameElapsed() override { return 0.0f; }
    float GetFrameTimeStep() override { return 0.0f; }
    float GetTimeMultiplier() override { return 1.0f; }
    uint32_t GetFrameNumber() override { return 0; }
    bool IsGameplayPaused() override { return false; }
};

StandInTime gStandInTime;
GameTimeSource* gTimeSource = nullptr;

}  // namespace

void SetGameTimeSource(GameTimeSource* source)
{
    // Just the pointer is stored and nothing here deletes the source, so it must stay alive until
    // another source or null replaces it.
    gTimeSource = source;
}

GameTimeSource& GetGameTimeSource()
{
    return gTimeSource ? *gTimeSource : gStandInTime;
}
