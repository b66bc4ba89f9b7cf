#pragma once
// The corner bubble's icon pulse: after every rest of "cornerPulseIconTimer"
// seconds (5 by default) a single-image icon throbs "cornerPulseIconCount"
// times (2), each pulse one hump of |sine| growing the icon's half size by
// up to 4 points within 11.25 nominal frames. The pulse runs only while
// "cornerPulseIconEnabled" is on (it is by default) and the icon scale is not
// held by another animation, which it holds itself while it runs.
//
// The update loop's thread.

#include "publisher_sdk/offers/bubble/StateMachine.h"

// What the pulse needs of a bubble's icon.
class PulsingIcon {
public:
    virtual ~PulsingIcon() = default;
    virtual bool HasSingleImageIcon() const = 0;
    virtual bool IsIconScaleLocked() const = 0;
    virtual void SetIconScaleLock(bool locked) = 0;
    virtual Point2f RestingIconScale() const = 0;
    virtual void SetIconScale(Point2f scale) = 0;
};

class IconPulseBehaviour : public Behaviour<PulsingIcon> {
public:
    IconPulseBehaviour(double interval, PulsingIcon& icon);
    void ParseProperties(const BubbleDictionary& properties) override;
    // Acts on the icon it was made with.
    void Update(double timestep, double nominalTimestepFactor, PulsingIcon& object) override;
    // A pulse under way ends at once and the icon rests (its bubble left the corner).
    void Stop();
    bool Enabled() const { return enabled_; }
    const StateMachine& Machine() const { return machine_; }

private:
    StateMachine machine_;
    bool enabled_ = true;
};
