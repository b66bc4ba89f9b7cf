#pragma once
// The bubbles' view over the host's views: it shows the bubble scene's last
// frame (the controller's GL view, read back after each present) and decides
// which touches the bubble GUI takes at all. A touch on a bubble goes to that
// bubble, which keeps it until it ends (a second bubble drifting under the
// finger does not take it over); a touch elsewhere is taken (and posts
// "dismissoffers") only while the grey layer is enabled and active, and
// otherwise passes through to the views and the game below.
//
// Touches become the gestures the bubbles answer, each through the bubble
// under the finger: it says which gestures see the touch at all
// (GestureShouldReceiveTouch, when the touch begins), whether a gesture may
// begin (GestureShouldBegin) and which two may run together
// (GestureShouldRecognizeSimultaneously; otherwise the one that began first
// keeps the touch and the other fails):
// - a tap: the finger lifted within kTapMovement of where it landed;
// - a pan: began once the finger moved further, changed, ended; its
//   translation is the movement since the last pan message;
// - a long press: began once the finger has stayed down kLongPressDuration
//   without straying kLongPressMovement from where it landed, changed with
//   each later move, ended when it lifts. The view's clock says how long the
//   finger has been down; UpdateGestures, once a tick, looks at it (the
//   touches do as well).
// Locations are in the view's points, y down.
//
// A new size of the view (its host resized it through the autoresizing
// mask) is handed to the resize handler at the next layout, so the scene's
// GL view and projection follow.
//
// Main thread (the update loop's thread when it runs on the main queue).

#include "publisher_sdk/offers/bubble/SceneNode.h"

#include "platform/views/View.h"

#include <functional>
#include <memory>
#include <vector>

class OpenGLView;

class BubbleView : public View {
public:
    static constexpr const char* kDismissOffers = "dismissoffers";
    static constexpr float kTapMovement = 10.0f;
    static constexpr float kLongPressMovement = 30.0f;
    static constexpr double kLongPressDuration = 0.1;
    // Seconds on a steady clock.
    using Clock = std::function<double()>;
    // The view's new size in points.
    using ResizeHandler = std::function<void(float width, float height)>;

    // glView: the scene's view, whose background flags the routing reads
    // (not owned; it outlives this view or is detached with SetGLView(nullptr)).
    BubbleView(const Rect& frame, OpenGLView* glView, bool backgroundEnabled);

    void SetGLView(OpenGLView* glView) { glView_ = glView; }
    // Replaces the steady clock (tests step it by hand).
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // Told of each new size at the layout after it; null: nobody.
    void SetResizeHandler(ResizeHandler handler) { resizeHandler_ = std::move(handler); }
    // The frame to show: RGBA, premultiplied, top row first.
    void SetFramePixels(int width, int height, const uint8_t* rgba);
    int FrameWidth() const { return frameWidth_; }
    int FrameHeight() const { return frameHeight_; }

    // Whether the bubble GUI takes a touch at that point (view points).
    bool PointInside(const Point& point) const override;
    void TouchBegan(const Touch& touch) override;
    void TouchMoved(const Touch& touch) override;
    void TouchEnded(const Touch& touch) override;
    void TouchCancelled(const Touch& touch) override;
    // Once a tick: a finger held long enough becomes a long press.
    void UpdateGestures();

    const SceneNodeRef& NodeHit() const { return nodeHit_; }

protected:
    void DrawRect(cairo_t* cr) override;
    void LayoutSubviews() override;

private:
    // Where a recogniser is with the current touch.
    enum class Phase { IDLE, POSSIBLE, ACTIVE, FAILED };

    BubbleTouch ToBubbleTouch(const Touch& touch) const;
    Phase& PhaseOf(BubbleGesture::Kind kind);
    bool Simultaneous(const BubbleGesture& first, const BubbleGesture& second) const;
    // Asks the bubble whether the gesture may begin, against the others
    // under way; true when it began (and was handed over).
    bool Begin(const BubbleGesture& gesture);
    void CheckLongPress();
    void EndGestures();

    OpenGLView* glView_;
    Clock clock_;
    ResizeHandler resizeHandler_;
    Size laidOutSize_;
    // Set by hit testing, which is logically const.
    mutable SceneNodeRef nodeHit_;
    Point touchStart_;
    Point lastLocation_;
    Point panLocation_;
    double touchStartTime_ = 0.0;
    Phase tap_ = Phase::IDLE;
    Phase pan_ = Phase::IDLE;
    Phase press_ = Phase::IDLE;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    std::vector<uint32_t> frame_;  // cairo's native ARGB32
};
