#pragma once
// The plain bubble: an offer's icon inside a drawn translucent ring, run by
// the ten bubble states (BubbleStates.h). The bubble GUI registers it as
// "BubbleNodeOpenGLImpl" when no other bubble class is registered under that
// name. It needs no theme pictures: the ring is drawn from pixels and the
// icon is the offer's first downloaded image.
//
// It starts one diameter beyond its corner (0 bottom right, 1 bottom left,
// 2 top left, 3 top right; none: by its display index) and flies in at the
// release angle; a corner-tap bubble glides to its corner instead. It reacts
// to the notices about itself: "offerreleased" (the offer records the
// release), "activateoffer" (it vanishes; kActivationDelay of updates later
// the offer is activated and the node leaves), "closeoffer" (the offer
// records the close, the node leaves). Offer records carry {"index",
// "iconIndex"}.
//
// Settings read: "offerData" (the offer's identifier, BubbleViewController.h),
// "index", "size" x "sizeScaleFactor" (the diameter), "speed", "corner",
// "releaseAngle", "iconScale", "tapToRelease", "cornerOffsetScaleFactor";
// the states read their own.
//
// The update loop's thread with the view's context current.

#include "publisher_sdk/offers/OfferRecords.h"
#include "publisher_sdk/offers/bubble/FloatingBubbleState.h"
#include "publisher_sdk/offers/bubble/Sprite.h"
#include "publisher_sdk/offers/bubble/StateMachine.h"

#include <memory>
#include <string>

class PlainBubbleNode final : public FloatingBubbleOwner, public std::enable_shared_from_this<PlainBubbleNode> {
public:
    static const SceneNodeClass kClass;  // "BubbleNodeOpenGLImpl"
    const SceneNodeClass& Class() const override { return kClass; }
    static constexpr double kActivationDelay = 0.5;
    static constexpr float kMinDiameter = 32.0f;
    static constexpr float kMaxDiameter = 1024.0f;

    // Where and how a bubble of those settings starts, every number bounded.
    struct Placement {
        uint32_t index = 0;
        uint32_t corner = 0;
        float diameter = 128.0f;
        float iconScale = 0.65f;
        float speed = 30.0f;
        Point2f position;
        Point2f direction;
        bool cornerTap = false;
        Point2f cornerTarget;
    };
    static Placement ReadPlacement(const BubbleDictionary& settings);

    // Registers the class by name (made from its settings, the offer found
    // through BubbleOfferDirectory).
    static void Register();
    // The screen in points (set when the bubbles' view is laid out).
    static void SetScreenSize(float width, float height);

    PlainBubbleNode(const BubbleDictionary& settings, OfferDataRef offer);
    ~PlainBubbleNode() override;
    PlainBubbleNode(const PlainBubbleNode&) = delete;
    PlainBubbleNode& operator=(const PlainBubbleNode&) = delete;

    void Update(double timestep, double nominalTimestepFactor) override;
    void Draw(const float* projection, bool projectionChanged) override;
    void Shutdown() override;

    // A point in touch coordinates (y down) within the radius.
    bool HitTestPoint(Point2f point) const override;
    // A circle at a scene point touching the bubble.
    bool HitTestPoint(Point2f point, float radius) const override;
    void TouchesBegan(const BubbleTouchSet& touches, OpenGLView* view) override;
    void TouchesEnded(const BubbleTouchSet& touches, OpenGLView* view) override;
    void TouchesCancelled(const BubbleTouchSet& touches, OpenGLView* view) override;
    void TouchesMoved(const BubbleTouchSet& touches, OpenGLView* view) override;
    void GestureRecognised(const BubbleGesture& gesture) override;
    bool GestureShouldBegin(const BubbleGesture& gesture) override;

    void SetPosition(Point2f position) override { position_ = position; }
    Point2f Position() const override { return position_; }
    void SetDirection(Point2f direction) override;
    Point2f Direction() const override { return direction_; }
    void SetSpeed(float speed) override { speed_ = speed; }
    float Speed() const override { return speed_; }
    Point2f Velocity() const override { return Point2f{direction_.x * speed_, direction_.y * speed_}; }
    void SetScale(Point2f scale) override { scale_ = scale; }
    Point2f Scale() const override { return scale_; }
    void SetRotation(Point2f rotation) override { rotation_ = rotation; }
    Point2f Rotation() const override { return rotation_; }
    float Radius() const override { return diameter_ * 0.5f; }
    void SetCollisionEnabled(bool enabled) override { collisionEnabled_ = enabled; }
    bool CollisionEnabled() const override { return collisionEnabled_; }
    void SetAllowCollisionChanges(bool allow) override { allowCollisionChanges_ = allow; }
    bool AllowCollisionChanges() const override { return allowCollisionChanges_; }
    void SetAlphaMultiplier(float alpha) override { alpha_ = alpha; }
    float AlphaMultiplier() const override { return alpha_; }
    Point2f& IconOffset() override { return iconOffset_; }
    float& TargetSpeed() override { return targetSpeed_; }

    StateMachine& Machine() { return machine_; }
    const OfferDataRef& Offer() const { return offer_; }
    uint32_t Index() const { return index_; }

private:
    void Observe();
    void RemoveFromScene();
    BubbleDictionary RecordData() const { return {{"index", index_}, {"iconIndex", 0}}; }

    OfferDataRef offer_;
    uint32_t index_ = 0;
    float diameter_ = 128.0f;
    float iconScale_ = 0.65f;
    Point2f position_, direction_{1.0f, 0.0f}, scale_, rotation_, iconOffset_;
    float speed_ = 0.0f;
    float targetSpeed_ = 30.0f;
    float alpha_ = 1.0f;
    bool collisionEnabled_ = true;
    bool allowCollisionChanges_ = false;
    bool hidden_ = false;
    bool removalQueued_ = false;
    double activationTimer_ = -1.0;  // below 0: no activation waiting
    std::unique_ptr<Sprite> ring_;
    std::unique_ptr<Sprite> icon_;
    StateMachine machine_;
};
