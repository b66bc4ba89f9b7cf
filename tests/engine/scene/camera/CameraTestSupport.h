#pragma once
// Camera fixtures: a game time stepped by hand (installed for the test) and
// a listener sink that keeps what it is given.

#include "scene/camera/BaseCamera.h"
#include "scene/camera/GameTimeSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace cameratest {

class ManualGameTime : public GameTimeSource {
public:
    Time GetSmoothGameTime() override { return smoothGame; }
    Time GetSmoothGameplayTime() override { return smoothGameplay; }
    Time GetSystemTime() override { return system; }
    float GetSmoothGameElapsed() override { return elapsed; }
    float GetFrameTimeStep() override { return frameStep; }
    float GetTimeMultiplier() override { return multiplier; }
    uint32_t GetFrameNumber() override { return frame; }
    bool IsGameplayPaused() override { return gameplayPaused; }

    // One frame of one logic step: every clock (the gameplay clock unless
    // paused) moves on by seconds.
    void Step(float seconds)
    {
        const Time delta = Time::FromSeconds(seconds);
        smoothGame += delta;
        if (!gameplayPaused)
            smoothGameplay += delta;
        system += delta;
        elapsed = seconds;
        frameStep = seconds;
        ++frame;
    }

    Time smoothGame = Time(0);
    Time smoothGameplay = Time(0);
    Time system = Time(0);
    float elapsed = 0.0f;
    float frameStep = 0.0f;
    float multiplier = 1.0f;
    uint32_t frame = 1;
    bool gameplayPaused = false;
};

class RecordingListener : public CameraListenerSink {
public:
    void SetListener(const Matrix& listener) override { placed.push_back(listener); }
    std::vector<Matrix> placed;
};

// Installs a ManualGameTime and a RecordingListener for each test.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetGameTimeSource(&time_);
        SetCameraListenerSink(&listener_);
    }
    void TearDown() override
    {
        SetGameTimeSource(nullptr);
        SetCameraListenerSink(nullptr);
    }

    ManualGameTime time_;
    RecordingListener listener_;
};

// p x view x projection, divided by w: (x, y) in [-1, 1] and z in [0, 1] when in view.
inline Vector Project(const BaseCamera& camera, const Vector& point)
{
    Vector p(point.x, point.y, point.z, 1.0f);
    p.Transform(camera.GetViewMatrix());
    p.Transform(camera.GetProjectionMatrix());
    return Vector(p.x / p.w, p.y / p.w, p.z / p.w, 1.0f);
}

}  // namespace cameratest
