#pragma once
// The life of a bubble as ten states of its state machine, besides
// "floating" (FloatingBubbleState.h): it waits out its delay ("introdelay"),
// glides to its corner ("transtocorner") and waits there breathing with a
// highlight flash every five seconds ("corner"), or flies in from its
// corner ("releasewithvelocity"; "release" after a drag), floats, and ends
// by bursting ("pop", which activates its offer), fading ("fadeoff") or
// sliding off to the right ("swipeoffright"), then "close". Every switch
// happens in an update; touches and gestures only record it. The states
// post the bubble GUI's notices on the default notification centre with
// the bubble as the object.
//
// A bubble flying in that never gets its centre inside the screen closes
// after kReleaseTimeout instead of flying on for ever.
//
// The update loop's thread.

#include "publisher_sdk/offers/bubble/EmitterNode.h"
#include "publisher_sdk/offers/bubble/FloatingBubbleState.h"
#include "publisher_sdk/offers/bubble/IconPulseBehaviour.h"

namespace BubbleNotices {
constexpr const char* kShowBadge = "showBadgeNotification";
constexpr const char* kShowNextOffer = "shownextoffer";
constexpr const char* kOfferReleased = "offerreleased";  // userInfo {"releaseType": "auto" | "cornerTap"}
constexpr const char* kActivateOffer = "activateoffer";
constexpr const char* kCloseOffer = "closeoffer";
}  // namespace BubbleNotices

// The base of the bubble's states: the owner, the screen, and the drag the
// gliding, corner and floating states share.
class BubbleStateBase : public State {
public:
    explicit BubbleStateBase(FloatingBubbleOwner& owner) : owner_(owner) {}
    void SetScreenSize(float width, float height)
    {
        screenWidth_ = width;
        screenHeight_ = height;
    }
    std::optional<std::string> Update(double, double) override { return std::nullopt; }

protected:
    // The bubble follows a pan (touch y down, scene y up).
    void Drag(const BubbleGesture& pan);
    // Letting go after a drag: flung along the last movement.
    void Fling(const BubbleTouchSet& touches);
    // A sound of the theme, when it has audio.
    static void PlaySound(const char* name);

    FloatingBubbleOwner& owner_;
    float screenWidth_ = 320.0f;
    float screenHeight_ = 480.0f;
    bool moved_ = false;
    Point2f lastTranslation_;
};

class IntroDelayState final : public BubbleStateBase {
public:
    using BubbleStateBase::BubbleStateBase;
    void ParseProperties(const BubbleDictionary& properties) override;
    void Enter() override { currentTime_ = 0.0; }
    std::optional<std::string> Update(double timestep, double factor) override;
    void SetNextState(std::string next) { nextState_ = std::move(next); }

private:
    double currentTime_ = 0.0;
    double delayTime_ = 0.0;
    std::string nextState_;
};

class TransitionToCornerState final : public BubbleStateBase {
public:
    using BubbleStateBase::BubbleStateBase;
    void SetTargetPosition(Point2f target) { targetPos_ = target; }
    void SetOfferId(std::string offerId) { offerId_ = std::move(offerId); }
    void Enter() override;
    std::optional<std::string> Update(double timestep, double factor) override;
    void TouchesEnded(const BubbleTouchSet& touches, OpenGLView* view) override;
    void GestureRecognised(const BubbleGesture& gesture) override;
    bool GestureShouldBegin(const BubbleGesture& gesture) override;

private:
    Point2f targetPos_;
    std::string offerId_;
    std::optional<std::string> nextState_;
    bool releaseBubble_ = false;
    bool releaseBubbleWithVelocity_ = false;
};

// Carries the icon pulse when the owner's icon can pulse.
class CornerState final : public BubbleStateBase {
public:
    explicit CornerState(FloatingBubbleOwner& owner);
    void ParseProperties(const BubbleDictionary& properties) override;
    void Enter() override;
    void Exit() override;
    std::optional<std::string> Update(double timestep, double factor) override;
    void TouchesEnded(const BubbleTouchSet& touches, OpenGLView* view) override;
    void GestureRecognised(const BubbleGesture& gesture) override;
    bool GestureShouldBegin(const BubbleGesture& gesture) override;
    // From the bubble's centre towards the middle of the screen, for its corner
    // (0 bottom left ... as the corner table numbers them).
    Point2f DetermineEmitterOffsetFromCorner(int corner) const;
    const std::shared_ptr<EmitterNode>& Emitter() const { return emitter_; }
    IconPulseBehaviour* Pulse() const { return pulse_.get(); }

private:
    std::unique_ptr<IconPulseBehaviour> pulse_;
    BubbleDictionary emitterData_;
    Point2f emitterOffset_;
    Point2f restScale_;
    float counter_ = 0.0f;
    float lerp_ = 0.1f;
    std::shared_ptr<EmitterNode> emitter_;
    std::optional<std::string> nextState_;
};

class ReleaseState final : public BubbleStateBase {
public:
    using BubbleStateBase::BubbleStateBase;
    void Enter() override;
    std::optional<std::string> Update(double timestep, double factor) override;
};

class ReleaseWithVelocityState final : public BubbleStateBase {
public:
    static constexpr double kReleaseTimeout = 5.0;

    ReleaseWithVelocityState(FloatingBubbleOwner& owner, std::string releaseType)
        : BubbleStateBase(owner), releaseType_(std::move(releaseType))
    {
    }
    void ParseProperties(const BubbleDictionary& properties) override;
    void Enter() override;
    std::optional<std::string> Update(double timestep, double factor) override;

private:
    std::string releaseType_;
    float releaseSpeed_ = 1000.0f;
    double timeOutside_ = 0.0;
};

class PopState final : public BubbleStateBase {
public:
    using BubbleStateBase::BubbleStateBase;
    void ParseProperties(const BubbleDictionary& properties) override;
    void Enter() override;
    void Exit() override;

private:
    BubbleDictionary emitterData_;
};

class SwipeOffRightState final : public BubbleStateBase {
public:
    using BubbleStateBase::BubbleStateBase;
    void Enter() override;
    std::optional<std::string> Update(double timestep, double factor) override;
};

class FadeOffState final : public BubbleStateBase {
public:
    using BubbleStateBase::BubbleStateBase;
    void Enter() override { timeToFade_ = 0.25f; }
    std::optional<std::string> Update(double timestep, double factor) override;

private:
    float timeToFade_ = 0.25f;
};

class CloseState final : public BubbleStateBase {
public:
    using BubbleStateBase::BubbleStateBase;
    void Enter() override;
};

// Registers the ten states of a bubble on the machine, configured from the
// bubble's dictionary, and starts it in "introdelay". A corner-tap bubble
// glides to cornerTarget; any other flies in ("auto").
void AddBubbleStates(StateMachine& machine, FloatingBubbleOwner& owner, const BubbleDictionary& properties,
                     bool cornerTapBubble, Point2f cornerTarget, const std::string& offerId, float screenWidth,
                     float screenHeight);
// The screen (points, current orientation) of every bubble state on the
// machine: the edges they bounce off and fly in across from now on.
void SetBubbleStatesScreenSize(StateMachine& machine, float screenWidth, float screenHeight);
