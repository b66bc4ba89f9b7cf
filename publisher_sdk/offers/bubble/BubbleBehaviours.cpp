/*
 * Drives how a bubble turns and how its icon moves from one image to the next. Plain switching and
 * animation replace the sprite directly, while fade, flip and scale each run a small state machine
 * that alternates between an idle state and a transition state. The idle state attaches the
 * incoming sprite beside the outgoing one and records the next index on the node; the transition
 * state blends or swaps the two and returns to idle. The states keep a reference to the node,
 * which must outlive them.
 */
#include "publisher_sdk/offers/bubble/BubbleBehaviours.h"

#include "publisher_sdk/offers/bubble/BubbleNode.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kScaleStep = 4.0f;

uint32_t NextImage(uint32_t index, const SpriteArray& array)
{
    // Wraps to the first image: with 3 images, 2 is followed by 0. An array with one image or none
    // gives 0.
    ++index;
    return index < array.ImageCount() ? index : 0;
}

// Sprites 0 and 1 of a running transition, or null when the icon has none
// (it was shut down, or the incoming image could not be made).
struct TransitionSprites {
    SpriteArray* array = nullptr;
    Sprite* outgoing = nullptr;
    Sprite* incoming = nullptr;
};

TransitionSprites SpritesOf(BubbleNode& node)
{
    TransitionSprites sprites;
    sprites.array = node.IconSpriteArray();
    // Both pointers are set together or not at all, so callers need to test only the incoming one.
    if (sprites.array && sprites.array->SpriteCount() >= 2) {
        sprites.outgoing = sprites.array->SpriteObjectAtIndex(0);
        sprites.incoming = sprites.array->SpriteObjectAtIndex(1);
    }
    return sprites;
}

// The incoming image becomes the one shown.
void Swap(const TransitionSprites& sprites, BubbleNode& node)
{
    sprites.incoming->SetAlphaMultiplier(1.0f);
    // The outgoing sprite goes here, so a pair is no longer expected afterwards. The flip and
    // scale states therefore stop checking for an incoming sprite once they have switched.
    sprites.array->DetachSpriteAtIndex(0);
    node.SetIconIndex(node.NextIconIndex());
}

// Rest between transitions; then the next image is attached unseen and the
// transition state takes over.
class IconTransitionIdleState final : public State {
public:
    IconTransitionIdleState(double transitionTime, BubbleNode& node, std::string transitionId, bool locksIconScale)
        : transitionTime_(transitionTime), node_(node), transitionId_(std::move(transitionId)),
          locksIconScale_(locksIconScale)
    {
    }
    void Enter() override { timer_ = 0.0; }
    std::optional<std::string> Update(double timestep, double /*factor*/) override
    {
        SpriteArray* array = node_.IconSpriteArray();
        if (!array)
            return std::nullopt;
        timer_ += timestep;
        if (!(timer_ > transitionTime_))
            return std::nullopt;
        if (locksIconScale_) {
            // If the scale is already locked, the timer is left running past its limit, so each
            // later update tries again and the transition starts as soon as the lock is free. The
            // lock taken here is released by the scale state's Exit.
            if (node_.IsIconScaleLocked())
                return std::nullopt;
            node_.SetIconScaleLock(true);
        }
        // The index survives Enter, which resets only the timer, so successive transitions walk
        // through all the images.
        iconIndex_ = NextImage(iconIndex_, *array);
        array->AttachSpriteFromImagesWithIndex(iconIndex_, 0.0f);
        node_.SetInTransition(true);
        node_.SetNextIconIndex(iconIndex_);
        return transitionId_;
    }

private:
    double transitionTime_;
    double timer_ = 0.0;
    uint32_t iconIndex_ = 0;
    BubbleNode& node_;
    std::string transitionId_;
    bool locksIconScale_;
};

// Ends a transition whose sprites are gone: the icon rests as it is.
std::optional<std::string> Abandon(BubbleNode& node)
{
    if (!node.IconSpriteArray())
        return std::nullopt;  // no icon any more: nothing to end
    node.SetInTransition(false);
    return std::string("idle");
}

class IconFadeState final : public State {
public:
    explicit IconFadeState(BubbleNode& node) : node_(node) {}
    std::optional<std::string> Update(double /*timestep*/, double /*factor*/) override
    {
        const TransitionSprites sprites = SpritesOf(node_);
        if (!sprites.incoming)
            return Abandon(node_);
        float a = sprites.outgoing->AlphaMultiplier();
        float b = sprites.incoming->AlphaMultiplier();
        // Each update closes 8% of the remaining gap, whatever the timestep. Starting from 0, the
        // incoming alpha passes 0.5 on the 9th update, when the node's icon index changes over,
        // and 0.999 after about 83. The outgoing alpha shrinks by the same share.
        b += (1.0f - b) * 0.08f;
        const float c = b > 0.999f ? 1.0f : b;
        if (c > 0.5f && node_.IconIndex() != node_.NextIconIndex())
            node_.SetIconIndex(node_.NextIconIndex());
        a -= a * 0.08f;
        sprites.outgoing->SetAlphaMultiplier(a < 0.001f ? 0.0f : a);
        sprites.incoming->SetAlphaMultiplier(c);
        // The last thousandth is snapped to 0 or 1 above, because this kind of easing only creeps
        // towards its end value. The outgoing sprite is detached once both have arrived.
        if (a < 0.001f && b > 0.999f) {
            sprites.array->DetachSpriteAtIndex(0);
            node_.SetInTransition(false);
            return std::string("idle");
        }
        return std::nullopt;
    }

private:
    BubbleNode& node_;
};

class IconFlipState final : public State {
public:
    explicit IconFlipState(BubbleNode& node) : node_(node) {}
    void Enter() override
    {
        accumulatedRotationDelta_ = 0.0f;
        switchedIcon_ = false;
    }
    std::optional<std::string> Update(double timestep, double /*factor*/) override
    {
        const TransitionSprites sprites = SpritesOf(node_);
        if (!switchedIcon_ && !sprites.incoming)
            return Abandon(node_);
        Point2f r = node_.IconRotation();
        // For small timesteps the sine is almost the angle itself, so the turn takes about a
        // second. At 1/60 s a step is about 0.0523 radians: the image is swapped on the 31st
        // update and the turn ends on the 61st.
        const float step = std::sin(rotationRateRadians_ * float(timestep));
        r.y += step;
        accumulatedRotationDelta_ += step;
        if (!switchedIcon_ && accumulatedRotationDelta_ > kHalfPi) {
            // Edge-on: the new image continues the turn from its back.
            Swap(sprites, node_);
            // Half a turn is taken off so that the new image comes round to face forward at about
            // 0 instead of ending up mirrored at pi.
            r.y -= kPi;
            switchedIcon_ = true;
        }
        node_.SetIconRotation(r);
        if (accumulatedRotationDelta_ > kPi) {
            // The total overshoots pi by part of a step; setting the rotation to zero keeps that
            // remainder from adding up over many flips.
            node_.SetIconRotation(Point2f{});
            node_.SetInTransition(false);
            return std::string("idle");
        }
        return std::nullopt;
    }

private:
    BubbleNode& node_;
    float accumulatedRotationDelta_ = 0.0f;
    float rotationRateRadians_ = kPi;
    bool switchedIcon_ = false;
};

class IconScaleState final : public State {
public:
    explicit IconScaleState(BubbleNode& node) : node_(node) {}
    void Enter() override
    {
        scaleRate_ = -kScaleStep;
        switchedIcon_ = false;
    }
    void Exit() override
    {
        // Done on leaving, so that a finished and an abandoned transition both give back the lock
        // taken by the idle state. If it stayed locked, the idle state would never start another
        // transition.
        node_.SetIconScaleLock(false);
        node_.SetIconScale(node_.RestingIconScale());
        node_.SetInTransition(false);
    }
    std::optional<std::string> Update(double /*timestep*/, double /*factor*/) override
    {
        const TransitionSprites sprites = SpritesOf(node_);
        if (!switchedIcon_ && !sprites.incoming)
            return Abandon(node_);
        const Point2f rest = node_.RestingIconScale();
        const Point2f current = node_.IconScale();
        // The icon shrinks by 4 per update, swaps its image near zero and grows back. From a
        // resting scale of 32 it reaches 0 on the 8th update, swaps there and is held at 4, is
        // back at 32 on the 15th and reports the end on the 16th. The x value alone decides when
        // to swap and when to stop; y is only clamped.
        Point2f s{current.x + scaleRate_, current.y + scaleRate_};
        bool done = false;
        if (switchedIcon_) {
            if (s.x > rest.x) {
                s = rest;
                done = true;
            }
            s = Point2f{std::min(rest.x, s.x), std::min(rest.y, s.y)};
        } else {
            if (s.x < std::fabs(scaleRate_)) {
                Swap(sprites, node_);
                scaleRate_ = -scaleRate_;
                switchedIcon_ = true;
            }
            s = Point2f{std::max(scaleRate_, s.x), std::max(scaleRate_, s.y)};
        }
        node_.SetIconScale(s);
        if (done)
            return std::string("idle");
        return std::nullopt;
    }

private:
    BubbleNode& node_;
    float scaleRate_ = -kScaleStep;
    bool switchedIcon_ = false;
};

}  // namespace

// --- every bubble ----------------------------------------------------------------------------------------------------

void BubbleRotationBehaviour::Update(double timestep, double /*factor*/, BubbleNode& node)
{
    const float cruising = node.TargetSpeed();
    // The turn follows the actual speed: at twice the target speed a bubble turns about twice as
    // fast. A target speed that is zero, negative or not finite gives a ratio of 1, which avoids
    // dividing by it.
    const float ratio = cruising > 0.0f && std::isfinite(cruising) ? node.Speed() / cruising : 1.0f;
    const float delta = std::sin(float(timestep) * ratio * rotationRateZRadians_);
    node.SetRotation(Point2f{node.Rotation().x + delta, 0.0f});
}

// --- switch and animation ------------------------------------------------------------------------------------------

void IconSwitchBehaviour::Update(double timestep, double /*factor*/, BubbleNode& node)
{
    SpriteArray* array = node.IconSpriteArray();
    if (!array)
        return;
    timer_ += timestep;
    if (!(timer_ > transitionTime_))
        return;
    array->DetachSpriteAtIndex(0);
    iconIndex_ = NextImage(iconIndex_, *array);
    array->AttachSpriteFromImagesWithIndex(iconIndex_, 1.0f);
    timer_ = 0.0;
    node.SetIconIndex(iconIndex_);
    // Both indices are made equal, since a direct switch leaves no transition pending.
    node.SetNextIconIndex(iconIndex_);
}

IconAnimationBehaviour::IconAnimationBehaviour(uint32_t playbackRate, std::vector<double> times)
    : playbackTimestep_(1.0 / double(std::max<uint32_t>(playbackRate, 1))), times_(std::move(times))
{
}

void IconAnimationBehaviour::Update(double timestep, double /*factor*/, BubbleNode& node)
{
    SpriteArray* array = node.IconSpriteArray();
    if (!array)
        return;
    timer_ += timestep;
    double frame = playbackTimestep_;
    // An image stays for one playback step plus its own time from the list. At a rate of 30, an
    // entry of 0.5 gives 1/30 + 0.5, about 0.533 s. Images beyond the end of the list get the
    // single step.
    if (iconIndex_ < times_.size())
        frame += times_[iconIndex_] * 30.0 * playbackTimestep_;
    if (!(timer_ > frame))
        return;
    array->DetachSpriteAtIndex(0);
    iconIndex_ = NextImage(iconIndex_, *array);
    array->AttachSpriteFromImagesWithIndex(iconIndex_, 1.0f);
    // The surplus is carried over instead of cleared, so late updates do not slow the animation
    // down. At most one image is advanced per update.
    timer_ -= frame;
}

// --- the transitions with an inner machine
// ----------------------------------------------------------------------------

void IconTransitionBehaviour::Update(double timestep, double nominalTimestepFactor, BubbleNode& /*node*/)
{
    stateMachine_.UpdateState(timestep, nominalTimestepFactor);
}

IconFadeBehaviour::IconFadeBehaviour(double transitionTime, BubbleNode& node)
{
    // The name passed to the idle state must match the one its partner is registered under,
    // because a state picks its successor by returning that name. The transition states return
    // "idle" in the same way.
    stateMachine_.AddState(std::make_shared<IconTransitionIdleState>(transitionTime, node, "fade", false), "idle");
    stateMachine_.AddState(std::make_shared<IconFadeState>(node), "fade");
    stateMachine_.SetState("idle");
}

IconFlipBehaviour::IconFlipBehaviour(double transitionTime, BubbleNode& node)
{
    stateMachine_.AddState(std::make_shared<IconTransitionIdleState>(transitionTime, node, "flip", false), "idle");
    stateMachine_.AddState(std::make_shared<IconFlipState>(node), "flip");
    stateMachine_.SetState("idle");
}

IconScaleBehaviour::IconScaleBehaviour(double transitionTime, BubbleNode& node)
{
    // This is the one transition that asks the idle state to lock the icon's scale, since it
    // changes that scale itself.
    stateMachine_.AddState(std::make_shared<IconTransitionIdleState>(transitionTime, node, "transition", true), "idle");
    stateMachine_.AddState(std::make_shared<IconScaleState>(node), "transition");
    stateMachine_.SetState("idle");
}

std::unique_ptr<Behaviour<BubbleNode>> MakeIconBehaviour(const std::string& transitionType, BubbleNode& node,
                                                         std::vector<double> frameTimes)
{
    constexpr double kTransitionTime = 2.0;
    if (transitionType == "none")
        return std::make_unique<IconSwitchBehaviour>(kTransitionTime);
    if (transitionType == "fade")
        return std::make_unique<IconFadeBehaviour>(kTransitionTime, node);
    if (transitionType == "animation")
        return std::make_unique<IconAnimationBehaviour>(30, std::move(frameTimes));
    if (transitionType == "flip")
        return std::make_unique<IconFlipBehaviour>(kTransitionTime, node);
    if (transitionType == "scale")
        return std::make_unique<IconScaleBehaviour>(kTransitionTime, node);
    // An unknown type gives null, so the caller has to allow for an icon without a behaviour. The
    // frame times are used by "animation" alone.
    return nullptr;
}
