/*
 * Checks poses, track lifetimes, subobject queries and entity mounts of a MeshAnimationController
 * that is driven directly, without a mesh entity around it. A test attaches tracks to a named node
 * of a small hand-made hierarchy, steps the test clock and evaluates. The evaluation turns the
 * tracks' progress and weights into the palette, places mounted entities and destroys tracks that
 * have faded out, so the checks on those results have to follow it. Poses are judged by where a
 * palette matrix takes a known point, which lets the expected values be worked out by hand.
 */
#include "engine/scene/mesh/MeshTestSupport.h"

#include "engine/scene/SceneTestSupport.h"
#include "scene/mesh/KeyframeAnimation.h"
#include "scene/mesh/MeshAnimationController.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace meshtest;

namespace {

// With flags left at 0 a new track stops the others on its node, so a test that wants two tracks
// to blend has to pass ANIMFLAG_KEEPOTHERS.
AnimationParams Params(float attackTime, uint32_t flags = 0, uint32_t id = 0)
{
    AnimationParams params;
    params.attackTime = attackTime;
    params.flags = flags;
    params.id = id;
    return params;
}

// Works on a two-bone arm: palette entry 0 belongs to the root at the origin, entry 1 to the arm,
// whose joint rests at (0, 1, 0).
class ArmTest : public ::testing::Test {
protected:
    // Starts a keyframe track on the node; the controller owns it.
    KeyframeAnimation* Start(AnimationResource* animation, float length, const AnimationParams& params,
                             const char* node = "root")
    {
        // Ownership passes to the controller only when AttachTrack succeeds; after a refusal the
        // track is still ours and is deleted here. A returned pointer is borrowed and dangles once
        // an evaluation has removed the track.
        auto* track = new KeyframeAnimation(animation, params, length);
        if (!controller_.AttachTrack(hierarchy_, node, track)) {
            delete track;
            return nullptr;
        }
        return track;
    }
    // The world matrix is the identity, so skinned points come out in the mesh's own space.
    void Evaluate() { controller_.Evaluate(gMeshEvaluationContext, Matrix::ONE, hierarchy_, 1.0f); }
    // Palette matrices take points given in the rest pose of the whole mesh, not in the bone's
    // space. That is why the tip is (0, 2, 0), the joint's height of 1 plus one unit, and why it
    // maps to itself at rest.
    Vector ArmTip() const { return Skin(controller_.GetPalette()[1], Vector(0, 2, 0, 1)); }
    Vector RootPoint() const { return Skin(controller_.GetPalette()[0], Vector(1, 0, 0, 1)); }

    // Members are destroyed in reverse order, so the clock and the hierarchy outlive the
    // controller and the tracks it owns.
    TestClock clock_;
    MeshHierarchy hierarchy_ = MakeTwoBoneArm();
    // The sizes go with the hierarchy: two subobjects, two bones, one node. The four-part tree
    // with two nodes further down uses {4, 4, 2}.
    MeshAnimationController controller_{2, 2, 1};
};

// Root slides from x 0 to 2 while Arm turns from 0 to 90 degrees about z.
AnimationHandle MakeSwing()
{
    // Each channel lists rotation keys before translation keys. Key times are progress from 0 to
    // 1, not seconds: a track started with length 2 reaches the key at 1 after two seconds.
    return MakeAnimation("Swing", {{"Root", {}, {{0.0f, Vector(0, 0, 0, 0)}, {1.0f, Vector(2, 0, 0, 0)}}, {}},
                                   {"Arm", {{0.0f, RotationZ(0)}, {1.0f, RotationZ(90)}}, {}, {}}});
}

TEST_F(ArmTest, PaletteFollowsTheKeysOverTime)
{
    const auto swing = MakeSwing();
    ASSERT_NE(Start(swing.get(), 2.0f, Params(0.0f)), nullptr);
    // At progress p the root sits at (2p, 0, 0) and the arm has turned 90p
    // degrees: the tip (0, 2, 0), one unit above the joint, goes to
    // (2p - sin 90p, 1 + cos 90p, 0); the root point (1, 0, 0) to (1 + 2p, 0, 0).
    struct Row {
        // Seconds since the row before, not since the start, so the rows depend on their order.
        float step;
        Vector root;
        Vector tip;
    };
    // The clock stands at 0, 1, 2 and 7 seconds in the four rows. The last is 5 seconds past the
    // track's length and expects the pose of the third, so a track started without flags neither
    // wraps around nor ends by itself.
    const Row table[] = {
        {0.0f, Vector(1, 0, 0, 1), Vector(0, 2, 0, 1)},
        {1.0f, Vector(2, 0, 0, 1), Vector(1.0f - 0.70711f, 1.70711f, 0, 1)},  // p = 0.5
        {1.0f, Vector(3, 0, 0, 1), Vector(1, 1, 0, 1)},                       // p = 1, held at the end
        {5.0f, Vector(3, 0, 0, 1), Vector(1, 1, 0, 1)},
    };
    for (const Row& row : table) {
        clock_.Step(row.step);
        Evaluate();
        EXPECT_TRUE(Near(RootPoint(), row.root)) << "after a step of " << row.step;
        EXPECT_TRUE(Near(ArmTip(), row.tip)) << "after a step of " << row.step;
    }
}

TEST_F(ArmTest, TwoTracksOfEqualWeightBlendHalfAndHalf)
{
    // A key of 0 degrees is not the same as no key: it gives this track a share in the arm's
    // blend. Single keys also keep both poses constant, so the clock need not move.
    const auto rest = MakeAnimation("Rest", {{"Arm", {{0.0f, RotationZ(0)}}, {}, {}}});
    const auto bent = MakeAnimation(
        "Bent", {{"Root", {}, {{0.0f, Vector(2, 0, 0, 0)}}, {}}, {"Arm", {{0.0f, RotationZ(90)}}, {}, {}}});
    ASSERT_NE(Start(rest.get(), 1.0f, Params(0.0f, ANIMFLAG_KEEPOTHERS, 1)), nullptr);
    // The flag on this second track is what leaves the first one at full weight; without it,
    // attaching this one would set the first to stopping.
    ASSERT_NE(Start(bent.get(), 1.0f, Params(0.0f, ANIMFLAG_KEEPOTHERS, 2)), nullptr);
    Evaluate();
    // The arm: 45 degrees, halfway between 0 and 90. The root: only "Bent"
    // drives it, so the normalised blend moves it fully to x 2.
    EXPECT_TRUE(Near(ArmTip(), Vector(2.0f - 0.70711f, 1.70711f, 0, 1)));
    // The root point is (1, 0, 0), moved by 2 to x 3. Had the missing Root channel of "Rest"
    // counted as a rest pose, the root would have gone only half way and the point would be at x
    // 2.
    EXPECT_TRUE(Near(RootPoint(), Vector(3, 0, 0, 1)));
}

TEST_F(ArmTest, WeightsOneAndAQuarterBlendEightyTwenty)
{
    // Both animations key the root here, so both take part in its blend and the ratio of their
    // weights shows in the result.
    const auto rest = MakeAnimation("Rest", {{"Root", {}, {{0.0f, Vector(0, 0, 0, 0)}}, {}}});
    const auto moved = MakeAnimation("Moved", {{"Root", {}, {{0.0f, Vector(5, 0, 0, 0)}}, {}}});
    ASSERT_NE(Start(rest.get(), 1.0f, Params(0.0f, ANIMFLAG_KEEPOTHERS, 1)), nullptr);
    KeyframeAnimation* quarter = Start(moved.get(), 1.0f, Params(0.0f, ANIMFLAG_KEEPOTHERS, 2));
    ASSERT_NE(quarter, nullptr);
    // A fade of zero length takes effect at once, so no clock step is needed before the
    // evaluation. A fifth of the way to x 5 is 1, which puts the root point at 1 + 1 = 2.
    quarter->FadeTo(0.25f, 0.0f, ANIMFADE_LINEAR);
    Evaluate();
    // 0.25 / (1 + 0.25) = 20 % of the way to x 5.
    EXPECT_TRUE(Near(RootPoint(), Vector(2, 0, 0, 1)));
}

TEST_F(ArmTest, StopFadesTheTrackOutAndTheEvaluationDestroysIt)
{
    const auto swing = MakeSwing();
    KeyframeAnimation* track = Start(swing.get(), 2.0f, Params(0.0f));
    ASSERT_NE(track, nullptr);
    EXPECT_FLOAT_EQ(track->GetWeight(), 1.0f);  // attack time 0: full weight at once
    // Reads as null once the track has been destroyed, which the plain pointer cannot tell.
    SafePointer<AnimationTrack> watch(track);
    Evaluate();
    // Node 0 is "root", the only node of the arm. The fade runs linearly over 0.5 seconds, so 0.25
    // seconds later the weight is 1 - 0.25 / 0.5 = 0.5.
    controller_.StopTracks(0, 0xFFFFFFFFu, 0.5f);
    clock_.Step(0.25f);
    Evaluate();
    // Asserted, not expected, because the next line dereferences the track.
    ASSERT_TRUE(watch.Get());
    EXPECT_NEAR(track->GetWeight(), 0.5f, 1e-4f);
    clock_.Step(0.3f);  // past the end of the fade
    // The clock is now 0.55 seconds past the stop. The evaluation itself removes and deletes the
    // finished track, so the plain pointer must not be used from here on.
    Evaluate();
    EXPECT_EQ(watch.Get(), nullptr);
    EXPECT_EQ(controller_.GetTrackCount(0), 0);
    // Without a track the subobjects return to their rest pose.
    clock_.Step(0.1f);
    Evaluate();
    EXPECT_TRUE(Near(ArmTip(), Vector(0, 2, 0, 1)));
}

TEST_F(ArmTest, StopWithZeroFadeEndsTheTrackAtTheNextEvaluation)
{
    const auto swing = MakeSwing();
    KeyframeAnimation* track = Start(swing.get(), 2.0f, Params(0.0f));
    SafePointer<AnimationTrack> watch(track);
    track->Stop(0.0f);
    // Stop drops the weight to zero itself, but the track object lives on until an evaluation,
    // which is why it can still be asked here.
    EXPECT_FLOAT_EQ(track->GetWeight(), 0.0f);
    // No time is added: the track goes because its fade is over, not because the clock moved.
    clock_.Step(0.0f);
    Evaluate();
    EXPECT_EQ(watch.Get(), nullptr);
}

TEST_F(ArmTest, StartingATrackDisplacesTheOthersUnlessKeepOthers)
{
    const auto swing = MakeSwing();
    KeyframeAnimation* first = Start(swing.get(), 2.0f, Params(0.0f, 0, 1));
    // This track displaces the first as soon as it is attached, without an evaluation in between,
    // even though its own attack has yet to run.
    KeyframeAnimation* second = Start(swing.get(), 2.0f, Params(0.5f, 0, 2));
    EXPECT_TRUE(first->IsStopping());
    EXPECT_FALSE(second->IsStopping());
    Start(swing.get(), 2.0f, Params(0.5f, ANIMFLAG_KEEPOTHERS, 3));
    EXPECT_FALSE(second->IsStopping());
    // The stopping track still counts, because no evaluation has run that could remove it: one
    // stopping and two running make three.
    EXPECT_EQ(controller_.GetTrackCount(0), 3);
}

TEST_F(ArmTest, IgnoreSameHandsTheParametersToTheRunningTrack)
{
    const auto swing = MakeSwing();
    KeyframeAnimation* running = Start(swing.get(), 2.0f, Params(0.0f, 0, 7));
    AnimationParams again = Params(0.1f, ANIMFLAG_IGNORESAME, 7);
    again.speedMultiplier = 3.0f;
    // The match is made by id: 7 is running, so it takes the new parameters over and no second
    // track is made. Id 8 below finds no partner, and the false result tells the caller to start a
    // track of its own.
    EXPECT_TRUE(controller_.UpdateSameTrack(0, again));
    EXPECT_FLOAT_EQ(running->GetParams().speedMultiplier, 3.0f);
    EXPECT_FALSE(controller_.UpdateSameTrack(0, Params(0.1f, ANIMFLAG_IGNORESAME, 8)));
    EXPECT_EQ(controller_.GetTrackCount(0), 1);
}

TEST_F(ArmTest, WatchedSubobjectsStaySortedAndAreEvaluatedOncePerFrame)
{
    MeshHierarchy wide;
    wide.Resize(10, 1);
    DynArray<MeshNode> nodes;
    MeshNode root;
    root.name = "root";
    // One node spans all ten subobjects. A hierarchy without nodes would not be evaluated at all.
    root.count = 10;
    nodes.Add(root);
    wide.SetNodes(nodes);
    MeshAnimationController controller(10, 1, 1);
    // Asked for out of order on purpose: the requests 5, 2, 9 have to be kept as 2, 5, 9.
    for (int i : {5, 2, 9})
        controller.GetSubobjectMatrix(gMeshEvaluationContext, i, Matrix::ONE, wide, 1.0f);
    ASSERT_EQ(controller.GetWatchedCount(), 3);
    EXPECT_EQ(controller.GetWatched(0).subobject, 2u);
    EXPECT_EQ(controller.GetWatched(1).subobject, 5u);
    EXPECT_EQ(controller.GetWatched(2).subobject, 9u);
    // The clock is not stepped between here and the repeated request, so both fall in the same
    // frame and the count must not move.
    const uint32_t evaluations = controller.GetEvaluationCount();
    controller.GetSubobjectMatrix(gMeshEvaluationContext, 5, Matrix::ONE, wide, 1.0f);
    EXPECT_EQ(controller.GetEvaluationCount(), evaluations);  // same frame: the cached matrix
    // Index 10 is one past the last subobject and -1 lies before the first. Both give the
    // identity, and neither joins the watched list, whose count stays at 3.
    EXPECT_EQ(controller.GetSubobjectMatrix(gMeshEvaluationContext, 10, Matrix::ONE, wide, 1.0f), Matrix::ONE);
    EXPECT_EQ(controller.GetSubobjectMatrix(gMeshEvaluationContext, -1, Matrix::ONE, wide, 1.0f), Matrix::ONE);
    EXPECT_EQ(controller.GetWatchedCount(), 3);
}

TEST_F(ArmTest, AHierarchyWithoutNodesIsNeverEvaluated)
{
    MeshHierarchy bare = MakeTwoBoneArm();
    bare.ClearNodes();
    controller_.Evaluate(gMeshEvaluationContext, Matrix::ONE, bare, 1.0f);
    // Compared exactly, without a tolerance, since no pose is multiplied into this matrix.
    EXPECT_EQ(controller_.GetPalette()[1], Matrix3x4::ONE);
}

// Four subobjects: 0 and 3 belong to the node "body" [0, 4), 1 and 2 to its
// child "turret" [1, 3). A track on "body" turns every subobject it reaches
// by 90 degrees; one on "turret" holds its subobjects at rest.
class NodeTreeTest : public ::testing::Test {
protected:
    NodeTreeTest()
    {
        hierarchy_.Resize(4, 4);
        const char* names[] = {"Hull", "Ring", "Gun", "Flag"};
        for (uint32_t i = 0; i < 4; ++i) {
            hierarchy_.Subobject(i).name = names[i];
            // Bone i belongs to subobject i, so the palette index in the checks below is also the
            // subobject index.
            hierarchy_.Subobject(i).bone = int8_t(i);
        }
        DynArray<MeshNode> nodes;
        MeshNode body;
        body.name = "body";
        body.count = 4;
        // An index into the node array, so the turret has to be added second for this link to
        // reach it.
        body.firstChild = 1;
        nodes.Add(body);
        MeshNode turret;
        turret.name = "turret";
        // First 1 and count 2 cover subobjects 1 and 2, a range inside the body's own 0 to 3.
        // Subobject 3 therefore follows the child's range but belongs to the body again.
        turret.first = 1;
        turret.count = 2;
        nodes.Add(turret);
        hierarchy_.SetNodes(nodes);
    }
    // A quarter turn about z takes the point (1, 0, 0) to (0, 1, 0).
    bool Turned(int bone) const
    {
        return Near(Skin(controller_.GetPalette()[bone], Vector(1, 0, 0, 1)), Vector(0, 1, 0, 1));
    }
    bool AtRest(int bone) const
    {
        return Near(Skin(controller_.GetPalette()[bone], Vector(1, 0, 0, 1)), Vector(1, 0, 0, 1));
    }

    TestClock clock_;
    MeshHierarchy hierarchy_;
    MeshAnimationController controller_{4, 4, 2};
    // Keys all four subobjects, so Ring and Gun would turn too if the body's track reached them;
    // their staying at rest is what shows that it is hidden.
    AnimationHandle turn_ = MakeAnimation("Turn", {{"Hull", {{0.0f, RotationZ(90)}}, {}, {}},
                                                   {"Ring", {{0.0f, RotationZ(90)}}, {}, {}},
                                                   {"Gun", {{0.0f, RotationZ(90)}}, {}, {}},
                                                   {"Flag", {{0.0f, RotationZ(90)}}, {}, {}}});
    // Keys of 0 degrees drive Ring and Gun actively to their rest pose, which leaves Hull and Flag
    // to the body's track.
    AnimationHandle hold_ =
        MakeAnimation("Hold", {{"Ring", {{0.0f, RotationZ(0)}}, {}, {}}, {"Gun", {{0.0f, RotationZ(0)}}, {}, {}}});
};

TEST_F(NodeTreeTest, AChildTrackHidesItsAncestorsAndTheParentResumesAfterIt)
{
    ASSERT_TRUE(controller_.AttachTrack(hierarchy_, "body", new KeyframeAnimation(turn_.get(), Params(0.0f), 1.0f)));
    ASSERT_TRUE(controller_.AttachTrack(hierarchy_, "turret", new KeyframeAnimation(hold_.get(), Params(0.0f), 1.0f)));
    controller_.Evaluate(gMeshEvaluationContext, Matrix::ONE, hierarchy_, 1.0f);
    EXPECT_TRUE(Turned(0));
    EXPECT_TRUE(AtRest(1));  // the child's track of weight 1 hides the body's
    EXPECT_TRUE(AtRest(2));
    // After the child the body's own subobject is driven by the body's track
    // at its own weight again, not at what the child's group left of it.
    EXPECT_TRUE(Turned(3));
}

TEST_F(NodeTreeTest, AProceduralTrackActsOnlyOnItsNodesFirstSubobject)
{
    auto* aim = new ProceduralTargetingAnimation(Params(0.0f));
    ASSERT_TRUE(controller_.AttachTrack(hierarchy_, "turret", aim));
    // The controller owns the track by now, but the pointer stays good for steering it while the
    // track is attached.
    aim->SetRotationVector(Vector(0, 90, 0, 0), true);  // yaw 90 degrees, held there
    controller_.Evaluate(gMeshEvaluationContext, Matrix::ONE, hierarchy_, 1.0f);
    // Yaw 90 about y takes x to -z.
    EXPECT_TRUE(Near(Skin(controller_.GetPalette()[1], Vector(1, 0, 0, 1)), Vector(0, 0, -1, 1)));
    // Subobject 2 is the turret's second one and 0 lies in the parent node; neither may pick up
    // the yaw.
    EXPECT_TRUE(AtRest(2));
    EXPECT_TRUE(AtRest(0));
}

// Controllers are locals of the test bodies here, so they are gone before the fixture and its
// scene are torn down.
class MountTest : public scenetest::SceneTest {
protected:
    TestClock clock_;
    MeshHierarchy hierarchy_ = MakeTwoBoneArm();
};

TEST_F(MountTest, MountedEntitiesFollowTheirSubobjectAndDropOutWhenDestroyed)
{
    // Has to exist before the calls whose messages are looked up below.
    scenetest::ConsoleCapture console;
    MeshAnimationController controller(2, 2, 1);
    Entity* first = Make(nullptr, "first");
    Entity* second = Make(nullptr, "second");
    ASSERT_TRUE(controller.MountToSubobject(1, first, Translation(0, 0, 1), 0));
    // An entity can be mounted once at a time; even the subobject it already sits on is refused
    // until it is unmounted.
    EXPECT_FALSE(controller.MountToSubobject(1, first, Matrix::ONE, 0));
    EXPECT_TRUE(console.Contains("Entity first has already been mounted to some other entity"));
    EXPECT_FALSE(controller.MountToSubobject(2, second, Matrix::ONE, 0));  // beyond the two subobjects
    EXPECT_TRUE(console.Contains("Cannot mount entity to bone with 2 index"));
    EXPECT_FALSE(controller.MountToSubobjectByName(hierarchy_, "Leg", second, Matrix::ONE, 0));
    EXPECT_TRUE(console.Contains("Cannot mount entity second because Leg cannot be found"));
    // The two refusals above must leave the entity unmounted, or this mount would fail as well.
    ASSERT_TRUE(controller.MountToSubobjectByName(hierarchy_, "Root", second, Matrix::ONE, 0));

    controller.Evaluate(gMeshEvaluationContext, Translation(10, 0, 0), hierarchy_, 1.0f);
    // offset (0, 0, 1), then the arm's rest (0, 1, 0), then the world (10, 0, 0).
    EXPECT_TRUE(scenetest::VectorNear(first->GetGlobalPosition(), Vector(10, 1, 1, 1)));
    EXPECT_TRUE(scenetest::VectorNear(second->GetGlobalPosition(), Vector(10, 0, 0, 1)));

    // Destroyed without an Unmount: the next evaluation has to notice this, drop the mount and
    // still move the remaining entity.
    gEntityManager.DestroyEntity(first);
    clock_.Step(0.1f);
    controller.Evaluate(gMeshEvaluationContext, Translation(20, 0, 0), hierarchy_, 1.0f);
    EXPECT_EQ(controller.GetMountCount(), 1);
    EXPECT_TRUE(scenetest::VectorNear(second->GetGlobalPosition(), Vector(20, 0, 0, 1)));

    // Unmounting clears the entity's mounted state, so the mount that follows is accepted.
    controller.Unmount(second);
    EXPECT_FALSE(second->IsMounted());
    EXPECT_TRUE(controller.MountToSubobject(0, second, Matrix::ONE, 0));
}

// An evaluation that leaves a mount where it stands does not place it again;
// one that finds it moved by someone else puts it back, and a moving mesh
// still carries it along.
TEST_F(MountTest, AStillMountStaysAndAMovedOneIsPutBack)
{
    MeshAnimationController controller(2, 2, 1);
    Entity* mounted = Make(nullptr, "mounted");
    ASSERT_TRUE(controller.MountToSubobject(1, mounted, Translation(0, 0, 1), 0));
    const Vector expected(10, 1, 1, 1);
    controller.Evaluate(gMeshEvaluationContext, Translation(10, 0, 0), hierarchy_, 1.0f);
    EXPECT_TRUE(scenetest::VectorNear(mounted->GetGlobalPosition(), expected));
    // The world matrix is the same as before, so the entity has to hold its place over further
    // frames.
    for (int frame = 0; frame < 2; ++frame) {
        clock_.Step(0.1f);
        controller.Evaluate(gMeshEvaluationContext, Translation(10, 0, 0), hierarchy_, 1.0f);
        EXPECT_TRUE(scenetest::VectorNear(mounted->GetGlobalPosition(), expected));
    }
    // The mesh stands still, so the controller can notice this move only by looking at where the
    // entity really is, not by comparing its own matrices from frame to frame.
    mounted->SetGlobalPosition(Vector(-5, 0, 0, 1));
    clock_.Step(0.1f);
    controller.Evaluate(gMeshEvaluationContext, Translation(10, 0, 0), hierarchy_, 1.0f);
    EXPECT_TRUE(scenetest::VectorNear(mounted->GetGlobalPosition(), expected)) << "put back";
    clock_.Step(0.1f);
    controller.Evaluate(gMeshEvaluationContext, Translation(12, 0, 0), hierarchy_, 1.0f);
    EXPECT_TRUE(scenetest::VectorNear(mounted->GetGlobalPosition(), Vector(12, 1, 1, 1))) << "carried along";
    // The entity outlives this local controller, so it is released while the controller still
    // exists.
    controller.Unmount(mounted);
}

}  // namespace
