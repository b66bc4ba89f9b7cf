/*
 * Checks the value an EntityBlender reaches over time, when it is in the shared list of active
 * blenders, and what it does to its entity: hiding, showing and tinting. A typical test calls
 * Blend with target, duration and curve, moves the smooth game clock by hand, runs the static
 * UpdateBlenders and reads the result. Most effects on the entity appear only at that update, so
 * the order of these calls matters.
 */
#include "scene/services/EntityBlender.h"
#include "ServicesTestSupport.h"
#include "engine/scene/SceneTestSupport.h"
#include "scene/EntityRenderingContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using scenetest::SceneTest;
using servicestest::ManualClocks;

TEST(EntityBlenderCurveTest, HalfwayValues)
{
    // Table: curve, m(0.5). Half sine: sin(pi/4); inverse half sine:
    // 1 - sin(pi/4); sine: the mean.
    struct Case {
        uint32_t curve;
        float halfway;
    } cases[] = {
        {INTERPOLATION_LINEAR, 0.5f},
        {INTERPOLATION_HALFSINE, 0.70710678f},
        {INTERPOLATION_INVHALFSINE, 0.29289322f},
        {INTERPOLATION_SINE, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(EntityBlender::Curve(c.curve, 0.5f), c.halfway, 1e-5f) << "curve " << c.curve;
        // Each curve has to keep both ends fixed, or a blend would jump when it starts or
        // finishes.
        EXPECT_NEAR(EntityBlender::Curve(c.curve, 0.0f), 0.0f, 1e-5f) << "curve " << c.curve;
        EXPECT_NEAR(EntityBlender::Curve(c.curve, 1.0f), 1.0f, 1e-5f) << "curve " << c.curve;
    }
}

class BlenderTest : public SceneTest {
protected:
    // The tests count on the clock reading 0 at their first Blend, since they move it only
    // afterwards.
    ManualClocks clocks_;
};

TEST_F(BlenderTest, SineBlendIsAtTheMeanHalfway)
{
    Entity* entity = Make();
    EntityBlender blender(entity);
    blender.Blend(0.2f, 2.0f, INTERPOLATION_SINE);  // from 1
    clocks_.Set(ENTITYCLOCK_SMOOTHGAME, 1.0);
    EntityBlender::UpdateBlenders();
    // Halfway through the two seconds the sine curve gives 0.5, so the value is 1 + (0.2 - 1) *
    // 0.5 = 0.6.
    EXPECT_NEAR(blender.GetValue(), 0.6f, 1e-5f);
    EXPECT_TRUE(blender.IsInList());
    // Past the end at 2.0: the value must stop at the target, and the finished blender must leave
    // the list.
    clocks_.Set(ENTITYCLOCK_SMOOTHGAME, 2.5);
    EntityBlender::UpdateBlenders();
    EXPECT_FLOAT_EQ(blender.GetValue(), 0.2f);
    EXPECT_FALSE(blender.IsBlending());
    EXPECT_FALSE(blender.IsInList());
}

TEST_F(BlenderTest, NewBlendStartsFromTheValueReachedSoFar)
{
    Entity* entity = Make();
    EntityBlender blender(entity);
    blender.Blend(0.0f, 2.0f, INTERPOLATION_LINEAR);
    clocks_.Set(ENTITYCLOCK_SMOOTHGAME, 1.0);  // at 0.5
    // No update ran since the clock moved, so Blend itself has to work out the value reached, 0.5.
    // Half of the new second later it is 0.5 + 0.5 * 0.5 = 0.75; starting from the old value 1
    // would give 1.
    blender.Blend(1.0f, 1.0f, INTERPOLATION_LINEAR);
    clocks_.Set(ENTITYCLOCK_SMOOTHGAME, 1.5);
    EntityBlender::UpdateBlenders();
    EXPECT_NEAR(blender.GetValue(), 0.75f, 1e-5f);
}

TEST_F(BlenderTest, ImmediateFadeOutHidesAtTheNextUpdateAndFadeInShows)
{
    Entity* entity = Make();
    EntityBlender blender(entity);
    blender.SetHideWhenFadedOut(true);
    blender.Blend(0.0f, 0.0f, INTERPOLATION_LINEAR);
    EXPECT_FLOAT_EQ(blender.GetValue(), 0.0f);
    // With duration 0 the value arrives at once, but hiding waits for the update.
    EXPECT_FALSE(entity->IsHidden());
    EntityBlender::UpdateBlenders();
    EXPECT_TRUE(entity->IsHidden());
    blender.Blend(1.0f, 1.0f, INTERPOLATION_LINEAR);
    // Showing needs no update: starting a blend towards a visible value is enough.
    EXPECT_FALSE(entity->IsHidden());
}

TEST_F(BlenderTest, BlenderOfADestroyedEntityLeavesTheList)
{
    Entity* entity = Make();
    EntityBlender blender(entity);
    blender.Blend(0.5f, 3.0f, INTERPOLATION_LINEAR);
    entity->Destroy();
    // Destroying the entity leaves the blender enrolled; the next update notices the loss and
    // removes it.
    EXPECT_TRUE(blender.IsInList());
    EntityBlender::UpdateBlenders();
    EXPECT_FALSE(blender.IsInList());
}

// An entity with a render object of the base kind (no renderer runs, so its
// commands apply at once and can be read back).
class DrawnEntity : public Entity {
public:
    EntityRenderingContext* CreateRenderingContext() override
    {
        return new EntityRenderingContext(GetReusableId(), this, RENDERCONTEXTFLAG_NOSECTORGRID);
    }
};

class DrawnTemplate : public EntityTemplate {
public:
    Entity* CreateEntityInstance() override { return new DrawnEntity; }
};

TEST_F(BlenderTest, AlphaOnlyBlendTintsTheRenderObjectsAlpha)
{
    Entity* entity = MakeFrom(Hold(new DrawnTemplate), nullptr, nullptr, 0);
    ASSERT_NE(entity->GetRenderingContext(), nullptr);
    EntityBlender blender(entity);
    blender.SetColorMultiplier(Vector(1, 0.5f, 1, 1));
    blender.SetAlphaOnly(true);
    blender.Blend(0.25f, 0.0f, INTERPOLATION_LINEAR);
    EntityBlender::UpdateBlenders();
    // Opaque white x the multiplier, alpha x the value.
    EXPECT_EQ(entity->GetRenderingContext()->GetLocalColor(), Vector(1, 0.5f, 1, 0.25f));
    blender.SetAlphaOnly(false);
    blender.Blend(0.5f, 0.0f, INTERPOLATION_LINEAR);
    EntityBlender::UpdateBlenders();
    // Without alpha-only, the value 0.5 scales all four components of the multiplier.
    EXPECT_EQ(entity->GetRenderingContext()->GetLocalColor(), Vector(0.5f, 0.25f, 0.5f, 0.5f));
}

TEST_F(BlenderTest, CopyJoinsTheListWhenTheSourceIsInIt)
{
    Entity* entity = Make();
    // The list is shared by all blenders, so counts are compared with this starting value.
    const int before = EntityBlender::GetActiveCount();
    EntityBlender blender(entity);
    blender.SetColorMultiplier(Vector(1, 0, 0, 1));
    {
        EntityBlender copy(blender);
        // No Blend was called: setting the multiplier alone put the source in the list, and the
        // copy follows it.
        EXPECT_TRUE(copy.IsInList());
        EXPECT_EQ(copy.GetEntity(), entity);
        EXPECT_EQ(EntityBlender::GetActiveCount(), before + 2);
    }
    // Leaving the scope destroyed the copy, which took it out of the list.
    EXPECT_EQ(EntityBlender::GetActiveCount(), before + 1);
    EntityBlender idle(entity);
    EntityBlender idleCopy(idle);
    EXPECT_FALSE(idleCopy.IsInList());
}

}  // namespace
