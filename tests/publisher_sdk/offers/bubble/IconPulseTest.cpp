/*
 * Checks when an icon's corner pulse starts, how long and how far it swells the icon, and that it
 * gives the icon back afterwards. A fake icon holds the scale and a lock, and the behaviour is
 * stepped at 30 updates per second while its state machine is watched. The lock is shared with
 * other animations: a held lock keeps the pulse away, and the pulse holds it while it runs.
 */
#include "publisher_sdk/offers/bubble/IconPulseBehaviour.h"

#include <gtest/gtest.h>

namespace {

constexpr double kStep = 1.0 / 30.0;

// Rests at a scale of 20, so a peak of 4 above that is growth by a fifth.
class FakeIcon : public PulsingIcon {
public:
    bool HasSingleImageIcon() const override { return singleImage; }
    bool IsIconScaleLocked() const override { return locked; }
    void SetIconScaleLock(bool value) override { locked = value; }
    Point2f RestingIconScale() const override { return {20, 20}; }
    void SetIconScale(Point2f value) override { scale = value; }
    bool singleImage = true;
    bool locked = false;
    Point2f scale{20, 20};
};

TEST(IconPulseTest, TheCornerPulseFollowsItsSettings)
{
    // A delay of 5 s is 150 steps, so the pulse is first seen at step 151; a delay of 1 s gives
    // 31.
    const struct {
        const char* what;
        BubbleDictionary settings;
        bool singleImage, lockedByOther;
        int firstPulseStep;  // -1: never within 10 s
        int pulseSteps;
    } cases[] = {
        {"defaults: after 5 s, two pulses", BubbleDictionary::object(), true, false, 151, 23},
        {"switched off", {{"cornerPulseIconEnabled", 0}}, true, false, -1, 0},
        {"switched on", {{"cornerPulseIconEnabled", 1}}, true, false, 151, 23},
        {"every second, one pulse", {{"cornerPulseIconTimer", 1.0}, {"cornerPulseIconCount", 1}}, true, false, 31, 12},
        {"several images never pulse", BubbleDictionary::object(), false, false, -1, 0},
        {"another animation holds the icon", BubbleDictionary::object(), true, true, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeIcon icon;
        icon.singleImage = c.singleImage;
        icon.locked = c.lockedByOther;
        IconPulseBehaviour pulse(5.0, icon);
        // Settings given here replace the 5 s passed to the constructor, as the one-second row
        // shows.
        pulse.ParseProperties(c.settings);
        int firstPulse = -1, pulseSteps = 0;
        float peak = 0.0f;
        for (int step = 1; step <= 300; ++step) {
            pulse.Update(kStep, 1.0, icon);
            if (pulse.Machine().CurrentState() == "pulse") {
                if (firstPulse < 0)
                    firstPulse = step;
                // Counts only within 40 steps of the first pulse, so a later round does not add to
                // the number when the delay is short.
                if (firstPulse >= 0 && step - firstPulse < 40)
                    ++pulseSteps;
                peak = std::max(peak, icon.scale.x - 20.0f);
                EXPECT_TRUE(icon.locked);
            } else if (firstPulse >= 0 && step - firstPulse < 40) {
                EXPECT_EQ(icon.scale.x, 20.0f) << "back at rest after the pulse";
                EXPECT_EQ(icon.locked, c.lockedByOther);
            }
        }
        EXPECT_EQ(firstPulse, c.firstPulseStep);
        if (c.firstPulseStep > 0) {
            EXPECT_EQ(pulseSteps, c.pulseSteps);
            // Steps sample the swelling at fixed moments and may miss its very top, so the peak is
            // given a narrow range below 4.
            EXPECT_GT(peak, 3.9f);
            EXPECT_LE(peak, 4.0f);
        }
    }
}

TEST(IconPulseTest, SwitchingThePulseOffMidwayLetsTheIconGo)
{
    FakeIcon icon;
    IconPulseBehaviour pulse(0.1, icon);
    // Six steps are 0.2 s. The 0.1 s delay has passed and the pulse is still running.
    for (int step = 0; step < 6; ++step)
        pulse.Update(kStep, 1.0, icon);
    ASSERT_EQ(pulse.Machine().CurrentState(), "pulse");
    pulse.ParseProperties({{"cornerPulseIconEnabled", 0}});
    // The switch takes effect with the next update, which also restores the scale and frees the
    // lock.
    pulse.Update(kStep, 1.0, icon);
    EXPECT_EQ(pulse.Machine().CurrentState(), "idle");
    EXPECT_FALSE(icon.locked);
    EXPECT_EQ(icon.scale.x, 20.0f);
}

}  // namespace
