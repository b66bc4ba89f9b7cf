/*
 * Two states drive the pulse and hand the icon's scale lock between them. The idle state adds up
 * time, takes the lock once the rest is over and names "pulse"; the pulse state writes the scale
 * from a sine, names "idle" when its frames are used up, and gives the lock back in Exit. The
 * behaviour around them owns the machine, passes settings on, and ends a pulse early when it is
 * switched off or stopped.
 */
#include "publisher_sdk/offers/bubble/IconPulseBehaviour.h"

#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/bubble/EmitterNode.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"

#include <cmath>

namespace {

class IconPulseIdleState final : public State {
public:
    IconPulseIdleState(double interval, PulsingIcon& icon) : pulseTimer_(interval), icon_(icon) {}
    void ParseProperties(const BubbleDictionary& properties) override
    {
        pulseTimer_ = DictionaryNumber(properties, "cornerPulseIconTimer", pulseTimer_);
    }
    void Enter() override { timer_ = 0.0; }
    std::optional<std::string> Update(double timestep, double /*factor*/) override
    {
        // Without a single-image icon the timer stands still but is not reset, so the rest later
        // goes on from where it was.
        if (!icon_.HasSingleImageIcon())
            return std::nullopt;
        timer_ += timestep;
        // While another animation holds the lock the timer runs on, so an overdue pulse starts at
        // the first update that finds the lock free.
        if (timer_ > pulseTimer_ && !icon_.IsIconScaleLocked()) {
            icon_.SetIconScaleLock(true);
            return std::string("pulse");
        }
        return std::nullopt;
    }

private:
    double pulseTimer_;
    double timer_ = 0.0;
    PulsingIcon& icon_;
};

class IconPulseScaleState final : public State {
public:
    explicit IconPulseScaleState(PulsingIcon& icon) : icon_(icon) {}
    void ParseProperties(const BubbleDictionary& properties) override
    {
        const double count = DictionaryNumber(properties, "cornerPulseIconCount", double(pulseCount_));
        // The range check precedes the cast, which is undefined for a double that uint32_t cannot
        // hold; NaN fails it too. A refused count leaves the former one, and 2.7 becomes 2.
        if (count >= 0.0 && count <= 1000.0)
            pulseCount_ = uint32_t(count);
    }
    void Enter() override
    {
        counter_ = 0.0;
        if (OfferThemeManager::SharedInstance().ActiveThemeHasCapability("audio")) {
            if (std::shared_ptr<AudioNode> sound =
                    AudioNode::Create({{"name", "bubble_icon_wobble"}, {"extension", "wav"}}))
                Scenegraph::SharedInstance().AddNode(sound);
        }
    }
    void Exit() override
    {
        icon_.SetIconScaleLock(false);
        icon_.SetIconScale(icon_.RestingIconScale());
    }
    std::optional<std::string> Update(double /*timestep*/, double factor) override
    {
        const Point2f rest = icon_.RestingIconScale();
        const double c0 = counter_;
        counter_ = c0 + factor;
        // The angle uses the counter before this step, at 16 degrees a nominal frame, so a pulse
        // starts with no growth; at 5 frames it is 80 degrees and d about 3.94. A hump takes 180 /
        // 16 = 11.25 frames, so a count of 2 ends at 22.5.
        const float d = 4.0f * std::fabs(std::sin(float(c0) * 16.0f * 0.017453292f));
        if (counter_ >= pulseCount_ * 180.0 * 0.0625) {
            counter_ = 0.0;
            icon_.SetIconScale(rest);
            return std::string("idle");
        }
        icon_.SetIconScale(Point2f{rest.x + d, rest.y + d});
        return std::nullopt;
    }

private:
    double counter_ = 0.0;
    uint32_t pulseCount_ = 2;
    PulsingIcon& icon_;
};

}  // namespace

IconPulseBehaviour::IconPulseBehaviour(double interval, PulsingIcon& icon)
{
    machine_.AddState(std::make_shared<IconPulseIdleState>(interval, icon), "idle");
    machine_.AddState(std::make_shared<IconPulseScaleState>(icon), "pulse");
    machine_.SetState("idle");
}

void IconPulseBehaviour::ParseProperties(const BubbleDictionary& properties)
{
    if (properties.is_object()) {
        const auto enabled = properties.find("cornerPulseIconEnabled");
        if (enabled != properties.end() && (enabled->is_number() || enabled->is_boolean()))
            enabled_ = enabled->is_boolean() ? enabled->get<bool>() : enabled->get<double>() != 0.0;
    }
    machine_.ParseProperties(properties);
}

void IconPulseBehaviour::Stop()
{
    // In idle nothing happens, so the rest counted so far is kept.
    if (machine_.CurrentState() == "pulse")
        machine_.SetState("idle");
}

void IconPulseBehaviour::Update(double timestep, double nominalTimestepFactor, PulsingIcon& /*object*/)
{
    // Switched off, the icon rests; a pulse under way when it was switched off ends at once.
    if (!enabled_) {
        Stop();
        return;
    }
    machine_.UpdateState(timestep, nominalTimestepFactor);
}
