#pragma once
// The launch image over the game's view: a GL view that wraps another and,
// at every present, blends the current launch image at its alpha over the
// finished frame, as the phone's splash view lies over its GL view. Phone
// images are portrait and are shown turned a quarter turn; tablet images
// as they are. (The intro video's player covers the view the same way, with
// a black picture.) Without an image (or at alpha 0) presents pass through.
//
// SetImage, SetAlpha and Clear on the main thread; Present and
// ReleaseCurrent on the render thread.

#include "platform/gl/ForwardingGLView.h"

#include <atomic>
#include <memory>
#include <mutex>

class FrameImage;
class PictureBlender;

class LaunchImageView : public ForwardingGLView {
public:
    // Takes ownership of the inner view.
    explicit LaunchImageView(GLView* inner);
    ~LaunchImageView() override;

    void SetImage(std::shared_ptr<const FrameImage> image, bool quarterTurn);
    void SetAlpha(float alpha);
    void Clear();
    // Frames presented with an image blended over them (tests).
    uint32_t GetBlendedCount() const { return blended_.load(); }

    void ReleaseCurrent() override;
    bool Present() override;

private:
    mutable std::mutex lock_;
    std::shared_ptr<const FrameImage> image_;
    bool quarterTurn_ = false;
    float alpha_ = 1.0f;
    uint64_t version_ = 0;
    std::unique_ptr<PictureBlender> blender_;
    std::atomic<uint32_t> blended_{0};
};
