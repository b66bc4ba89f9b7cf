/*
 * Links the host's view tree to the shared bubble scene in both directions. PointInside has to run
 * before TouchBegan: it leaves the node under the finger in nodeHit_, and without one the touch
 * handlers forward nothing. They pass raw touches on and derive taps and pans from the distance
 * travelled since touchStart_. Lifting or cancelling clears nodeHit_, so the next hit test chooses
 * afresh. Separately, SetFramePixels converts a frame into frame_ and DrawRect stretches it over
 * the bounds.
 */
#include "publisher_sdk/offers/bubble/BubbleView.h"

#include "publisher_sdk/offers/bubble/OpenGLView.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include "platform/services/NotificationCenter.h"

#include <cairo.h>

#include <cmath>

BubbleView::BubbleView(const Rect& frame, OpenGLView* glView, bool backgroundEnabled) : View(frame), glView_(glView)
{
    // Bubbles float over the running game; they never pause it.
    SetLeavesGameRunning(true);
    if (glView_)
        glView_->SetBackgroundLayerEnabled(backgroundEnabled);
}

void BubbleView::SetFramePixels(int width, int height, const uint8_t* rgba)
{
    // An unusable frame empties the buffer, so DrawRect paints nothing rather than stale bubbles.
    if (width <= 0 || height <= 0 || !rgba) {
        frameWidth_ = frameHeight_ = 0;
        frame_.clear();
        SetNeedsDisplay();
        return;
    }
    frameWidth_ = width;
    frameHeight_ = height;
    frame_.resize(size_t(width) * size_t(height));
    for (size_t at = 0; at < frame_.size(); ++at) {
        const uint8_t* p = rgba + at * 4;
        // Packs into 0xAARRGGBB: the hex bytes 10 20 30 40 become 0x40102030. Colours are not
        // multiplied by alpha here, because they arrive premultiplied, as cairo expects.
        frame_[at] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
    }
    SetNeedsDisplay();
}

void BubbleView::DrawRect(cairo_t* cr)
{
    if (frame_.empty())
        return;
    // The surface borrows frame_'s memory instead of copying it, so it must not outlive this call.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(frame_.data()), CAIRO_FORMAT_ARGB32,
                                            frameWidth_, frameHeight_, frameWidth_ * 4);
    const Rect bounds = Bounds();
    cairo_save(cr);
    cairo_translate(cr, bounds.x, bounds.y);
    // A frame 640 pixels wide in a view 320 points wide is scaled by 0.5.
    cairo_scale(cr, bounds.width / float(frameWidth_), bounds.height / float(frameHeight_));
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

bool BubbleView::PointInside(const Point& point) const
{
    if (!Bounds().Contains(point))
        return false;
    const Point2f at{point.x, point.y};
    const SceneNodeRef node =
        Scenegraph::HasSharedInstance() ? Scenegraph::SharedInstance().PointCollision(at) : nullptr;
    if (node) {
        // A bubble that holds the finger keeps it while the point is still on it.
        if (!nodeHit_ || nodeHit_ == node || !nodeHit_->HitTestPoint(at))
            nodeHit_ = node;
        return true;
    }
    if (glView_ && glView_->BackgroundLayerEnabled() && glView_->BackgroundLayerActive()) {
        // Posted by the hit test itself, so each call that gets here posts again.
        NotificationCenter::Default().Post(kDismissOffers, nullptr);
        return true;
    }
    return false;
}

BubbleTouch BubbleView::ToBubbleTouch(const Touch& touch) const
{
    const Point at = ConvertFromLayer(touch.location);
    return BubbleTouch{touch.id, {at.x, at.y}, {lastLocation_.x, lastLocation_.y}, 1};
}

void BubbleView::Recognise(const BubbleGesture& gesture)
{
    if (nodeHit_ && nodeHit_->GestureShouldBegin(gesture))
        nodeHit_->GestureRecognised(gesture);
}

void BubbleView::TouchBegan(const Touch& touch)
{
    touchStart_ = lastLocation_ = ConvertFromLayer(touch.location);
    panning_ = false;
    if (nodeHit_)
        nodeHit_->TouchesBegan({ToBubbleTouch(touch)}, glView_);
}

void BubbleView::TouchMoved(const Touch& touch)
{
    // Built before lastLocation_ moves on, because ToBubbleTouch reads that as the previous
    // location.
    const BubbleTouch moved = ToBubbleTouch(touch);
    lastLocation_ = ConvertFromLayer(touch.location);
    if (!nodeHit_)
        return;
    nodeHit_->TouchesMoved({moved}, glView_);
    // From (100, 100) to (106, 108) is exactly 10 points and still no pan; (109, 112) begins one
    // with translation (9, 12), and going on to (112, 112) sends (3, 0). Once begun, it stays a
    // pan even if the finger returns.
    if (!panning_ && std::hypot(lastLocation_.x - touchStart_.x, lastLocation_.y - touchStart_.y) <= kTapMovement)
        return;
    // The movement since the last pan message: the bubbles add it to their place.
    const Point from = panning_ ? panLocation_ : touchStart_;
    BubbleGesture pan{BubbleGesture::Kind::PAN,
                      panning_ ? 2 : 1,
                      moved.location,
                      {lastLocation_.x - from.x, lastLocation_.y - from.y},
                      {}};
    panning_ = true;
    panLocation_ = lastLocation_;
    Recognise(pan);
}

void BubbleView::TouchEnded(const Touch& touch)
{
    const BubbleTouch ended = ToBubbleTouch(touch);
    // This reference keeps the node alive through its own TouchesEnded, even if nodeHit_ changes
    // meanwhile.
    const SceneNodeRef node = nodeHit_;
    if (node) {
        node->TouchesEnded({ended}, glView_);
        const Point2f translation{ended.location.x - touchStart_.x, ended.location.y - touchStart_.y};
        if (panning_)
            Recognise(BubbleGesture{BubbleGesture::Kind::PAN,
                                    3,
                                    ended.location,
                                    {ended.location.x - panLocation_.x, ended.location.y - panLocation_.y},
                                    {}});
        else if (std::hypot(translation.x, translation.y) <= kTapMovement)
            Recognise(BubbleGesture{BubbleGesture::Kind::TAP, 3, ended.location, {}, {}});
    }
    panning_ = false;
    nodeHit_.reset();
}

void BubbleView::TouchCancelled(const Touch& touch)
{
    // A cancelled touch never becomes a tap, and a pan under way ends without further movement.
    // nodeHit_ is dropped last because Recognise needs it.
    if (nodeHit_) {
        nodeHit_->TouchesCancelled({ToBubbleTouch(touch)}, glView_);
        if (panning_)
            Recognise(BubbleGesture{BubbleGesture::Kind::PAN, 4, ToBubbleTouch(touch).location, {}, {}});
    }
    panning_ = false;
    nodeHit_.reset();
}
