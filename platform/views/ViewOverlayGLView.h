#pragma once
// The compositor of the view layer: a GL view that wraps the game's view
// and, at every present, blends the layer's last picture over the finished
// frame before the frame is shown (or read back for PNG frames), as the
// phone's screen shows its views over the GL layer. The engine sees an
// ordinary GL view.
//
// The blend runs on the render thread with the frame's context; it saves
// and restores every piece of GL state it touches, so the renderer's own
// state tracking stays true. When the layer shows nothing, presents pass
// through untouched.
//
// Render thread, like every GL view operation; SetLayer on any thread
// before frames are presented.

#include "platform/gl/ForwardingGLView.h"

#include <atomic>
#include <cstdint>
#include <memory>

class PictureBlender;
class ViewLayer;

class ViewOverlayGLView : public ForwardingGLView {
public:
    // Takes ownership of the inner view; keeps the layer alive.
    ViewOverlayGLView(GLView* inner, std::shared_ptr<const ViewLayer> layer);
    ~ViewOverlayGLView() override;

    // Pictures blended so far (tests).
    uint32_t GetCompositedCount() const { return composited_.load(); }

    // Frees the blend's GL objects first (the context is still current).
    void ReleaseCurrent() override;
    bool Present() override;

private:
    void Composite();

    std::shared_ptr<const ViewLayer> layer_;
    std::unique_ptr<PictureBlender> blender_;
    std::atomic<uint32_t> composited_{0};
};
