/*
 * Controls a bubble while it drifts over the screen: it moves, bounces, pulsates, follows a finger
 * and decides when to leave. Enter resets the working values and subscribes to notifications,
 * Update advances everything by one step, and Exit unsubscribes. Touches, gestures, collisions and
 * notifications mostly just set flags, timers or nextState_, which Update then acts on. Update
 * returns nextState_, the name of the state to change to, or nothing to stay. The pulse set off by
 * a collision also influences how sharply the bubble's course drifts.
 */
#include "publisher_sdk/offers/bubble/FloatingBubbleState.h"

#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/bubble/EmitterNode.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include "platform/services/NotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Seconds after Enter during which edges, other nodes and the course drift are ignored.
constexpr float kGracePeriod = 0.75f;

float Length(Point2f v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The unit vector, or the fallback for a vector without length.
Point2f Normalised(Point2f v, Point2f fallback)
{
    const float length = Length(v);
    // The negated comparison sends NaN to the fallback too, and the threshold avoids dividing by a
    // length close to zero.
    if (!(length > 1e-6f) || !std::isfinite(length))
        return fallback;
    return Point2f{v.x / length, v.y / length};
}

// The field serves as its own fallback, so a missing key keeps the current value.
void ReadFloat(const BubbleDictionary& properties, const char* key, float& field)
{
    field = float(DictionaryNumber(properties, key, field));
}

}  // namespace

const SceneNodeClass FloatingBubbleOwner::kClass("FloatingBubbleOwner", &SceneNode::kClass);

FloatingBubbleState::FloatingBubbleState(FloatingBubbleOwner& owner) : owner_(owner)
{
}

FloatingBubbleState::~FloatingBubbleState()
{
    // Covers a state destroyed without Exit: the observers capture this pointer and must not
    // outlive it.
    if (registered_)
        NotificationCenter::Default().RemoveObserver(this);
}

void FloatingBubbleState::ParseProperties(const BubbleDictionary& properties)
{
    if (!properties.is_object())
        return;
    // The number is truncated, so 1.9 gives 1. A tap reacts only to the methods 0 and 1.
    if (const auto method = properties.find("floatingPopMethod"); method != properties.end() && method->is_number())
        popMethod_ = int(method->get<double>());
    // In each of these pairs x holds the frequency and y the amplitude, the way OscillateBubble
    // reads them.
    ReadFloat(properties, "floatingWobbleXFrequency", oscillationDataX_.x);
    ReadFloat(properties, "floatingWobbleXAmplitude", oscillationDataX_.y);
    ReadFloat(properties, "floatingWobbleYFrequency", oscillationDataY_.x);
    ReadFloat(properties, "floatingWobbleYAmplitude", oscillationDataY_.y);
    ReadFloat(properties, "collisionToNodeFrequency", oscillationCollisionData_.x);
    ReadFloat(properties, "collisionToNodeAmplitude", oscillationCollisionData_.y);
    // Accepts a boolean or a number, where anything but 0 means true. Other types leave the
    // setting unchanged.
    if (const auto enabled = properties.find("floatingAngleChangeEnabled");
        enabled != properties.end() && (enabled->is_boolean() || enabled->is_number()))
        angleChangeEnabled_ = enabled->is_boolean() ? enabled->get<bool>() : enabled->get<double>() != 0.0;
    // Only the calm-flight angle is read here; entries 1 and 2 apply while a collision pulse is
    // running.
    ReadFloat(properties, "floatingAngleChange", angleChangeInitialData_[0]);
    ReadFloat(properties, "floatingAngleChangeTime", recalculateAngleChangeInitialDuration_);
    ReadFloat(properties, "floatingSpeedDampen", speedDampen_);
}

void FloatingBubbleState::Enter()
{
    // Clears what an earlier stay may have left. Update returns nextState_ without resetting it,
    // so a stale name would end the new stay at its first step.
    held_ = moved_ = false;
    nextState_.reset();
    counter_ = 0.0f;
    lerp_ = 0.05f;
    oscillationCollisionScale_ = oscillationCollisionScaleTime_ = oscillationCollisionScaleDuration_ = 0.0f;
    initialIconSpringDuration_ = currentIconSpringDuration_ = 0.0f;
    expandDuration_ = expandCurrentDuration_ = 0.0f;
    collisionVector_ = Point2f{};
    lastSceneNodeCollidedWith_ = nullptr;
    angleChangeTime_ = recalculateAngleChangeDuration_ = 0.0f;
    forceRecalculateAngleChange_ = doOnEdgeCollision_ = false;
    ignoreAngleChangeAndCollisionsTime_ = kGracePeriod;
    canPop_ = true;
    CreateReleaseAudioEffect();
    NotificationCenter& centre = NotificationCenter::Default();
    // The handlers only record their result; the state changes when the next Update returns it.
    centre.AddObserver(this, kDismissOffers, nullptr, [this](const Notification&) { nextState_ = "fadeoff"; });
    // Another bubble's activation blocks popping here. The owner's own notice, posted by the tap
    // handler, is told apart by its object and ignored.
    centre.AddObserver(this, kActivationBegin, nullptr, [this](const Notification& notice) {
        if (notice.object != &owner_)
            canPop_ = false;
    });
    centre.AddObserver(this, kActivationEnd, nullptr, [this](const Notification&) { canPop_ = true; });
    registered_ = true;
}

void FloatingBubbleState::Exit()
{
    owner_.IconOffset() = Point2f{};
    // OnNodeCollision in another bubble asks for this permission before it alters the owner's
    // direction or speed; Update grants it once the grace period is over.
    owner_.SetAllowCollisionChanges(false);
    NotificationCenter::Default().RemoveObserver(this);
    registered_ = false;
}

void FloatingBubbleState::CreateReleaseAudioEffect()
{
    if (!OfferThemeManager::SharedInstance().ActiveThemeHasCapability("audio"))
        return;
    if (std::shared_ptr<AudioNode> sound = AudioNode::Create({{"name", "bubble_release"}, {"extension", "wav"}}))
        Scenegraph::SharedInstance().AddNode(sound);
}

std::optional<std::string> FloatingBubbleState::Update(double timestep, double nominalTimestepFactor)
{
    const float dt = float(timestep);
    const float f = float(nominalTimestepFactor);
    // Holding stops only the movement, including the grace countdown. Pulsation, the icon spring
    // and the returned state continue below.
    if (!held_) {
        const Point2f velocity = owner_.Velocity();
        const Point2f position = owner_.Position();
        // Computed before any turn, so a bounce found below changes the course but not the
        // position taken in this step.
        Point2f next{position.x + velocity.x * dt, position.y + velocity.y * dt};
        Point2f direction = owner_.Direction();
        const float radius = owner_.Radius();
        if (ignoreAngleChangeAndCollisionsTime_ <= 0.0f) {
            // Reflected only while moving outwards, so a bubble just turned is not turned back.
            const bool offLeft = next.x - radius < 0.0f && direction.x < 0.0f;
            // On a screen 320 wide, radius 30 and next.x 300 reach 330, so a direction.x of 0.5
            // becomes -0.5. Because the left side must be inside, a bubble overlapping both sides
            // counts as left only.
            const bool offRight = next.x - radius >= 0.0f && next.x + radius > screenWidth_ && direction.x > 0.0f;
            if (offLeft || offRight) {
                direction.x = -direction.x;
                doOnEdgeCollision_ = forceRecalculateAngleChange_ = true;
            }
            const bool offBottom = next.y - radius < 0.0f && direction.y < 0.0f;
            const bool offTop = next.y - radius >= 0.0f && next.y + radius > screenHeight_ && direction.y > 0.0f;
            if (offBottom || offTop) {
                direction.y = -direction.y;
                doOnEdgeCollision_ = forceRecalculateAngleChange_ = true;
            }
            // OnNodeCollision reads the direction back from the owner, so the reflected one must
            // be stored first.
            owner_.SetDirection(direction);
            const SceneNodeRef other = Scenegraph::SharedInstance().NodeCollision(&owner_);
            // Two bubbles usually overlap for several steps; remembering the last node keeps one
            // contact from being handled again in each of them. The stored pointer is only
            // compared.
            if (other && other.get() != lastSceneNodeCollidedWith_)
                direction = OnNodeCollision(*other);
            if (angleChangeEnabled_)
                direction = CalculateFinalDirectionAfterAngleChange(direction, dt);
        }
        // Tested outside the grace check because taps raise this flag too.
        if (doOnEdgeCollision_) {
            OnEdgeCollision();
            doOnEdgeCollision_ = false;
        }
        if (ignoreAngleChangeAndCollisionsTime_ > 0.0f) {
            ignoreAngleChangeAndCollisionsTime_ -= dt;
            if (ignoreAngleChangeAndCollisionsTime_ <= 0.0f)
                owner_.SetAllowCollisionChanges(true);
        }
        // If the new direction has no usable length, the owner's stored one is kept.
        owner_.SetDirection(Normalised(direction, owner_.Direction()));
        owner_.SetPosition(next);
        const float speed = owner_.Speed();
        // Eases the speed towards its target: from 200 towards 100 with a dampening of 0.9 and a
        // factor of 1, it becomes 190. A dampening of 1 would hold the speed.
        owner_.SetSpeed(speed + f * (owner_.TargetSpeed() - speed) * (1.0f - speedDampen_));
    }
    OscillateBubble(dt, f);
    if (currentIconSpringDuration_ > 0.0f)
        UpdateIconSpringEffect(dt);
    return nextState_;
}

Point2f FloatingBubbleState::CalculateFinalDirectionAfterAngleChange(Point2f direction, float timestep)
{
    // The pulse strength picks the angle: none in calm flight, up to 0.6 as set by an edge hit,
    // above that after hitting a node. A node's pulse starts at 1 and shrinks, so it can pass
    // through the middle range as well.
    const float angle = oscillationCollisionScale_ <= 0.0f   ? angleChangeInitialData_[0]
                        : oscillationCollisionScale_ <= 0.6f ? angleChangeInitialData_[1]
                                                             : angleChangeInitialData_[2];
    // The arguments are x, then y, so the angle counts from the positive y axis and matches the
    // sine for x and cosine for y at the end.
    float theta = std::atan2(direction.x, direction.y);
    // Without a cruising speed the ratio has no meaning: the turn stays plain.
    const float cruising = owner_.TargetSpeed();
    const float ratio = cruising > 0.0f && std::isfinite(cruising) ? owner_.Speed() / cruising : 1.0f;
    angleChangeTime_ += timestep;
    if (forceRecalculateAngleChange_ || angleChangeTime_ > recalculateAngleChangeDuration_) {
        // This is the turn added on each call until the next recalculation: angle 30 with a
        // timestep of 0.02 gives 0.6 degrees, about 0.0105 radians.
        angleOffsetRadiansPerSecond_ = timestep * angle * kDegreesToRadians;
        // Of the 100 possible remainders, 51 to 99 flip the turn, so both sides are almost equally
        // likely.
        if (std::rand() % 100 >= 51)
            angleOffsetRadiansPerSecond_ = -angleOffsetRadiansPerSecond_;
        // A faster bubble changes its turn more often: at twice the cruising speed, an interval of
        // 2 s becomes 1 s. A ratio of 0 keeps the plain interval instead of dividing by it.
        recalculateAngleChangeDuration_ =
            ratio > 0.0f ? recalculateAngleChangeInitialDuration_ / ratio : recalculateAngleChangeInitialDuration_;
        angleChangeTime_ = 0.0f;
        forceRecalculateAngleChange_ = false;
    }
    theta += ratio * angleOffsetRadiansPerSecond_;
    return Point2f{std::sin(theta), std::cos(theta)};
}

void FloatingBubbleState::OnEdgeCollision()
{
    // 0.6 is the upper bound of the middle angle range in CalculateFinalDirectionAfterAngleChange.
    // The duration stays fixed for computing progress while the time counts down, and resetting
    // counter_ starts the sine at zero.
    oscillationCollisionScale_ = 0.6f;
    oscillationCollisionScaleDuration_ = 0.5f;
    oscillationCollisionScaleTime_ = 0.5f;
    counter_ = 0.0f;
    lerp_ = 0.5f;
}

Point2f FloatingBubbleState::OnNodeCollision(SceneNode& other)
{
    const Point2f own = owner_.Position();
    const Point2f theirs = other.Position();
    const Point2f direction = owner_.Direction();
    // At the same centre there is no normal: this bubble is pushed back along its own course.
    const Point2f back = Normalised(Point2f{-direction.x, -direction.y}, Point2f{0.0f, 1.0f});
    // The normal points from the other node towards this bubble.
    const Point2f n = Normalised(Point2f{own.x - theirs.x, own.y - theirs.y}, back);
    // Halfway between course and normal: (1, 0) with normal (0, 1) gives (0.5, 0.5), normalised on
    // return to about (0.71, 0.71).
    const Point2f turned{direction.x + (n.x - direction.x) * 0.5f, direction.y + (n.y - direction.y) * 0.5f};
    // The other node is turned the same way with the opposite normal, but only if it currently
    // permits changes.
    if (other.AllowCollisionChanges()) {
        const Point2f otherDirection = other.Direction();
        const Point2f otherTurned{otherDirection.x + (-n.x - otherDirection.x) * 0.5f,
                                  otherDirection.y + (-n.y - otherDirection.y) * 0.5f};
        other.SetDirection(Normalised(otherTurned, Point2f{-n.x, -n.y}));
    }
    const float ownSpeed = owner_.Speed();
    // Half the speed difference is passed over: at 200 against 100 the margin is 50 and both end
    // at 150. It is computed before either speed is changed.
    const float margin = std::fabs(ownSpeed - other.Speed()) * 0.5f;
    if (other.AllowCollisionChanges())
        other.SetSpeed(std::min(other.Speed() + margin, kMaxSpeed));
    // The target speed is applied last, so the bubble never drops below it through a collision.
    owner_.SetSpeed(std::max(std::min(ownSpeed - margin, kMaxSpeed), owner_.TargetSpeed()));
    oscillationCollisionScale_ = 1.0f;
    oscillationCollisionScaleDuration_ = 0.75f;
    oscillationCollisionScaleTime_ = 0.75f;
    lerp_ = 0.5f;
    // Starts the icon's swing along the collision normal, which UpdateIconSpringEffect damps over
    // 1.5 s.
    initialIconSpringDuration_ = currentIconSpringDuration_ = 1.5f;
    collisionVector_ = n;
    lastSceneNodeCollidedWith_ = &other;
    // Head on, the halfway vector has no length: the normal is the new course.
    return Normalised(turned, n);
}

void FloatingBubbleState::OscillateBubble(float timestep, float nominalTimestepFactor)
{
    float ox = 0.0f, oy = 0.0f;
    // One of three motions applies, in this order: collision pulse, long-press growth, idle
    // wobble. While a pulse runs, the growth countdown waits.
    if (oscillationCollisionScaleTime_ > 0.0f) {
        const float o = oscillationCollisionData_.y * oscillationCollisionScale_ *
                        std::sin(oscillationCollisionData_.x * counter_ * kDegreesToRadians);
        const float progress = oscillationCollisionScaleDuration_ > 0.0f
                                   ? 1.0f - oscillationCollisionScaleTime_ / oscillationCollisionScaleDuration_
                                   : 1.0f;
        // In the second half the strength shrinks a little more on each call; at progress 0.75 it
        // is multiplied by 0.75.
        if (progress > 0.5f)
            oscillationCollisionScale_ *= 1.0f - (progress - 0.5f);
        oscillationCollisionScaleTime_ -= timestep;
        if (oscillationCollisionScaleTime_ < 0.0f) {
            oscillationCollisionScale_ = oscillationCollisionScaleDuration_ = oscillationCollisionScaleTime_ = 0.0f;
            counter_ = 0.0f;
            lerp_ = 0.1f;
            // With the pulse over, the same node may cause a collision again.
            lastSceneNodeCollidedWith_ = nullptr;
        }
        ox = oy = o;
    } else if (expandDuration_ > 0.0f) {
        // Grows from 0 to 30 over the press, so it is 15 at half time. When the countdown runs
        // out, the bubble asks to pop.
        const float o = (1.0f - expandCurrentDuration_ / expandDuration_) * 30.0f;
        expandCurrentDuration_ -= timestep;
        if (expandCurrentDuration_ <= 0.0f) {
            expandCurrentDuration_ = 0.0f;
            nextState_ = "pop";
        }
        ox = oy = o;
    } else {
        // The absolute values let the wobble only enlarge the bubble if the amplitude is positive.
        // Sine and cosine set the axes apart: at counter 0 x adds nothing while y adds its full
        // amplitude.
        ox = oscillationDataX_.y * std::fabs(std::sin(oscillationDataX_.x * counter_ * kDegreesToRadians));
        oy = oscillationDataY_.y * std::fabs(std::cos(oscillationDataY_.x * counter_ * kDegreesToRadians));
    }
    counter_ += nominalTimestepFactor;
    // A compensation of 0 would divide by zero and counts as 1.
    const float compensation = scaleCompensation_ != 0.0f ? scaleCompensation_ : 1.0f;
    const Point2f target{restScale_.x + ox / compensation, restScale_.y + oy / compensation};
    const Point2f scale = owner_.Scale();
    // Moves part of the way to the target: from 50 towards 65 with a lerp_ of 0.1 gives 51.5.
    owner_.SetScale(Point2f{scale.x + (target.x - scale.x) * lerp_, scale.y + (target.y - scale.y) * lerp_});
    // Raises the share by 10% per call, so motion starts softly after each reset. Growth stops at
    // 0.9 or just above, always below 1, so the scale does not overshoot.
    if (lerp_ < 0.9f)
        lerp_ *= 1.1f;
}

void FloatingBubbleState::UpdateIconSpringEffect(float timestep)
{
    const float remaining = currentIconSpringDuration_ - timestep;
    // The swing is at most 3 units and fades linearly with the time left: with 0.75 s of 1.5 s
    // remaining, the limit is 1.5.
    const float k = 3.0f * std::sin(remaining * 20.0f);
    const float share = initialIconSpringDuration_ > 0.0f ? remaining / initialIconSpringDuration_ : 0.0f;
    owner_.IconOffset() = Point2f{share * k * collisionVector_.x, share * k * collisionVector_.y};
    currentIconSpringDuration_ = remaining;
    // The last step may overshoot the end, so the offset is put back to exactly zero.
    if (remaining < 0.0f) {
        owner_.IconOffset() = Point2f{};
        currentIconSpringDuration_ = 0.0f;
    }
}

void FloatingBubbleState::TouchesBegan(const BubbleTouchSet& /*touches*/, OpenGLView* /*view*/)
{
    held_ = true;
    moved_ = false;
    // Both TouchesEnded and TouchesCancelled must turn collisions on again.
    owner_.SetCollisionEnabled(false);
    oscillationCollisionScale_ = oscillationCollisionScaleTime_ = oscillationCollisionScaleDuration_ = 0.0f;
    lerp_ = 0.1f;
}

void FloatingBubbleState::TouchesEnded(const BubbleTouchSet& /*touches*/, OpenGLView* /*view*/)
{
    // Only a real drag calls for a new drift turn; a touch without a pan keeps the current one.
    if (moved_)
        forceRecalculateAngleChange_ = true;
    held_ = false;
    owner_.SetCollisionEnabled(true);
    lerp_ = 0.1f;
}

void FloatingBubbleState::TouchesCancelled(const BubbleTouchSet& /*touches*/, OpenGLView* /*view*/)
{
    // Unlike TouchesEnded, a cancelled touch never forces a new drift turn, even after a pan.
    held_ = false;
    owner_.SetCollisionEnabled(true);
    lerp_ = 0.1f;
}

void FloatingBubbleState::GestureRecognised(const BubbleGesture& gesture)
{
    switch (gesture.kind) {
    case BubbleGesture::Kind::PAN: {
        // The bubble follows the finger (touch y points down, scene y up).
        const Point2f position = owner_.Position();
        const float dy = invertedYAxis_ ? -gesture.translation.y : gesture.translation.y;
        // The translation is added to the current position on each call, so it must be the
        // movement since the previous event, not since the start of the pan.
        owner_.SetPosition(Point2f{position.x + gesture.translation.x, position.y + dy});
        moved_ = true;
        lerp_ = 0.1f;
        break;
    }
    case BubbleGesture::Kind::LONG_PRESS:
        if (gesture.state == 1) {
            // A running pulse would take precedence in OscillateBubble and delay the growth, so it
            // is dropped first.
            oscillationCollisionScale_ = oscillationCollisionScaleTime_ = oscillationCollisionScaleDuration_ = 0.0f;
            expandDuration_ = expandCurrentDuration_ = 0.75f;
            lerp_ = 0.1f;
        } else if (gesture.state >= 2 && gesture.state <= 5) {
            expandDuration_ = expandCurrentDuration_ = 0.0f;
            lerp_ = 0.1f;
        }
        break;
    case BubbleGesture::Kind::SWIPE: nextState_ = "swipeoffright"; break;
    case BubbleGesture::Kind::TAP:
        // With method 1 a tap pops the bubble, or makes it pulse like an edge hit while another
        // bubble is being activated. With method 0 a tap only pulses, and popping takes a long
        // press.
        if (popMethod_ == 1) {
            if (canPop_) {
                NotificationCenter::Default().Post(kActivationBegin, &owner_);
                nextState_ = "pop";
            } else {
                doOnEdgeCollision_ = true;
            }
        } else if (popMethod_ == 0) {
            doOnEdgeCollision_ = true;
        }
        break;
    }
}

bool FloatingBubbleState::GestureShouldBegin(const BubbleGesture& gesture)
{
    // The long press is the popping gesture of method 0 only.
    if (gesture.kind == BubbleGesture::Kind::LONG_PRESS)
        return popMethod_ == 0;
    return true;
}

bool FloatingBubbleState::GestureShouldRecognizeSimultaneously(const BubbleGesture& gesture, const BubbleGesture& other)
{
    using Kind = BubbleGesture::Kind;
    // Pan and swipe may run beside each other and beside a long press. The answer depends on which
    // gesture asks: a long press or tap asking first gets false.
    if (gesture.kind == Kind::PAN)
        return other.kind == Kind::LONG_PRESS || other.kind == Kind::SWIPE;
    if (gesture.kind == Kind::SWIPE)
        return other.kind == Kind::PAN || other.kind == Kind::LONG_PRESS;
    return false;
}
