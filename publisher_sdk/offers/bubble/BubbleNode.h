#pragma once
// One offer on screen: a translucent bubble picture with an optional
// reflection on top, and inside it the offer's icon (one image, or several
// that take turns as a sprite array). The node enters from its corner, runs
// its life through the ten bubble states (BubbleStates.h), applies its
// behaviours every update (a slow turn of the bubble and the icon
// transition the offer's transitionType chooses, BubbleBehaviours.h),
// answers hit tests, hands touches and gestures to its current state, and
// reacts to the bubble GUI's notices about it:
//   "activateoffer" (this node): the bubble vanishes at once; kActivationDelay
//     of updates later the offer is activated and the node leaves the scene;
//   "closeoffer" (this node): the offer records the close, the node leaves;
//   "removenode" (this node): the node leaves;
//   "offerreleased" (this node): the offer records the release;
//   "offerimagesupdated" (its offer's identifier, with an image): the icon is
//     rebuilt from the offer's images at the next update.
// Every offer record carries {"index", "iconIndex"}.
//
// Settings (each used only with the stated type): "index", "speed" (30),
// "image" / "reflection" (theme file names; the reflection only with
// "reflectionsEnabled"), "size" (128) x "sizeScaleFactor" (1) as the diameter,
// never below kMinimumDiameter, "corner" (0 bottom right, 1 bottom left,
// 2 top left, 3 top right), "releaseAngle" (degrees, 45), "iconScale" (0.65,
// at least 0.5), "tapToRelease" (glide to the corner and wait for a tap),
// "cornerOffsetScaleFactor" (1), "rotationRateZ" (degrees per second, 0); the
// states read further keys of the same settings.
//
// Theme files may hold anything: every number is bounded before use
// (ReadPlacement). Without an "image" the bubble is a drawn translucent ring
// (the theme has no bubble picture). An offer without any image has no icon
// (the bubble draws alone) until an image arrives. A corner outside 0..3
// leaves the bubble at (0, 0) without motion and, for a corner-tap bubble,
// aims it at the bottom right.
//
// The update loop's thread, with the view's context current for everything
// that makes or draws sprites (construction, Update, Draw, Shutdown).

#include "publisher_sdk/offers/OfferRecords.h"
#include "publisher_sdk/offers/bubble/FloatingBubbleState.h"
#include "publisher_sdk/offers/bubble/IconPulseBehaviour.h"
#include "publisher_sdk/offers/bubble/Sprite.h"
#include "publisher_sdk/offers/bubble/StateMachine.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BubbleNode final : public FloatingBubbleOwner,
                         public PulsingIcon,
                         public std::enable_shared_from_this<BubbleNode> {
public:
    static const SceneNodeClass kClass;  // "BubbleNodeOpenGLImpl", a FloatingBubbleOwner
    const SceneNodeClass& Class() const override { return kClass; }

    static constexpr float kMinimumDiameter = 75.0f;
    static constexpr float kMaximumDiameter = 1024.0f;
    static constexpr uint32_t kNoCorner = 4;
    static constexpr double kActivationDelay = 0.5;
    static constexpr const char* kRemoveNode = "removenode";

    // --- the screen (the view controller sets it on layout) -------------------------------
    // Width and height in the current orientation, in points. Bubbles in the
    // scene take a new size at their next update (their edges move with it).
    static void SetScreenSize(float width, float height);
    static Point2f ScreenSize();
    // The corner table: where a bubble of that diameter starts (one diameter
    // beyond the corner), where it heads at the entry angle (radians), and the
    // corner place a corner-tap bubble glides to for an inset.
    static Point2f InitialPositionFromCorner(uint32_t corner, float diameter);
    static Point2f InitialDirectionFromCorner(uint32_t corner, float angle);
    static Point2f CornerTargetPosition(uint32_t corner, float inset);

    // Where and how a bubble of those settings starts, every number bounded
    // (the diameter within kMinimumDiameter..kMaximumDiameter, the corner
    // 0..3 or kNoCorner, the rest finite).
    struct Placement {
        uint32_t index = 0;
        uint32_t corner = 0;
        float diameter = 128.0f;
        float speed = 30.0f;
        float iconScaleFactor = 0.65f;
        float rotationRate = 0.0f;  // radians per second
        bool cornerTap = false;
        Point2f position;
        Point2f direction;
        Point2f cornerTarget;
    };
    static Placement ReadPlacement(const BubbleDictionary& settings);

    // --- made by name ------------------------------------------------------------------------
    // The offer a bubble made by name shows, from the "offerData" identifier of
    // its settings (null when unknown). Runs on the loop's thread.
    using OfferLookup = std::function<OfferDataRef(const std::string& identifier)>;
    // Registers the class for the scene's creation queue, so the GUI may ask
    // for a bubble from any thread and have it made, sprites and all, in the
    // loop's next update. Replaces an earlier lookup. Call it before the loop
    // runs (the registry is filled then). drawnBubble: the theme has no
    // bubble picture, so the bubbles made draw the plain ring.
    static void Register(OfferLookup lookup, bool drawnBubble = false);

    // --- life -------------------------------------------------------------------------------
    // Builds the sprites, states and behaviours and starts observing the
    // notices. Own it through a shared pointer (it queues its own removal).
    BubbleNode(const BubbleDictionary& settings, OfferDataRef offer);
    // Stops observing; drops whatever sprites are left.
    ~BubbleNode() override;
    BubbleNode(const BubbleNode&) = delete;
    BubbleNode& operator=(const BubbleNode&) = delete;

    // Icon rebuild, behaviours in order, one state update, matrices.
    void Update(double timestep, double nominalTimestepFactor) override;
    // The icon, then the bubble with a screen-like add so the icon shines
    // through, then the reflection.
    void Draw(const float* projection, bool projectionChanged) override;
    // The current state exits, then the sprites go.
    void Shutdown() override;
    void ShutdownSprites();
    // Queues the node's removal from the shared scene (once).
    void RemoveFromScene();

    // --- touches, handed to the current state ------------------------------------------------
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
    bool GestureShouldReceiveTouch(const BubbleGesture& gesture, const BubbleTouch& touch) override;
    bool GestureShouldRecognizeSimultaneously(const BubbleGesture& gesture, const BubbleGesture& other) override;

    // --- place and motion -------------------------------------------------------------------
    void SetPosition(Point2f position) override { position_ = position; }
    Point2f Position() const override { return position_; }
    // Stored as a unit vector; a vector without length is ignored.
    void SetDirection(Point2f direction) override;
    Point2f Direction() const override { return direction_; }
    void SetSpeed(float speed) override { speed_ = speed; }
    float Speed() const override { return speed_; }
    Point2f Velocity() const override { return Point2f{direction_.x * speed_, direction_.y * speed_}; }
    // Half size of the bubble picture.
    void SetScale(Point2f scale) override { scale_ = scale; }
    Point2f Scale() const override { return scale_; }
    // x: the bubble's turn in the screen plane (radians).
    void SetRotation(Point2f rotation) override { rotation_ = rotation; }
    Point2f Rotation() const override { return rotation_; }
    float Radius() const override { return diameter_ * 0.5f; }
    float Diameter() const { return diameter_; }
    void SetCollisionEnabled(bool enabled) override { collisionEnabled_ = enabled; }
    bool CollisionEnabled() const override { return collisionEnabled_; }
    void SetAllowCollisionChanges(bool allow) override { allowCollisionChanges_ = allow; }
    bool AllowCollisionChanges() const override { return allowCollisionChanges_; }
    // Handed to the icon, bubble and reflection.
    void SetAlphaMultiplier(float alpha) override;
    float AlphaMultiplier() const override { return alphaMultiplier_; }
    Point2f& IconOffset() override { return iconOffset_; }
    float& TargetSpeed() override { return targetSpeed_; }

    // --- the icon (the behaviours and the pulse act on these) ---------------------------------
    bool HasSingleImageIcon() const override;
    // The icon's sprite array when it shows several images, else null.
    SpriteArray* IconSpriteArray() const;
    SpriteRenderer* IconSprite() const { return iconSprite_.get(); }
    bool IsIconScaleLocked() const override { return iconScaleLock_; }
    void SetIconScaleLock(bool locked) override { iconScaleLock_ = locked; }
    // Half size of the icon; radius x icon scale factor at rest.
    Point2f IconScale() const { return iconScale_; }
    void SetIconScale(Point2f scale) override { iconScale_ = scale; }
    Point2f RestingIconScale() const override;
    // y: the icon's turn about the vertical axis (radians).
    Point2f IconRotation() const { return iconRotation_; }
    void SetIconRotation(Point2f rotation) { iconRotation_ = rotation; }
    bool IsInTransition() const { return inTransition_; }
    void SetInTransition(bool inTransition) { inTransition_ = inTransition; }
    // The image shown, as the offer records report it, and the one a running
    // transition moves to.
    uint32_t IconIndex() const { return iconIndex_; }
    void SetIconIndex(uint32_t index) { iconIndex_ = index; }
    uint32_t NextIconIndex() const { return nextIconIndex_; }
    void SetNextIconIndex(uint32_t index) { nextIconIndex_ = index; }
    size_t ImageCount() const { return imageData_.size(); }
    bool RecreateIconSprite() const { return recreateIconSprite_; }

    // --- parts --------------------------------------------------------------------------------
    StateMachine& Machine() { return stateMachine_; }
    const StateMachine& Machine() const { return stateMachine_; }
    const std::vector<std::unique_ptr<Behaviour<BubbleNode>>>& Behaviours() const { return behaviours_; }
    const OfferDataRef& Offer() const { return offer_; }
    uint32_t Index() const { return index_; }
    Sprite* BubbleSprite() const { return bubbleSprite_.get(); }
    Sprite* ReflectionSprite() const { return bubbleSpriteReflection_.get(); }
    // Whether the activation is waiting out its delay.
    bool ActivationPending() const { return activationTimer_ >= 0.0; }

private:
    void CreateIconSprite();
    void DoRecreateIconSprite();
    // Appends the offer's images not yet held.
    bool TakeOfferImages(const std::vector<OfferImageRef>& images);
    void UpdateMatrices();
    void Observe();
    bool IsThis(const void* object) const;
    BubbleDictionary RecordData() const;
    void DeferredActivation();

    OfferDataRef offer_;
    std::string offerId_;
    uint32_t index_ = 0;
    Point2f position_, direction_, scale_, rotation_;
    float speed_ = 0.0f;
    float targetSpeed_ = 30.0f;
    float diameter_ = 128.0f;
    float alphaMultiplier_ = 1.0f;
    bool collisionEnabled_ = true;
    bool allowCollisionChanges_ = false;

    Point2f iconOffset_;
    float iconScaleFactor_ = 0.65f;
    Point2f iconScale_;
    Point2f iconRotation_;
    bool iconScaleLock_ = false;
    bool inTransition_ = false;
    bool recreateIconSprite_ = false;
    uint32_t iconIndex_ = 0;
    uint32_t nextIconIndex_ = 0;
    std::vector<TextureImageRef> imageData_;
    std::vector<OfferImageRef> imageSources_;  // the offer's images behind imageData_
    // The offer's images as the last "offerimagesupdated" found them; the
    // notice may come on another thread than the loop's.
    std::mutex arrivedLock_;
    std::vector<OfferImageRef> arrivedImages_;
    bool imagesArrived_ = false;

    std::unique_ptr<Sprite> bubbleSprite_;
    std::unique_ptr<Sprite> bubbleSpriteReflection_;
    std::unique_ptr<SpriteRenderer> iconSprite_;
    bool iconIsArray_ = false;

    StateMachine stateMachine_;
    // The screen the states were last given.
    Point2f statesScreen_;
    std::vector<std::unique_ptr<Behaviour<BubbleNode>>> behaviours_;
    double activationTimer_ = -1.0;  // below 0: no activation waiting
    bool removalQueued_ = false;
};
