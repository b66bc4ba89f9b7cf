#pragma once
// A GL view that wraps another and, on the render thread at every present,
// saves every Nth frame as a PNG ("frame_00012.png") and, when asked, paces
// headless frames to a given rate. The application thread waits for the
// renderer's previous frame each frame, so pacing the presents paces the game.

#include "platform/gl/ForwardingGLView.h"

#include <atomic>
#include <cstdint>
#include <string>

class FrameCaptureView : public ForwardingGLView {
public:
    // Takes ownership of the inner view.
    explicit FrameCaptureView(GLView* inner);
    ~FrameCaptureView() override;

    // Every dumpEvery-th presented frame goes to folder (0: none).
    void SetFrameDump(int dumpEvery, const std::string& folder);
    // Presents at most this many frames per second (0: back to back).
    void SetFrameRate(double framesPerSecond);
    int GetFramesSaved() const { return framesSaved_.load(); }

    bool Present() override;

private:
    int dumpEvery_ = 0;
    std::string dumpFolder_;
    double frameSeconds_ = 0.0;
    double nextPresent_ = 0.0;
    std::atomic<int> framesSaved_{0};
};
