#include "BubbleTestSupport.h"

#include "publisher_sdk/offers/bubble/BadgeNode.h"

#include <gtest/gtest.h>

namespace {

using bubbletest::GLFixture;

constexpr double kStep = 1.0 / 30.0;

class BadgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl_.LastError().empty()) << gl_.LastError();
        gl_.WriteImage("badge.png", 2, 2, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF});
        BadgeNode::Register();
        BadgeNode::SetScreenSize(320, 480);
    }
    std::shared_ptr<BadgeNode> TheBadge()
    {
        for (const SceneNodeRef& node : Scenegraph::SharedInstance().Nodes())
            if (node->IsKindOf(BadgeNode::kClass))
                return std::static_pointer_cast<BadgeNode>(node);
        return nullptr;
    }
    GLFixture gl_{16, 16};
};

TEST_F(BadgeTest, BadgeSitsInItsCornerGrowsToItsTextAndFadesOutWhenRemoved)
{
    const struct {
        uint32_t corner;
        Point2f place;
    } places[] = {{0, {304, 0}}, {1, {16, 0}}, {2, {16, 464}}, {3, {304, 464}}, {7, {304, 0}}};
    for (const auto& p : places) {
        const Point2f at = BadgeNode::PlaceForCorner(p.corner, 1);
        EXPECT_EQ(at.x, p.place.x) << "corner " << p.corner;
        EXPECT_EQ(at.y, p.place.y) << "corner " << p.corner;
    }

    Scenegraph& scene = Scenegraph::SharedInstance();
    ShowBadge(scene, {{"identifier", "update"}, {"text", "1"}, {"corner", 3}});
    scene.Update(kStep, 1.0);
    std::shared_ptr<BadgeNode> badge = TheBadge();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->Position().x, 304.0f);
    EXPECT_EQ(badge->Position().y, 464.0f);
    EXPECT_FLOAT_EQ(badge->AlphaMultiplier(), 0.4f) << "fading in";
    EXPECT_FALSE(badge->HitTestPoint(badge->Position()));

    scene.SendMessageToNodesOfType(BadgeNode::kClass, {{"identifier", "update"}, {"text", "123"}});
    scene.Update(kStep, 1.0);
    EXPECT_EQ(badge->TargetScale().x, 32.0f);
    EXPECT_EQ(badge->TargetPosition().x, 288.0f);
    EXPECT_GT(badge->Scale().x, 16.0f);
    EXPECT_LT(badge->Scale().x, 32.0f) << "grows gradually";
    scene.SendMessageToNodesOfType(BadgeNode::kClass, {{"identifier", "update"}, {"text", "1"}});
    scene.Update(kStep, 1.0);
    EXPECT_EQ(badge->Scale().x, 16.0f) << "a smaller size is taken at once";

    for (int step = 0; step < 30; ++step)
        scene.Update(kStep, 1.0);
    EXPECT_NEAR(badge->AlphaMultiplier(), 1.0f, 0.001f);
    RemoveBadge(scene);
    int updates = 0;
    while (TheBadge() && updates < 100) {
        scene.Update(kStep, 1.0);
        ++updates;
    }
    EXPECT_FALSE(TheBadge());
    EXPECT_EQ(updates, 16) << "0.6 of the way per nominal frame until within 0.001, then one more to leave";
}

TEST_F(BadgeTest, ABadgeAskedForAndRemovedInOneTickNeverAppears)
{
    Scenegraph& scene = Scenegraph::SharedInstance();
    RemoveBadge(scene);
    EXPECT_EQ(scene.NumberOfNodesToBeCreated(), 0u);
    scene.Update(kStep, 1.0);

    scene.CreateNodeOfClass("NoSuchClass", true, nullptr);
    ShowBadge(scene, {{"text", "2"}, {"corner", 0}});
    RemoveBadge(scene);
    EXPECT_EQ(scene.NumberOfNodesToBeCreated(), 1u) << "only the badge's request is withdrawn";
    for (int step = 0; step < 5; ++step)
        scene.Update(kStep, 1.0);
    EXPECT_FALSE(TheBadge());

    // Shown in one tick and removed in the next: it fades out and goes.
    ShowBadge(scene, {{"text", "2"}, {"corner", 0}});
    scene.Update(kStep, 1.0);
    ASSERT_TRUE(TheBadge());
    RemoveBadge(scene);
    for (int step = 0; step < 30; ++step)
        scene.Update(kStep, 1.0);
    EXPECT_FALSE(TheBadge());
}

}  // namespace
