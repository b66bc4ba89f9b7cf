#pragma once
// Shared pieces of the shader, texture and font tests: console capture, a
// scratch folder, and the engine pieces the assets need (a started renderer
// on a headless Mesa view, the resource manager with the asset kinds, and
// the mounts over the demo data the build cooked).
//
// A test that needs GL fails (never skips) when the machine cannot give a
// headless GL ES 2 context, with the reason in the failure message.

#include "RenderTestSupport.h"
#include "engine/core/files/TestSupport.h"
#include "render/RenderJob.h"
#include "render/TovrinRenderer.h"
#include "render/fonts/FontFeature.h"
#include "render/shaders/RenderAssets.h"

#include "platform/gl/FrameImage.h"
#include "platform/gl/GLView.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The cooked demo data of this build (demo_shaders, demo_textures, demo_fonts).
#ifndef TESSARY_DATA_DIR
#error "the tests need TESSARY_DATA_DIR"
#endif

using testsupport::ScratchFolder;

// Where the mounts of an AssetEnvironment point: "locals" at the data root,
// "common" and "textures" at its folders unless given.
struct AssetFolders {
    std::string dataRoot = TESSARY_DATA_DIR;
    std::string common;    // empty: <dataRoot>/Common
    std::string textures;  // empty: <dataRoot>/textures
};

// The renderer (headless view), the resource manager with the asset kinds
// and the mounts.
class AssetEnvironment {
public:
    explicit AssetEnvironment(const AssetFolders& folders = AssetFolders(), int width = 64, int height = 64);
    ~AssetEnvironment();
    const std::string& Failure() const { return failure_; }
    TovrinRenderer& Renderer() { return *renderer_; }
    GLView& View() { return *view_; }

    // A frame drawn by a test: begins it on the screen with a viewport of the
    // given size (the clear and the camera are the caller's) ...
    void BeginScreenFrame(int width, int height);
    // A 64 x 64 frame cleared to the colour, seen by a 60-degree camera at
    // the eye looking at the origin.
    void BeginCameraFrame(const Vector& eye, const Vector& up, const Vector& clearColour = Vector(0, 0, 1, 1));
    // ... and ends it, waits until the render thread presented it, and reads
    // it back (false when the view has no presented frame).
    bool EndFrameAndCapture(FrameImage& frame);
    // A camera frame seen from 10 units above the origin looking down (z up
    // on the screen) with what draw draws on the render thread, read back.
    template <class Draw>
    FrameImage CaptureTopDownFrame(Draw draw)
    {
        BeginCameraFrame(Vector(0, 10, 0, 1), Vector(0, 0, 1, 0));
        RunOnRenderThread(draw);
        FrameImage frame;
        EXPECT_TRUE(EndFrameAndCapture(frame));
        return frame;
    }

private:
    FontFeature fonts_;
    std::unique_ptr<GLView> view_;
    std::unique_ptr<TovrinRenderer> renderer_;
    bool resourceManagerStarted_ = false;
    std::string failure_;
};

// One 8-bit channel of a read-back pixel: shift 0 red, 8 green, 16 blue.
inline int ChannelOf(const FrameImage& frame, int x, int y, int shift)
{
    return int((frame.GetPixel(x, y) >> shift) & 0xFF);
}

#define ASSERT_ENVIRONMENT(environment)                                                                                \
    ASSERT_TRUE((environment).Failure().empty()) << "the renderer could not start: " << (environment).Failure()

// Compares a picture a test drew with the one kept at referencePath, pixel for
// pixel with no tolerance (the failure names how many pixels differ and the
// largest difference in a channel). With the environment variable named
// writeVariable set, writes the drawn picture to the path it names instead
// and skips the test: how a kept picture is made from a known-good build.
// The last step of a test.
void ExpectSamePicture(const FrameImage& drawn, const std::string& referencePath, const char* writeVariable);
