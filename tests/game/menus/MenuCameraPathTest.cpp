// The menus' camera path: a ring of flags is followed without end, a chain
// stops on its last flag, and a graph that branches or turns back is refused.

#include "engine/scene/roads/RoadTestSupport.h"

#include "game/menus/MenuCameraPathFollower.h"

#include "scene/roads/FlagEntity.h"
#include "scene/roads/GraphEntity.h"

#include <gtest/gtest.h>

namespace {

class MenuCameraPathTest : public roadtest::RoadTest {
protected:
    // Four flags on a 10 x 10 square, each joined to the next; ring closes it.
    void Square(bool ring)
    {
        graph_ = MakeGraph();
        const Vector corners[] = {Vector(0, 0, 0, 1), Vector(10, 0, 0, 1), Vector(10, 0, 10, 1), Vector(0, 0, 10, 1)};
        for (int i = 0; i < 4; ++i)
            flags_[i] = MakeFlag(graph_, corners[i]);
        for (int i = 0; i < 3; ++i)
            Join(flags_[i], flags_[i + 1]);
        if (ring)
            Join(flags_[3], flags_[0]);
    }

    GraphEntity* graph_ = nullptr;
    FlagEntity* flags_[4] = {};
    MenuCameraPathFollower follower_;
};

TEST_F(MenuCameraPathTest, ARingIsFollowedWithoutEnd)
{
    Square(true);
    follower_.SetPath(graph_, flags_[0]);
    ASSERT_TRUE(follower_.HasPath());
    EXPECT_TRUE(follower_.IsLooping());
    follower_.Advance(45.0f);
    EXPECT_TRUE(follower_.HasPath());
    EXPECT_NEAR(follower_.GetPosition().x, 5.0f, 0.5f) << "one lap and a half leg on";
    EXPECT_NEAR(follower_.GetPosition().z, 0.0f, 0.5f);
}

TEST_F(MenuCameraPathTest, AChainStopsOnItsLastFlag)
{
    Square(false);
    follower_.SetPath(graph_, nullptr);
    EXPECT_FALSE(follower_.IsLooping());
    follower_.Advance(100.0f);
    EXPECT_NEAR(follower_.GetPosition().x, 0.0f, 0.01f);
    EXPECT_NEAR(follower_.GetPosition().z, 10.0f, 0.01f);
    follower_.Advance(5.0f);
    EXPECT_NEAR(follower_.GetPosition().z, 10.0f, 0.01f) << "the point stays";
}

TEST_F(MenuCameraPathTest, BranchesAndTurnsBackAreRefused)
{
    struct Case {
        const char* what;
        int from, to;
    } cases[] = {{"a flag with two legs", 1, 3}, {"a leg back to the flag before", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Square(false);
        Join(flags_[c.from], flags_[c.to]);
        testsupport::ConsoleCapture console;
        follower_.SetPath(graph_, flags_[0]);
        EXPECT_FALSE(follower_.HasPath());
        EXPECT_TRUE(console.Contains("is not a one-way path"));
    }
}

}  // namespace
