#include "publisher_sdk/offers/bubble/BubbleView.h"

#include "publisher_sdk/offers/bubble/OpenGLView.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include "platform/services/NotificationCenter.h"

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <utility>

namespace {

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A recogniser's state while it waits for its gesture (the delegate's questions).
constexpr int kPossible = 0;
// Three ticks of the nominal step (0.0333333333 s) count as the 0.1 s.
constexpr double kClockSlack = 1e-6;

}  // namespace

BubbleView::BubbleView(const Rect& frame, OpenGLView* glView, bool backgroundEnabled)
    : View(frame), glView_(glView), clock_(SteadySeconds), laidOutSize_(frame.GetSize())
{
    // Bubbles float over the running game; they never pause it.
    SetLeavesGameRunning(true);
    if (glView_)
        glView_->SetBackgroundLayerEnabled(backgroundEnabled);
}

void BubbleView::SetFramePixels(int width, int height, const uint8_t* rgba)
{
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
        frame_[at] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
    }
    SetNeedsDisplay();
}

void BubbleView::DrawRect(cairo_t* cr)
{
    if (frame_.empty())
        return;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(frame_.data()), CAIRO_FORMAT_ARGB32,
                                            frameWidth_, frameHeight_, frameWidth_ * 4);
    const Rect bounds = Bounds();
    cairo_save(cr);
    cairo_translate(cr, bounds.x, bounds.y);
    cairo_scale(cr, bounds.width / float(frameWidth_), bounds.height / float(frameHeight_));
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

void BubbleView::LayoutSubviews()
{
    const Rect bounds = Bounds();
    if (bounds.width == laidOutSize_.width && bounds.height == laidOutSize_.height)
        return;
    laidOutSize_ = bounds.GetSize();
    if (resizeHandler_ && bounds.width >= 1.0f && bounds.height >= 1.0f)
        resizeHandler_(bounds.width, bounds.height);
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

BubbleView::Phase& BubbleView::PhaseOf(BubbleGesture::Kind kind)
{
    switch (kind) {
    case BubbleGesture::Kind::PAN: return pan_;
    case BubbleGesture::Kind::LONG_PRESS: return press_;
    default: return tap_;
    }
}

bool BubbleView::Simultaneous(const BubbleGesture& first, const BubbleGesture& second) const
{
    // Either one allowing it is enough.
    return nodeHit_ && (nodeHit_->GestureShouldRecognizeSimultaneously(first, second) ||
                        nodeHit_->GestureShouldRecognizeSimultaneously(second, first));
}

bool BubbleView::Begin(const BubbleGesture& gesture)
{
    Phase& phase = PhaseOf(gesture.kind);
    const SceneNodeRef node = nodeHit_;
    if (phase != Phase::POSSIBLE || !node)
        return false;
    constexpr BubbleGesture::Kind kinds[] = {BubbleGesture::Kind::TAP, BubbleGesture::Kind::PAN,
                                             BubbleGesture::Kind::LONG_PRESS};
    for (const BubbleGesture::Kind other : kinds) {
        if (other != gesture.kind && PhaseOf(other) == Phase::ACTIVE &&
            !Simultaneous(gesture, BubbleGesture{other, 2, gesture.location, {}, {}})) {
            phase = Phase::FAILED;  // the gesture under way keeps the touch
            return false;
        }
    }
    if (!node->GestureShouldBegin(gesture)) {
        phase = Phase::FAILED;
        return false;
    }
    phase = Phase::ACTIVE;
    for (const BubbleGesture::Kind other : kinds) {
        if (other != gesture.kind && PhaseOf(other) == Phase::POSSIBLE &&
            !Simultaneous(gesture, BubbleGesture{other, kPossible, gesture.location, {}, {}}))
            PhaseOf(other) = Phase::FAILED;
    }
    node->GestureRecognised(gesture);
    return true;
}

void BubbleView::CheckLongPress()
{
    if (press_ != Phase::POSSIBLE || !nodeHit_)
        return;
    if (clock_() - touchStartTime_ < kLongPressDuration - kClockSlack)
        return;
    Begin(BubbleGesture{BubbleGesture::Kind::LONG_PRESS, 1, {lastLocation_.x, lastLocation_.y}, {}, {}});
}

void BubbleView::UpdateGestures()
{
    CheckLongPress();
}

void BubbleView::EndGestures()
{
    tap_ = pan_ = press_ = Phase::IDLE;
    nodeHit_.reset();
}

void BubbleView::TouchBegan(const Touch& touch)
{
    touchStart_ = lastLocation_ = ConvertFromLayer(touch.location);
    touchStartTime_ = clock_();
    const SceneNodeRef node = nodeHit_;
    const BubbleTouch began = ToBubbleTouch(touch);
    for (Phase* phase : {&tap_, &pan_, &press_})
        *phase = Phase::FAILED;
    if (!node)
        return;
    // Each recogniser sees the touch only when the bubble lets it.
    constexpr std::pair<BubbleGesture::Kind, Phase BubbleView::*> recognisers[] = {
        {BubbleGesture::Kind::TAP, &BubbleView::tap_},
        {BubbleGesture::Kind::PAN, &BubbleView::pan_},
        {BubbleGesture::Kind::LONG_PRESS, &BubbleView::press_},
    };
    for (const auto& recogniser : recognisers) {
        const BubbleGesture waiting{recogniser.first, kPossible, began.location, {}, {}};
        this->*recogniser.second = node->GestureShouldReceiveTouch(waiting, began) ? Phase::POSSIBLE : Phase::FAILED;
    }
    node->TouchesBegan({began}, glView_);
}

void BubbleView::TouchMoved(const Touch& touch)
{
    CheckLongPress();
    const BubbleTouch moved = ToBubbleTouch(touch);
    lastLocation_ = ConvertFromLayer(touch.location);
    const SceneNodeRef node = nodeHit_;
    if (!node)
        return;
    node->TouchesMoved({moved}, glView_);
    const float distance = std::hypot(lastLocation_.x - touchStart_.x, lastLocation_.y - touchStart_.y);
    if (tap_ == Phase::POSSIBLE && distance > kTapMovement)
        tap_ = Phase::FAILED;
    if (press_ == Phase::POSSIBLE && distance > kLongPressMovement)
        press_ = Phase::FAILED;
    else if (press_ == Phase::ACTIVE)
        node->GestureRecognised(BubbleGesture{BubbleGesture::Kind::LONG_PRESS, 2, moved.location, {}, {}});
    // The movement since the last pan message: the bubbles add it to their place.
    if (pan_ == Phase::ACTIVE) {
        node->GestureRecognised(BubbleGesture{BubbleGesture::Kind::PAN,
                                              2,
                                              moved.location,
                                              {lastLocation_.x - panLocation_.x, lastLocation_.y - panLocation_.y},
                                              {}});
        panLocation_ = lastLocation_;
    } else if (pan_ == Phase::POSSIBLE && distance > kTapMovement) {
        const BubbleGesture began{BubbleGesture::Kind::PAN,
                                  1,
                                  moved.location,
                                  {lastLocation_.x - touchStart_.x, lastLocation_.y - touchStart_.y},
                                  {}};
        if (Begin(began))
            panLocation_ = lastLocation_;
    }
}

void BubbleView::TouchEnded(const Touch& touch)
{
    CheckLongPress();
    const BubbleTouch ended = ToBubbleTouch(touch);
    const SceneNodeRef node = nodeHit_;
    if (node) {
        node->TouchesEnded({ended}, glView_);
        if (pan_ == Phase::ACTIVE)
            node->GestureRecognised(
                BubbleGesture{BubbleGesture::Kind::PAN,
                              3,
                              ended.location,
                              {ended.location.x - panLocation_.x, ended.location.y - panLocation_.y},
                              {}});
        if (press_ == Phase::ACTIVE)
            node->GestureRecognised(BubbleGesture{BubbleGesture::Kind::LONG_PRESS, 3, ended.location, {}, {}});
        const Point2f translation{ended.location.x - touchStart_.x, ended.location.y - touchStart_.y};
        if (tap_ == Phase::POSSIBLE && std::hypot(translation.x, translation.y) <= kTapMovement)
            Begin(BubbleGesture{BubbleGesture::Kind::TAP, 3, ended.location, {}, {}});
    }
    EndGestures();
}

void BubbleView::TouchCancelled(const Touch& touch)
{
    const BubbleTouch cancelled = ToBubbleTouch(touch);
    const SceneNodeRef node = nodeHit_;
    if (node) {
        node->TouchesCancelled({cancelled}, glView_);
        if (pan_ == Phase::ACTIVE)
            node->GestureRecognised(BubbleGesture{BubbleGesture::Kind::PAN, 4, cancelled.location, {}, {}});
        if (press_ == Phase::ACTIVE)
            node->GestureRecognised(BubbleGesture{BubbleGesture::Kind::LONG_PRESS, 4, cancelled.location, {}, {}});
    }
    EndGestures();
}
