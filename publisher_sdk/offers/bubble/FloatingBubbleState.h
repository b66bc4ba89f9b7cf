#pragma once
// The state of a released bubble floating about the screen: it moves its
// owner, bounces it off the screen edges (only while it moves outwards) and
// off other bubbles, lets its course meander, keeps its scale wobbling like
// a soft bubble and its icon springing after a hit, and decides when it
// bursts (a tap, or with pop method 0 a long press held 0.75 s), fades away
// ("dismissoffers") or slides off (a swipe). For its first 0.75 s it
// neither bounces, nor meets other bubbles, nor lets their hits change it.
//
// Guards: a cruising speed of 0 leaves the meander at its plain turn (no
// division by zero), and two bubbles at the same centre push this one back
// along its own course instead of along a normal that does not exist.
//
// The update loop's thread; the notifications it observes are posted on it.

#include "publisher_sdk/offers/bubble/SceneNode.h"
#include "publisher_sdk/offers/bubble/StateMachine.h"

#include <optional>
#include <string>

// What the floating state needs of its bubble besides the node contract:
// the icon's offset from the centre, which the spring writes, and the
// cruising speed, which it reads every update.
class FloatingBubbleOwner : public SceneNode {
public:
    static const SceneNodeClass kClass;
    const SceneNodeClass& Class() const override { return kClass; }
    virtual Point2f& IconOffset() = 0;
    virtual float& TargetSpeed() = 0;
};

class FloatingBubbleState : public State {
public:
    static constexpr const char* kDismissOffers = "dismissoffers";
    static constexpr const char* kActivationBegin = "offerActivationTransactionBegin";
    static constexpr const char* kActivationEnd = "offerActivationTransactionEnd";
    static constexpr float kMaxSpeed = 1000.0f;

    // The owner outlives the state (it owns the state machine).
    explicit FloatingBubbleState(FloatingBubbleOwner& owner);
    ~FloatingBubbleState() override;

    // The screen in the current orientation, in points.
    void SetScreenSize(float width, float height)
    {
        screenWidth_ = width;
        screenHeight_ = height;
    }
    void SetRestScale(Point2f scale) { restScale_ = scale; }
    void SetInvertedYAxis(bool inverted) { invertedYAxis_ = inverted; }

    void ParseProperties(const BubbleDictionary& properties) override;
    void Enter() override;
    void Exit() override;
    std::optional<std::string> Update(double timestep, double nominalTimestepFactor) override;
    void TouchesBegan(const BubbleTouchSet& touches, OpenGLView* view) override;
    void TouchesEnded(const BubbleTouchSet& touches, OpenGLView* view) override;
    void TouchesCancelled(const BubbleTouchSet& touches, OpenGLView* view) override;
    void GestureRecognised(const BubbleGesture& gesture) override;
    bool GestureShouldBegin(const BubbleGesture& gesture) override;
    bool GestureShouldRecognizeSimultaneously(const BubbleGesture& gesture, const BubbleGesture& other) override;

    // The steps, open for tests.
    Point2f CalculateFinalDirectionAfterAngleChange(Point2f direction, float timestep);
    void OnEdgeCollision();
    Point2f OnNodeCollision(SceneNode& other);
    void OscillateBubble(float timestep, float nominalTimestepFactor);
    void UpdateIconSpringEffect(float timestep);

    bool Held() const { return held_; }
    bool CanPop() const { return canPop_; }
    const std::optional<std::string>& NextState() const { return nextState_; }
    float CollisionWobbleStrength() const { return oscillationCollisionScale_; }
    const SceneNode* LastSceneNodeCollidedWith() const { return lastSceneNodeCollidedWith_; }
    float GracePeriod() const { return ignoreAngleChangeAndCollisionsTime_; }

private:
    void CreateReleaseAudioEffect();

    FloatingBubbleOwner& owner_;
    float screenWidth_ = 320.0f;
    float screenHeight_ = 480.0f;
    int popMethod_ = 1;
    Point2f oscillationDataX_{2.25f, 10.25f};
    Point2f oscillationDataY_{4.75f, 8.75f};
    Point2f oscillationCollisionData_{50.0f, 5.0f};
    bool angleChangeEnabled_ = true;
    float angleChangeInitialData_[3] = {35.0f, 15.0f, 0.0f};
    float recalculateAngleChangeInitialDuration_ = 0.0f;
    float speedDampen_ = 0.9f;
    float scaleCompensation_ = 1.0f;
    float ignoreAngleChangeAndCollisionsTime_ = 0.75f;
    bool canPop_ = true;
    Point2f restScale_{1.0f, 1.0f};
    bool invertedYAxis_ = false;
    bool held_ = false;
    bool moved_ = false;
    std::optional<std::string> nextState_;
    float counter_ = 0.0f;
    float lerp_ = 0.05f;
    float oscillationCollisionScale_ = 0.0f;
    float oscillationCollisionScaleTime_ = 0.0f;
    float oscillationCollisionScaleDuration_ = 0.0f;
    float initialIconSpringDuration_ = 0.0f;
    float currentIconSpringDuration_ = 0.0f;
    Point2f collisionVector_;
    float expandDuration_ = 0.0f;
    float expandCurrentDuration_ = 0.0f;
    const SceneNode* lastSceneNodeCollidedWith_ = nullptr;
    float angleChangeTime_ = 0.0f;
    float recalculateAngleChangeDuration_ = 0.0f;
    float angleOffsetRadiansPerSecond_ = 0.0f;
    bool forceRecalculateAngleChange_ = false;
    bool doOnEdgeCollision_ = false;
    bool registered_ = false;
};
