/*
 * Feeds raw touch calls into a GameInputState and checks the taps, input events and cursor
 * position that come out. Where the UI matters, a FakeScreens is installed with SetOfferTarget
 * before the first touch, because its answer decides whether a touch becomes a tap. Each test owns
 * its input state and its screens, so no test depends on another.
 */
#include "Engine/loop/GameInputState.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A UI that is shown and takes the touches whose x is below takeBelowX.
class FakeScreens : public TouchOfferTarget {
public:
    bool shown = true;
    // No x used here is below -1, so nothing is taken until a test raises this limit. With 0.5, a
    // touch at x 0.1 is taken.
    float takeBelowX = -1.0f;
    // One letter per offer in call order, logged whether or not the touch is then taken.
    std::vector<char> offered;

    bool HasTouchScreen(bool) const override { return shown; }
    bool OfferTouchBegan(float x, float, uint32_t) override
    {
        offered.push_back('b');
        return x < takeBelowX;
    }
    bool OfferTouchEnded(float x, float, uint32_t) override
    {
        offered.push_back('e');
        return x < takeBelowX;
    }
    bool OfferTouchMoved(float x, float, uint32_t) override
    {
        offered.push_back('m');
        return x < takeBelowX;
    }
};

}  // namespace

TEST(GameInputStateTest, TapWithinOneFrameIsFoundThenGoneAtFrameEnd)
{
    GameInputState input;
    input.OnTouchBegan(0.2f, 0.3f, 5);
    input.OnTouchEnded(0.25f, 0.3f, 5);
    int32_t touch = 0;
    // Asking for the tap also marks it as retrieved, which is why its state is checked only after
    // this call. The id must be used before EndFrame, which drops the ended tap.
    const uint32_t tapId = input.GetNewTap(&touch);
    ASSERT_NE(tapId, 0u);
    EXPECT_EQ(touch, -1);  // the touch has ended
    EXPECT_EQ(input.FindTap(tapId)->state, TAPSTATE_ENDED_RETRIEVED);
    EXPECT_EQ(input.GetNextReleasedTap(), tapId);
    ASSERT_EQ(input.Events().Count(), 2);
    EXPECT_EQ(input.Events()[0].kind, uint32_t(INPUTEVENT_TAP_BEGAN));
    EXPECT_EQ(input.Events()[1].kind, uint32_t(INPUTEVENT_TAP_ENDED));
    input.EndFrame();
    EXPECT_EQ(input.TapCount(), 0);
}

TEST(GameInputStateTest, TouchTakenByTheUINeverBecomesATap)
{
    FakeScreens screens;
    screens.takeBelowX = 0.5f;
    GameInputState input;
    input.SetOfferTarget(&screens);
    input.OnTouchBegan(0.1f, 0.1f, 1);
    input.OnTouchEnded(0.1f, 0.1f, 1);
    EXPECT_EQ(input.TapCount(), 0);
    EXPECT_EQ(input.Events().Count(), 0);
}

TEST(GameInputStateTest, SmallMovesReachTheUIOnlyAfterTheGestureMovedFarEnough)
{
    FakeScreens screens;
    GameInputState input;
    input.SetOfferTarget(&screens);
    input.OnTouchBegan(0.6f, 0.6f, 1);
    input.OnTouchMoved(0.62f, 0.6f, 1);  // 0.02: not reported
    input.OnTouchMoved(0.65f, 0.6f, 1);  // 0.05 from the start: reported
    input.OnTouchMoved(0.66f, 0.6f, 1);  // reported: the gesture already moved
    // None of these touches is taken (0.6 is not below -1), yet the later moves are still offered.
    EXPECT_EQ(screens.offered, (std::vector<char>{'b', 'm', 'm'}));
    EXPECT_EQ(input.Events().Count(), 4);  // began + three moves for the game
}

TEST(GameInputStateTest, CancelEndsRunningTapsAtTheOrigin)
{
    FakeScreens screens;
    GameInputState input;
    input.SetOfferTarget(&screens);
    for (uint32_t touch = 0; touch < 17; ++touch)  // more than the reserved 16
        input.OnTouchBegan(0.7f, 0.7f, touch);
    EXPECT_EQ(input.TapCount(), 17);
    input.CancelAllTaps();
    for (int i = 0; i < input.TapCount(); ++i) {
        EXPECT_TRUE(input.TapAt(i).HasEnded());
        EXPECT_EQ(input.TapAt(i).current[0], 0.0f);
        EXPECT_EQ(input.TapAt(i).touchId, -1);
    }
}

TEST(GameInputStateTest, TapPositionDistanceAndClickCancel)
{
    GameInputState input;
    input.OnTouchBegan(0.0f, 0.0f, 3);
    input.OnTouchMoved(0.3f, 0.4f, 3);
    // Moving back separates the two results: the point before was sqrt(0.09 + 0.16) = 0.5 from the
    // start, this one is only 0.1 away.
    input.OnTouchMoved(0.1f, 0.0f, 3);
    const uint32_t tapId = input.GetNewTap(nullptr);
    float position[4], start[4], distance = 0, duration = -1;
    input.GetTapPosition(tapId, position, start, &distance, &duration);
    EXPECT_FLOAT_EQ(position[0], 0.1f);
    EXPECT_FLOAT_EQ(distance, 0.5f);  // the largest distance seen
    EXPECT_GE(duration, 0.0f);
    EXPECT_TRUE(input.IsTapStillActive(tapId));
    // An unknown id still writes its outputs, as zeros, and the start position may be left out.
    input.GetTapPosition(9999, position, nullptr, &distance, &duration);
    EXPECT_EQ(position[0], 0.0f);
    EXPECT_EQ(duration, 0.0f);

    // Each component is clamped on its own: -1 becomes 0 and 2 becomes 1.
    const float outside[4] = {-1.0f, 2.0f, 0.5f, 0.0f};
    input.SetCursorPosition(outside);
    EXPECT_EQ(input.GetCursorPosition()[0], 0.0f);
    EXPECT_EQ(input.GetCursorPosition()[1], 1.0f);
}
