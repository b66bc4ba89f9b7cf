// Root-animation replication of mesh entities: a mesh playing an animation
// on its root node sends {index, loop, attack time} and the progress to two
// slots of its replication target, and a replica reading those slots starts
// the animation once and follows the progress. The replicated properties are
// an in-memory store standing in for the multiplayer layer's.

#include "engine/scene/mesh/MeshTestSupport.h"

#include "engine/scene/SceneTestSupport.h"

#include "engine/scene/mesh/MeshSourceTestSupport.h"

#include "scene/mesh/MeshAnimationController.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshTemplate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

using namespace meshtest;

namespace {

constexpr uint32_t kAnimSlot = 3;
constexpr uint32_t kProgressSlot = 4;

// Replicated properties by slot; a value equal to the stored one (floats
// within 0.001) is no change.
class SlotStore : public EntityReplicationDescriptor {
public:
    std::map<uint32_t, ReplicatedAnim> anims;
    std::map<uint32_t, float> floats;
    int setCalls = 0;

    bool SetAnim(uint32_t slot, const ReplicatedAnim& value) override
    {
        ++setCalls;
        auto found = anims.find(slot);
        if (found != anims.end() && found->second.index == value.index && found->second.flags == value.flags &&
            found->second.time == value.time)
            return false;
        anims[slot] = value;
        return true;
    }
    bool SetFloat(uint32_t slot, float value, bool) override
    {
        ++setCalls;
        auto found = floats.find(slot);
        if (found != floats.end() && std::fabs(found->second - value) < 0.001f)
            return false;
        floats[slot] = value;
        return true;
    }
    ReplicatedAnim GetAnim(uint32_t slot) const override
    {
        auto found = anims.find(slot);
        return found != anims.end() ? found->second : ReplicatedAnim();
    }
    float GetFloat(uint32_t slot) const override
    {
        auto found = floats.find(slot);
        return found != floats.end() ? found->second : 0.0f;
    }
};

uint64_t Bit(uint32_t slot)
{
    return uint64_t(1) << slot;
}

class MeshReplicationTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        armTemplate_ = Hold(MakeMeshTemplate(kArmSource));
        // Sorted by name: index 0 "Lift" (1 s), index 1 "Swing" (2 s), both loaded.
        DynArray<MeshTemplateAnimationDefinition> definitions;
        definitions.Add(MeshTemplateAnimationDefinition("Lift", "Arm/Lift", 1.0f));
        definitions.Add(MeshTemplateAnimationDefinition("Swing", "Arm/Swing", 2.0f));
        armTemplate_->SetAnimations(definitions);
        swing_ = MakeAnimation("Arm/Swing", {{"Arm", {{0.0f, RotationZ(0)}, {1.0f, RotationZ(90)}}, {}, {}}});
        lift_ = MakeAnimation("Arm/Lift", {{"Arm", {}, {{0.0f, Vector(0, 1, 0, 0)}, {1.0f, Vector(0, 2, 0, 0)}}, {}}});
        armTemplate_->SetAnimationResourcesForTools({lift_.get(), swing_.get()});
        AnimationClocks::SetClock(ANIMATIONCLOCK_SMOOTHGAMEPLAY, &smoothGameplay_);

        target_ = Make(nullptr, "avatar");
        target_->SetReplicationDescriptor(&store_);
    }
    void TearDown() override
    {
        AnimationClocks::SetClock(ANIMATIONCLOCK_SMOOTHGAMEPLAY, nullptr);
        armTemplate_->SetAnimationResourcesForTools({});
        SceneTest::TearDown();
    }
    MeshEntity* MakeMesh(MeshTemplate* meshTemplate = nullptr)
    {
        return static_cast<MeshEntity*>(MakeFrom(meshTemplate ? meshTemplate : armTemplate_, nullptr, nullptr, 0));
    }
    // A sender playing the animation on "root" with the given flags.
    MeshEntity* MakeSender(const char* animation, uint32_t flags, float attackTime)
    {
        MeshEntity* mesh = MakeMesh();
        AnimationParams params;
        params.flags = flags;
        params.attackTime = attackTime;
        EXPECT_TRUE(mesh->StartAnimation("root", animation, &params));
        mesh->SetReplicationTarget(target_, uint8_t(kAnimSlot), uint8_t(kProgressSlot));
        return mesh;
    }
    static AnimationTrack* RootTrack(MeshEntity* mesh, int index = 0)
    {
        return mesh->GetAnimationController()->GetTrack(0, index);
    }

    TestClock clock_;
    ManualAnimationClock smoothGameplay_;
    MeshTemplate* armTemplate_ = nullptr;
    AnimationHandle swing_;
    AnimationHandle lift_;
    SlotStore store_;
    Entity* target_ = nullptr;
};

TEST_F(MeshReplicationTest, ARootAnimationReachesTheTargetSlotsWithThisFramesProgress)
{
    MeshEntity* sender = MakeSender("Swing", ANIMFLAG_LOOP, 0.3f);
    // 0.5 s into the 2-s Swing: progress 0.25, known only once this frame's
    // evaluation has run.
    clock_.Step(0.5f);
    sender->ReplicateRootAnimation();

    ASSERT_EQ(store_.anims.count(kAnimSlot), 1u);
    const ReplicatedAnim sent = store_.anims[kAnimSlot];
    EXPECT_EQ(sent.index, 1);
    EXPECT_EQ(sent.flags, ANIMFLAG_LOOP);
    EXPECT_FLOAT_EQ(sent.time, 0.3f);
    EXPECT_NEAR(store_.floats[kProgressSlot], 0.25f, 1e-4f);
    EXPECT_EQ(target_->GetChangedPropertiesMask(), Bit(kAnimSlot) | Bit(kProgressSlot));
    EXPECT_EQ(sender->GetAnimationController()->GetEvaluatedFrame(), AnimationClocks::GetFrameCounter());

    // The same state again marks nothing; a new progress marks its slot only.
    target_->ClearReplicationMarks();
    sender->ReplicateRootAnimation();
    EXPECT_EQ(target_->GetChangedPropertiesMask(), 0u);
    clock_.Step(0.5f);
    sender->ReplicateRootAnimation();
    EXPECT_EQ(target_->GetChangedPropertiesMask(), Bit(kProgressSlot));
    EXPECT_NEAR(store_.floats[kProgressSlot], 0.5f, 1e-4f);

    // A one-shot animation sends no loop flag.
    MeshEntity* once = MakeSender("Lift", 0, 0.0f);
    once->ReplicateRootAnimation();
    EXPECT_EQ(store_.anims[kAnimSlot].index, 0);
    EXPECT_EQ(store_.anims[kAnimSlot].flags, 0);
}

TEST_F(MeshReplicationTest, NothingIsReplicatedWithoutTargetControllerOrRunningRootTrack)
{
    MeshTemplate* rigid = Hold(MakeMeshTemplate(R"({"parts": [{"shape": "box"}]})"));
    struct Case {
        const char* name;
        MeshEntity* mesh;
    };
    MeshEntity* noController = MakeMesh(rigid);
    ASSERT_EQ(noController->GetAnimationController(), nullptr);
    noController->SetReplicationTarget(target_, uint8_t(kAnimSlot), uint8_t(kProgressSlot));
    MeshEntity* noTrack = MakeMesh();
    noTrack->SetReplicationTarget(target_, uint8_t(kAnimSlot), uint8_t(kProgressSlot));
    MeshEntity* stopping = MakeSender("Swing", ANIMFLAG_LOOP, 0.0f);
    stopping->StopAllAnimations("root", 0.5f);
    MeshEntity* noTarget = MakeSender("Swing", ANIMFLAG_LOOP, 0.0f);
    noTarget->SetReplicationTarget(nullptr, uint8_t(kAnimSlot), uint8_t(kProgressSlot));
    MeshEntity* deadTarget = MakeSender("Swing", ANIMFLAG_LOOP, 0.0f);
    Entity* gone = Make(nullptr, "gone");
    deadTarget->SetReplicationTarget(gone, uint8_t(kAnimSlot), uint8_t(kProgressSlot));
    gone->DeleteMe();
    ASSERT_EQ(deadTarget->GetReplicationTarget(), nullptr);

    const Case cases[] = {{"no controller", noController},
                          {"no root track", noTrack},
                          {"root track stopping", stopping},
                          {"no target", noTarget},
                          {"target destroyed", deadTarget}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock_.Step(0.1f);
        c.mesh->ReplicateRootAnimation();
        EXPECT_EQ(store_.setCalls, 0);
        EXPECT_EQ(target_->GetChangedPropertiesMask(), 0u);
    }
}

TEST_F(MeshReplicationTest, AReplicaStartsAnIndexOnceOnTheSmoothGameplayClock)
{
    MeshEntity* replica = MakeMesh();
    MeshAnimationController* controller = replica->GetAnimationController();

    // Nothing replicated yet: the record reads index 255.
    replica->OnReplicatedAnim(target_, kAnimSlot);
    EXPECT_EQ(controller->GetTrackCount(0), 0);

    store_.anims[kAnimSlot] = ReplicatedAnim{0.3f, 1, ANIMFLAG_LOOP};
    replica->OnReplicatedAnim(target_, kAnimSlot);
    ASSERT_EQ(controller->GetTrackCount(0), 1);
    const AnimationParams& started = RootTrack(replica)->GetParams();
    EXPECT_EQ(started.flags, ANIMFLAG_LOOP | ANIMFLAG_SMOOTHGAMEPLAYTIME);
    EXPECT_EQ(started.id, 1u);  // Id -1 takes the animation index
    EXPECT_EQ(started.animationIndex, 1);
    EXPECT_FLOAT_EQ(started.attackTime, 0.3f);
    EXPECT_FLOAT_EQ(started.autoFinishTime, 0.2f);
    EXPECT_FLOAT_EQ(started.speedMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(started.overrideProgress, -1.0f);  // no progress received yet
    EXPECT_FLOAT_EQ(started.startTimeOffset, 0.0f);
    EXPECT_EQ(replica->GetLastReplicatedAnimIndex(), 1);

    // The replica's clock is the smooth gameplay clock, not the game clock.
    clock_.Step(1.0f);
    smoothGameplay_.Advance(0.5f);
    replica->UpdateMountedObjects();
    EXPECT_NEAR(RootTrack(replica)->GetProgress(), 0.25f, 1e-4f);

    // The same index again, or index 255, starts nothing.
    const ReplicatedAnim ignored[] = {{0.3f, 1, ANIMFLAG_LOOP}, {0.0f, 1, 0}, {0.1f, 255, 0}};
    for (const ReplicatedAnim& record : ignored) {
        SCOPED_TRACE(int(record.index));
        store_.anims[kAnimSlot] = record;
        replica->OnReplicatedAnim(target_, kAnimSlot);
        EXPECT_EQ(controller->GetTrackCount(0), 1);
        EXPECT_EQ(replica->GetLastReplicatedAnimIndex(), 1);
    }

    // A new index starts its animation, which displaces the old one.
    store_.anims[kAnimSlot] = ReplicatedAnim{0.0f, 0, 0};
    replica->OnReplicatedAnim(target_, kAnimSlot);
    EXPECT_EQ(replica->GetLastReplicatedAnimIndex(), 0);
    RootTrackState state;
    ASSERT_TRUE(controller->GetRootTrackState(state));
    EXPECT_EQ(state.animationIndex, 0);
    EXPECT_FALSE(state.loop);

    // A source without replicated properties reads index 255.
    Entity* local = Make(nullptr, "local");
    MeshEntity* other = MakeMesh();
    other->OnReplicatedAnim(local, kAnimSlot);
    other->OnReplicatedAnim(nullptr, kAnimSlot);
    EXPECT_EQ(other->GetAnimationController()->GetTrackCount(0), 0);
}

TEST_F(MeshReplicationTest, AReplicaFollowsTheReplicatedProgress)
{
    // A progress received before the animation holds the track it starts.
    MeshEntity* replica = MakeMesh();
    store_.floats[kProgressSlot] = 0.75f;
    replica->OnReplicatedAnimProgress(target_, kProgressSlot);
    EXPECT_FLOAT_EQ(replica->GetRootAnimProgress(), 0.75f);
    store_.anims[kAnimSlot] = ReplicatedAnim{0.0f, 1, ANIMFLAG_LOOP};
    replica->OnReplicatedAnim(target_, kAnimSlot);
    EXPECT_FLOAT_EQ(RootTrack(replica)->GetParams().overrideProgress, 0.75f);

    // The clock runs on, the track stays where the progress says: 0.75 of
    // 90 degrees turns the arm's tip (0, 2) to 67.5 degrees.
    clock_.Step(0.4f);
    smoothGameplay_.Advance(0.4f);
    replica->UpdateMountedObjects();
    EXPECT_NEAR(RootTrack(replica)->GetProgress(), 0.75f, 1e-4f);
    const float angle = 67.5f * 3.14159265f / 180.0f;
    const Vector tip = Skin(replica->GetAnimationController()->GetPalette()[1], Vector(0, 2, 0, 1));
    EXPECT_TRUE(Near(tip, Vector(-std::sin(angle), 1.0f + std::cos(angle), 0, 1)));

    store_.floats[kProgressSlot] = 0.1f;
    replica->OnReplicatedAnimProgress(target_, kProgressSlot);
    EXPECT_FLOAT_EQ(RootTrack(replica)->GetParams().overrideProgress, 0.1f);
}

TEST_F(MeshReplicationTest, AReplicaKeepsStepWithTheMeshItReplicates)
{
    // Sender -> target's slots -> replica, as the multiplayer layer relays
    // them (animation first, then progress); the replica's own clocks stand
    // still, so every progress it shows came through the slots.
    MeshEntity* sender = MakeSender("Swing", ANIMFLAG_LOOP, 0.0f);
    MeshEntity* replica = MakeMesh();
    const float steps[] = {0.5f, 0.7f, 1.3f};  // progress 0.25, 0.6, 0.25 (wrapped)
    for (float step : steps) {
        SCOPED_TRACE(step);
        clock_.Step(step);
        sender->ReplicateRootAnimation();
        replica->OnReplicatedAnim(target_, kAnimSlot);
        replica->OnReplicatedAnimProgress(target_, kProgressSlot);
        replica->UpdateMountedObjects();
        ASSERT_EQ(replica->GetAnimationController()->GetTrackCount(0), 1);
        EXPECT_NEAR(RootTrack(replica)->GetProgress(), RootTrack(sender)->GetProgress(), 1e-4f);
    }
}

TEST_F(MeshReplicationTest, TheEncodedRootStateIsIndexLoopAndProgressInTwoBytes)
{
    MeshTemplate* rigid = Hold(MakeMeshTemplate(R"({"parts": [{"shape": "box"}]})"));
    EXPECT_EQ(MakeMesh(rigid)->GetReplicatedEncAnimData(), 0x7Fu);  // no controller: index none
    EXPECT_EQ(MakeMesh()->GetReplicatedEncAnimData(), 0x7Fu);       // no root track

    MeshEntity* looping = MakeSender("Swing", ANIMFLAG_LOOP, 0.0f);
    MeshEntity* once = MakeSender("Lift", 0, 0.0f);
    clock_.Step(0.5f);
    looping->UpdateMountedObjects();
    once->UpdateMountedObjects();
    // Swing: index 1 | loop bit 0x80, progress 0.25 -> trunc(63.75 + 0.5) = 64.
    EXPECT_EQ(looping->GetReplicatedEncAnimData(), 0x81u | (64u << 8));
    // Lift: index 0, progress 0.5 -> trunc(127.5 + 0.5) = 128.
    EXPECT_EQ(once->GetReplicatedEncAnimData(), 0x00u | (128u << 8));
}

}  // namespace
