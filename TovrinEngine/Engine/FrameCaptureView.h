#pragma once
// A GL view that wraps another and, on the render thread at every present,
// saves every Nth frame as a PNG ("frame_00012.png") and, when asked, paces
// headless frames to a given rate. The application thread waits for the
// renderer's previous frame each frame, so pacing the presents paces the game.

#include "platform/gl/GLView.h"

#include <atomic>
#include <cstdint>
#include <string>

class FrameCaptureView : public GLView {
public:
    // Takes ownership of the inner view.
    explicit FrameCaptureView(GLView* inner);
    ~FrameCaptureView() override;

    // Every dumpEvery-th presented frame goes to folder (0: none).
    void SetFrameDump(int dumpEvery, const std::string& folder);
    // Presents at most this many frames per second (0: back to back).
    void SetFrameRate(double framesPerSecond);
    int GetFramesSaved() const { return framesSaved_.load(); }

    bool Initialize() override { return inner_->Initialize(); }
    bool MakeCurrent() override { return inner_->MakeCurrent(); }
    void ReleaseCurrent() override { inner_->ReleaseCurrent(); }
    void BindFramebuffer() override { inner_->BindFramebuffer(); }
    uint32_t GetFramebuffer() const override { return inner_->GetFramebuffer(); }
    uint32_t GetDepthRenderbuffer() const override { return inner_->GetDepthRenderbuffer(); }
    bool ResizeFramebuffer(int width, int height) override { return inner_->ResizeFramebuffer(width, height); }
    bool Present() override;
    void* GetProcAddress(const char* name) override { return inner_->GetProcAddress(name); }
    int GetWidth() const override { return inner_->GetWidth(); }
    int GetHeight() const override { return inner_->GetHeight(); }
    uint32_t GetPresentCount() const override { return inner_->GetPresentCount(); }
    bool CopyPresentedFrame(FrameImage& out) const override { return inner_->CopyPresentedFrame(out); }
    const char* GetLastError() const override { return inner_->GetLastError(); }

private:
    GLView* inner_;
    int dumpEvery_ = 0;
    std::string dumpFolder_;
    double frameSeconds_ = 0.0;
    double nextPresent_ = 0.0;
    std::atomic<int> framesSaved_{0};
};
