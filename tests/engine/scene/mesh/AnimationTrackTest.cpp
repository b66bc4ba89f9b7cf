/*
 * Checks how animation tracks turn time into bone poses, fades and sounds. In the pose and aiming
 * tests a track is attached to a controller over a hierarchy of one node and one bone; stepping
 * the clock only moves time, and the Evaluate call after it advances the track and fills the
 * palette, so results are read after both. The sound tests use no controller: they feed progress
 * values straight to the sync object and compare what a recording player was asked to play.
 */
#include "engine/scene/mesh/MeshTestSupport.h"

#include "engine/scene/SceneTestSupport.h"
#include "scene/mesh/AnimationSoundSyncObject.h"
#include "scene/mesh/KeyframeAnimation.h"
#include "scene/mesh/MeshAnimationController.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace meshtest;

namespace {

// The tests here all pass an attack time of 0, so a track has its full weight at the first
// evaluation and the expected positions need no blending.
AnimationParams Params(float attackTime, uint32_t flags = 0)
{
    AnimationParams params;
    params.attackTime = attackTime;
    params.flags = flags;
    return params;
}

// One subobject "Root" (bone 0) in one node.
class SingleBoneTest : public ::testing::Test {
protected:
    // Two names matter here: tracks are attached by the node name "root", while the keys of an
    // animation find their bone by the subobject name "Root".
    SingleBoneTest()
    {
        hierarchy_.Resize(1, 1);
        hierarchy_.Subobject(0).name = "Root";
        hierarchy_.Subobject(0).bone = 0;
        DynArray<MeshNode> nodes;
        MeshNode root;
        root.name = "root";
        root.count = 1;
        nodes.Add(root);
        hierarchy_.SetNodes(nodes);
    }
    // The controller takes the track over and deletes it when its fade ends, so the returned
    // pointer is good only while the track plays. The length is in seconds and spans progress 0 to
    // 1.
    KeyframeAnimation* Start(AnimationResource* animation, float length, const AnimationParams& params)
    {
        auto* track = new KeyframeAnimation(animation, params, length);
        EXPECT_TRUE(controller_.AttachTrack(hierarchy_, "root", track));
        return track;
    }
    void Evaluate() { controller_.Evaluate(gMeshEvaluationContext, Matrix::ONE, hierarchy_, 1.0f); }
    // The translation along x is the fourth component of the matrix's first row; it is current
    // only after Evaluate.
    float RootX() const { return controller_.GetPalette()[0].v[0].w; }

    TestClock clock_;
    MeshHierarchy hierarchy_;
    MeshAnimationController controller_{1, 1, 1};
    // x from 0 at progress 0 to 10 at progress 1.
    AnimationHandle slide_ =
        MakeAnimation("Slide", {{"Root", {}, {{0.0f, Vector(0, 0, 0, 0)}, {1.0f, Vector(10, 0, 0, 0)}}, {}}});
};

TEST_F(SingleBoneTest, AutoFinishStartsTheFadeAtTheFinishTimeBeforeTheEnd)
{
    AnimationParams params = Params(0.0f, ANIMFLAG_AUTOFINISH);
    params.autoFinishTime = 0.2f;
    KeyframeAnimation* track = Start(slide_.get(), 2.0f, params);
    // The controller may delete the track during Evaluate, so this pointer is checked before the
    // raw one is used again.
    SafePointer<AnimationTrack> watch(track);
    clock_.Step(1.75f);  // 0.25 s remain
    Evaluate();
    EXPECT_FALSE(track->IsStopping());
    clock_.Step(0.0625f);  // 1.8125 s: less than 0.2 s remain
    Evaluate();
    EXPECT_TRUE(track->IsStopping());
    // The fade counts from the evaluation that began it, at 1.8125 s: 0.1 of 0.2 s leaves a weight
    // of 0.5. Counted from the exact 1.8 s mark it would be 0.4375.
    clock_.Step(0.1f);
    Evaluate();
    ASSERT_TRUE(watch.Get());
    EXPECT_NEAR(track->GetWeight(), 0.5f, 1e-3f);
    clock_.Step(0.15f);  // the fade of 0.2 s is over
    Evaluate();
    EXPECT_EQ(watch.Get(), nullptr);
}

TEST_F(SingleBoneTest, LoopingInterpolatesAcrossTheWrap)
{
    // Keys at progress 0.1 (x 0) and 0.9 (x 4). At 0.95 the track is a
    // quarter of the way from the last key to the first: 0.05 / (0.1 + 0.1).
    const auto wrap =
        MakeAnimation("Wrap", {{"Root", {}, {{0.1f, Vector(0, 0, 0, 0)}, {0.9f, Vector(4, 0, 0, 0)}}, {}}});
    AnimationParams params = Params(0.0f, ANIMFLAG_LOOP);
    params.overrideProgress = 0.95f;
    Start(wrap.get(), 4.0f, params);
    Evaluate();
    // A quarter of the way from 4 back to 0: 4 + 0.25 * (0 - 4) = 3. Holding the last key would
    // give 4.
    EXPECT_NEAR(RootX(), 3.0f, 1e-3f);
}

TEST_F(SingleBoneTest, OverrideProgressHoldsTheTimeAndReleasingItRunsOn)
{
    AnimationParams params = Params(0.0f);
    params.overrideProgress = 0.5f;
    KeyframeAnimation* track = Start(slide_.get(), 4.0f, params);
    clock_.Step(1.0f);
    Evaluate();
    // Progress 0.5 of 4 s is 2 s, whatever the clock did meanwhile.
    EXPECT_FLOAT_EQ(track->GetTime(), 2.0f);
    EXPECT_NEAR(RootX(), 5.0f, 1e-3f);
    // A negative value ends the override. The track goes on from the held 2 s, so one more second
    // gives 3 s, progress 0.75 and x 7.5; the second spent under the override is not made up.
    track->Params().overrideProgress = -1.0f;
    clock_.Step(1.0f);
    Evaluate();
    EXPECT_FLOAT_EQ(track->GetTime(), 3.0f);
    EXPECT_NEAR(RootX(), 7.5f, 1e-3f);
}

TEST_F(SingleBoneTest, NegativeSpeedPlaysBackwardsFromTheKeysAgain)
{
    AnimationParams params = Params(0.0f, ANIMFLAG_LOOP);
    params.startTimeOffset = 3.0f;
    params.speedMultiplier = -1.0f;
    KeyframeAnimation* track = Start(slide_.get(), 4.0f, params);
    clock_.Step(1.0f);
    Evaluate();
    // 3 s minus 1 s is 2 s, which is progress 0.5.
    EXPECT_FLOAT_EQ(track->GetTime(), 2.0f);
    EXPECT_NEAR(RootX(), 5.0f, 1e-3f);
    clock_.Step(2.5f);  // -0.5 s wraps to 3.5 s
    Evaluate();
    // 2 - 2.5 = -0.5 s, and adding the length of 4 s gives 3.5 s: progress 0.875, x 8.75.
    EXPECT_FLOAT_EQ(track->GetTime(), 3.5f);
    EXPECT_NEAR(RootX(), 8.75f, 1e-3f);
}

// The prefix of each entry records which of the two routes a sound took, so one list checks both
// route and order.
class RecordingPlayer : public AnimationSoundPlayer {
public:
    std::vector<std::string> played;
    void PlayOnEntity(Entity*, const AnimationSoundRequest& request) override
    {
        played.push_back(std::string("entity:") + request.name);
    }
    void PlaySystemSound(const AnimationSoundRequest& request) override
    {
        played.push_back(std::string("system:") + request.name);
    }
};

class SoundSyncTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AnimationSoundSyncObject::SetPlayer(&player_);
    }
    void TearDown() override
    {
        // The player is set for the whole class, not for one sync object, so it is cleared before
        // player_ is destroyed with the fixture.
        AnimationSoundSyncObject::SetPlayer(nullptr);
        SceneTest::TearDown();
    }
    RecordingPlayer player_;
};

TEST_F(SoundSyncTest, EventsFireOncePerPassAndNotBackwards)
{
    AnimationSoundSyncObject sync(Make());
    // With 0 as its third value "Clank" comes out as a system sound; "Start", with 5, is played on
    // the entity.
    sync.AddSoundEvent(0.5f, "Clank", 0.0f, 10.0f, 0);
    sync.AddSoundEvent(0.0f, "Start", 5.0f, 10.0f, 0);
    sync.AddSoundEvent(0.7f, "", 5.0f, 10.0f, 0);  // an empty name plays nothing
    // 0.1 fires "Start", 0.6 "Clank"; 0.9 passes only the unnamed event. The drop to 0.2 is a wrap
    // and fires "Start" again, 0.55 fires "Clank", and the last 0.6 passes nothing.
    const float progress[] = {0.1f, 0.4f, 0.6f, 0.9f, 0.2f, 0.55f, 0.6f};
    for (float p : progress)
        sync.Update(p, 1.0f, true);
    // "Start" (time 0) fires while the last position is 0 and whenever the
    // progress wraps; "Clank" (0.5) when the progress passes 0.5.
    const std::vector<std::string> expected = {"entity:Start", "system:Clank", "entity:Start", "system:Clank"};
    EXPECT_EQ(player_.played, expected);
    player_.played.clear();
    // With false as the last argument neither the drop from 0.6 to 0.1 nor the pass over 0.5 plays
    // anything.
    sync.Update(0.1f, 1.0f, false);
    sync.Update(0.9f, 1.0f, false);
    EXPECT_TRUE(player_.played.empty());
}

class AimTest : public ::testing::Test {
protected:
    AimTest()
    {
        hierarchy_.Resize(1, 1);
        hierarchy_.Subobject(0).name = "Turret";
        hierarchy_.Subobject(0).bone = 0;
        DynArray<MeshNode> nodes;
        MeshNode root;
        root.name = "turret";
        root.count = 1;
        nodes.Add(root);
        hierarchy_.SetNodes(nodes);
        // The controller owns the track once attached; aim_ only refers to it.
        aim_ = new ProceduralTargetingAnimation(Params(0.0f));
        EXPECT_TRUE(controller_.AttachTrack(hierarchy_, "turret", aim_));
    }
    void Evaluate() { controller_.Evaluate(gMeshEvaluationContext, Matrix::ONE, hierarchy_, 1.0f); }

    TestClock clock_;
    MeshHierarchy hierarchy_;
    MeshAnimationController controller_{1, 1, 1};
    ProceduralTargetingAnimation* aim_ = nullptr;
};

TEST_F(AimTest, TurnsTheShorterWayThroughZero)
{
    // From 350 to 10 degrees is 20 degrees up through zero, or 340 down.
    aim_->SetRotationVector(Vector(0, 350, 0, 0), false);
    aim_->SetRotationSpeed(90, 90);
    // A target at yaw 10: sin 10 and cos 10 along x and z.
    aim_->SetTargetPoint(Vector(0.173648f, 0, 0.984808f, 1), true);
    clock_.Step(0.1f);  // 9 degrees per 0.1 s at full speed, slowed near the goal
    Evaluate();
    const float first = aim_->GetRotationVector().y;
    // One step turns at most 9 degrees, so the yaw cannot have passed 360 yet and a plain
    // comparison shows the direction.
    EXPECT_GT(first, 350.0f);
    for (int i = 0; i < 20; ++i) {
        clock_.Step(0.1f);
        Evaluate();
    }
    // The 21 steps cover at most 189 degrees, too few for the long way round. The yaw is stored
    // wrapped, as 10 and not 370.
    EXPECT_NEAR(aim_->GetRotationVector().y, 10.0f, 0.05f);
}

TEST_F(AimTest, ATargetStraightAbovePitchesToMinusNinetyStoredAs270)
{
    // The angles are computed directly, without a clock step or an evaluation. A target straight
    // above has no heading, and the yaw is then expected to be 0.
    const Vector angles = aim_->AnglesTowards(Vector(0, 10, 0, 1), gMeshEvaluationContext, hierarchy_);
    EXPECT_NEAR(angles.x, 270.0f, 1e-3f);
    EXPECT_NEAR(angles.y, 0.0f, 1e-3f);
}

TEST_F(AimTest, WithoutATargetTheTrackTurnsBackToRest)
{
    // No target and no speed are set, so the default speed has to bring the 30 degrees back to 0
    // within the 2 s stepped below.
    aim_->SetRotationVector(Vector(0, 30, 0, 0), false);
    for (int i = 0; i < 20; ++i) {
        clock_.Step(0.1f);
        Evaluate();
    }
    EXPECT_NEAR(aim_->GetRotationVector().y, 0.0f, 0.05f);
}

}  // namespace
