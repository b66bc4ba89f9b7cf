#pragma once
// The bubbles' view over the host's views: it shows the bubble scene's last
// frame (the controller's GL view, read back after each present) and decides
// which touches the bubble GUI takes at all. A touch on a bubble goes to that
// bubble, which keeps it until it ends (a second bubble drifting under the
// finger does not take it over); a touch elsewhere is taken (and posts
// "dismissoffers") only while the grey layer is enabled and active, and
// otherwise passes through to the views and the game below.
//
// Touches become the gestures the bubbles answer: a tap (the finger lifted
// within kTapMovement of where it landed), a pan (began once it moved further,
// changed, ended; its translation is the movement since the last pan
// message). Each is offered to the bubble first (GestureShouldBegin).
// Locations are in the view's points, y down.
//
// Main thread (the update loop's thread when it runs on the main queue).

#include "publisher_sdk/offers/bubble/SceneNode.h"

#include "platform/views/View.h"

#include <memory>
#include <vector>

class OpenGLView;

class BubbleView : public View {
public:
    static constexpr const char* kDismissOffers = "dismissoffers";
    static constexpr float kTapMovement = 10.0f;

    // glView: the scene's view, whose background flags the routing reads
    // (not owned; it outlives this view or is detached with SetGLView(nullptr)).
    BubbleView(const Rect& frame, OpenGLView* glView, bool backgroundEnabled);

    void SetGLView(OpenGLView* glView) { glView_ = glView; }
    // The frame to show: RGBA, premultiplied, top row first.
    void SetFramePixels(int width, int height, const uint8_t* rgba);

    // Whether the bubble GUI takes a touch at that point (view points).
    bool PointInside(const Point& point) const override;
    void TouchBegan(const Touch& touch) override;
    void TouchMoved(const Touch& touch) override;
    void TouchEnded(const Touch& touch) override;
    void TouchCancelled(const Touch& touch) override;

    const SceneNodeRef& NodeHit() const { return nodeHit_; }

protected:
    void DrawRect(cairo_t* cr) override;

private:
    BubbleTouch ToBubbleTouch(const Touch& touch) const;
    void Recognise(const BubbleGesture& gesture);

    OpenGLView* glView_;
    // Set by hit testing, which is logically const.
    mutable SceneNodeRef nodeHit_;
    Point touchStart_;
    Point lastLocation_;
    Point panLocation_;
    bool panning_ = false;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    std::vector<uint32_t> frame_;  // cairo's native ARGB32
};
