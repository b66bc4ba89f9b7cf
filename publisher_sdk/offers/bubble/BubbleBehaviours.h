#pragma once
// The per-update effects every bubble carries besides its states: a slow
// turn of the bubble picture (faster the faster the bubble moves), and an
// icon behaviour chosen by the offer's transitionType that cycles an icon of
// several images: "none" switches at once, "fade" cross-fades, "flip" turns
// the icon over like a card (the image swaps when it is edge-on), "scale"
// shrinks it away and grows the next one, "animation" plays the images as
// frames. An icon of one image never changes. The icon's sprite array shows
// sprite 0; a transition attaches the incoming image as sprite 1 and, when
// done, detaches sprite 0.
//
// The transitions rest kTransitionTime between images; fade, flip and scale
// run an inner state machine of "idle" and the transition. The fade and
// scale steps are per update (not scaled by the timestep), as the bubble
// loop runs at a fixed nominal step.
//
// The update loop's thread.

#include "publisher_sdk/offers/bubble/StateMachine.h"

#include <memory>
#include <string>
#include <vector>

class BubbleNode;

// The bubble turns by sin(dt x speed / cruising speed x rate) a step; with
// a cruising speed of 0 (or none that is finite) it turns at its plain rate.
class BubbleRotationBehaviour final : public Behaviour<BubbleNode> {
public:
    // rate: radians per second at cruising speed.
    explicit BubbleRotationBehaviour(float rate = 0.0f) : rotationRateZRadians_(rate) {}
    void Update(double timestep, double nominalTimestepFactor, BubbleNode& node) override;
    float RotationRateZRadians() const { return rotationRateZRadians_; }

private:
    float rotationRateZRadians_;
};

// Every transition time the next image replaces the shown one at once.
class IconSwitchBehaviour final : public Behaviour<BubbleNode> {
public:
    explicit IconSwitchBehaviour(double transitionTime = 2.0) : transitionTime_(transitionTime) {}
    void Update(double timestep, double nominalTimestepFactor, BubbleNode& node) override;
    uint32_t IconIndex() const { return iconIndex_; }

private:
    double transitionTime_;
    double timer_ = 0.0;
    uint32_t iconIndex_ = 0;
};

// The images as frames, 1 / playback rate each plus that frame's time
// (frame times beyond the list count as 0); the remainder of a step carries
// over. It leaves the node's icon index at 0.
class IconAnimationBehaviour final : public Behaviour<BubbleNode> {
public:
    explicit IconAnimationBehaviour(uint32_t playbackRate = 30, std::vector<double> times = {});
    void Update(double timestep, double nominalTimestepFactor, BubbleNode& node) override;
    uint32_t IconIndex() const { return iconIndex_; }

private:
    double playbackTimestep_;
    double timer_ = 0.0;
    uint32_t iconIndex_ = 0;
    std::vector<double> times_;
};

// The base of fade, flip and scale: an inner machine of "idle" and the
// transition, acting on the node it was made with.
class IconTransitionBehaviour : public Behaviour<BubbleNode> {
public:
    // The update's object is not used: the states act on their own node.
    void Update(double timestep, double nominalTimestepFactor, BubbleNode& node) override;
    const StateMachine& Machine() const { return stateMachine_; }

protected:
    StateMachine stateMachine_;
};

// The incoming image gains 0.08 of its missing opacity each update while
// the outgoing one loses 0.08 of its own; the node's icon index turns over
// when the incoming image passes half opacity.
class IconFadeBehaviour final : public IconTransitionBehaviour {
public:
    IconFadeBehaviour(double transitionTime, BubbleNode& node);
};

// The icon turns about its vertical axis at about pi per second; edge-on
// (a quarter turn) the image swaps and the new one continues the turn from
// its back; after a half turn the icon rests at rotation (0, 0).
class IconFlipBehaviour final : public IconTransitionBehaviour {
public:
    IconFlipBehaviour(double transitionTime, BubbleNode& node);
};

// The icon's half size shrinks 4 points per update until below 4, the image
// swaps, and it grows back by 4 per update to exactly its resting size. It
// holds the icon scale lock while it runs and waits while another
// animation holds it.
class IconScaleBehaviour final : public IconTransitionBehaviour {
public:
    IconScaleBehaviour(double transitionTime, BubbleNode& node);
};

// The icon behaviour for an offer's transitionType ("none", "fade", "flip",
// "scale", "animation" with those frame times); none for any other word.
std::unique_ptr<Behaviour<BubbleNode>> MakeIconBehaviour(const std::string& transitionType, BubbleNode& node,
                                                         std::vector<double> frameTimes);
