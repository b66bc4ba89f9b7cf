#pragma once
// The bubble scene's view: a rectangle in points over a platform GL view
// (platform/gl/GLView.h), whose framebuffer it draws into and presents.
// It keeps its bounds in step with the interface orientation, rebuilds its
// framebuffer binding after every layout (the next frame re-reads the
// backing size, fixes the bounds, sets the viewport and tells its delegate),
// fades a background clear colour towards a target colour, and presents one
// frame per Display by calling its delegate's DrawInRect between binding
// its context and restoring the one that was current before.
//
// The update loop's thread (the one that draws); construction anywhere.

#include "publisher_sdk/offers/bubble/SceneTypes.h"

#include <memory>

class GLView;
class OpenGLView;

class OpenGLViewDelegate {
public:
    virtual ~OpenGLViewDelegate() = default;
    // Clear and draw the frame.
    virtual void DrawInRect(OpenGLView& view, const BubbleRect& rect) = 0;
    // The view's buffers were rebuilt (a new size or orientation).
    virtual void OnSetupView() = 0;
};

class OpenGLView {
public:
    // Interface orientations: 1 portrait, 2 upside down, 3 and 4 the landscapes.
    static bool IsRunningInLandscape(int orientation) { return orientation == 3 || orientation == 4; }
    static bool IsRunningInPortrait(int orientation) { return orientation == 1 || orientation == 2; }

    // The context's GL view current on the calling thread, as far as the
    // bubble views made it current (null: none of theirs).
    static GLView* CurrentContext();
    static bool SetCurrentContext(GLView* context);

    // Null, logged, without a context.
    static std::unique_ptr<OpenGLView> Create(const BubbleRect& frame, GLView* context);
    ~OpenGLView();
    OpenGLView(const OpenGLView&) = delete;
    OpenGLView& operator=(const OpenGLView&) = delete;

    // Marks the buffers for rebuilding at the next frame.
    void LayoutSubviews() { recreateBuffers_ = true; }
    bool RecreateFrameBuffer();
    bool CreateFramebuffer();
    bool CheckFrameBufferCreated() const;
    bool DestroyFramebuffer();
    // Bounds to the orientation, viewport, blending, clear colour.
    void SetupView();

    void SetTargetBackgroundColour(const std::optional<BubbleColour>& colour);
    const std::optional<BubbleColour>& TargetBackgroundColour() const { return targetBackgroundColour_; }
    const std::optional<BubbleColour>& CurrentBackgroundColour() const { return currentBackgroundColour_; }
    void SetCurrentBackgroundColour(const std::optional<BubbleColour>& colour) { currentBackgroundColour_ = colour; }
    void Update(double timestep, double nominalTimestepFactor);
    // One fade step: 20 % of the gap per nominal tick; false when every
    // component is within 0.001 of the target (nothing moves) or a colour is absent.
    bool UpdateBackgroundColour(double timestep, double nominalTimestepFactor);
    void SetClearColour();

    // Renders and presents one frame.
    void Display();
    bool BindContext();
    bool UnbindContext();
    // Forgets the framebuffer and both contexts; the view draws nothing afterwards.
    void Cleanup();

    void SetDelegate(OpenGLViewDelegate* delegate) { delegate_ = delegate; }
    OpenGLViewDelegate* Delegate() const { return delegate_; }
    void SetBackgroundLayerEnabled(bool enabled) { backgroundLayerEnabled_ = enabled; }
    bool BackgroundLayerEnabled() const { return backgroundLayerEnabled_; }
    void SetBackgroundLayerActive(bool active) { backgroundLayerActive_ = active; }
    bool BackgroundLayerActive() const { return backgroundLayerActive_; }
    bool BackgroundColourChanged() const { return backgroundColourChanged_; }
    bool RecreateBuffers() const { return recreateBuffers_; }
    void SetInterfaceOrientation(int orientation) { interfaceOrientation_ = orientation; }
    void SetBounds(const BubbleRect& bounds) { bounds_ = bounds; }
    const BubbleRect& Bounds() const { return bounds_; }
    Point2f Center() const { return center_; }
    int BackingWidth() const { return backingWidth_; }
    int BackingHeight() const { return backingHeight_; }
    GLView* Context() const { return context_; }
    GLView* PreviousContext() const { return previousContext_; }

private:
    explicit OpenGLView(const BubbleRect& frame, GLView* context);

    GLView* context_ = nullptr;
    GLView* previousContext_ = nullptr;
    bool previousContextRemembered_ = false;
    uint32_t viewFramebuffer_ = 0;
    int backingWidth_ = 0;
    int backingHeight_ = 0;
    bool backgroundColourChanged_ = false;
    bool backgroundLayerEnabled_ = false;
    bool backgroundLayerActive_ = false;
    bool recreateBuffers_ = true;
    OpenGLViewDelegate* delegate_ = nullptr;
    std::optional<BubbleColour> targetBackgroundColour_ = BubbleColour{};
    std::optional<BubbleColour> currentBackgroundColour_ = BubbleColour{};
    BubbleRect bounds_;
    Point2f center_;
    int interfaceOrientation_ = 1;
};
