#pragma once
// RendererFeature: a part of the drawing built on the renderer's core (the
// particles, fonts, SFX, lightmaps, the UI's render side, the post-process
// chain, the graph buffers, fake shadows, debug drawing, mesh tasks, the
// scene pass). Each lives next to its own code, in render/ or in the layer
// that owns it, and overrides only the events it has:
//
//   device   CreateDeviceData / ReleaseDeviceData: GL initialisation
//            (RENDERTASK_INITIALIZE_DEVICE) and device release
//            (RENDERTASK_RELEASE_DEVICE_RESOURCES);
//            CreateDependentData / ReleaseDependentData: after the shared
//            device buffers are made (resume) and before they go (pause);
//            Close: the renderer closes (RENDERTASK_CLOSE);
//   frame    Update: RENDERTASK_BEGIN_FRAME, with the frame's clocks;
//   tasks    RunTask: the task codes named at construction, with their
//            parsed payloads (FeatureTask.h);
//   target   GetSceneTargetWishes: where the scene is drawn this frame.
//
// The composition root registers the features with the renderer
// (TovrinRenderer::AddFeature) in one defined order. Every event runs in that
// order - the shared buffers' dependants are made and released in the same
// order - except ReleaseDeviceData and Close, which run in the reverse order;
// the features serving one task code run in that order too.
//
// Every event runs on the render thread with the GL context current.

#include "render/FeatureTask.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

class TovrinRenderer;

// The three game clocks of RENDERTASK_BEGIN_FRAME: A the engine clock, B and C
// the game's smoothed clocks; each a tick count and the step in seconds.
struct FrameClocks {
    uint64_t clockA = 0;
    float stepA = 0.0f;
    uint64_t clockB = 0;
    float stepB = 0.0f;
    uint64_t clockC = 0;
    float stepC = 0.0f;
};

// What GetSceneTargetWishes answers, as bits.
enum SceneTargetWish : uint32_t {
    // The chain that composes the screen from the scene colour target is
    // ready: the scene goes there (when the target exists).
    SCENETARGETWISH_SCENE_COLOR = 1,
    // A blurred frame behind a modal screen is captured or shown: the scene
    // goes to the quarter scene target (when there is no scene colour target).
    SCENETARGETWISH_QUARTER_CAPTURE = 2,
};

class RendererFeature {
public:
    // The task codes (RENDERTASK_*) whose payloads RunTask receives.
    explicit RendererFeature(std::initializer_list<uint32_t> tasks = {}) : tasks_(tasks) {}
    virtual ~RendererFeature() = default;
    RendererFeature(const RendererFeature&) = delete;
    RendererFeature& operator=(const RendererFeature&) = delete;

    const std::vector<uint32_t>& GetTasks() const { return tasks_; }

    // --- device events ---------------------------------------------------------------
    virtual void CreateDeviceData(TovrinRenderer&) {}
    virtual void ReleaseDeviceData(TovrinRenderer&) {}
    virtual void CreateDependentData(TovrinRenderer&) {}
    virtual void ReleaseDependentData(TovrinRenderer&) {}
    virtual void Close(TovrinRenderer&) {}

    // --- frame -----------------------------------------------------------------------
    // simulationHeld: the frame's flag bit 0, which holds the simulations
    // (particles, effects) while the rest of the frame goes on.
    virtual void Update(TovrinRenderer&, const FrameClocks&, bool /*simulationHeld*/) {}

    // --- tasks -----------------------------------------------------------------------
    virtual void RunTask(TovrinRenderer&, const FeatureTask&) {}
    // SceneTargetWish bits; asked whenever the scene target is bound.
    virtual uint32_t GetSceneTargetWishes(const TovrinRenderer&) const { return 0; }

private:
    std::vector<uint32_t> tasks_;
};
