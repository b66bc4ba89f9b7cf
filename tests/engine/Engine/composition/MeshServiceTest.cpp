// The meshes' part of the Game's animation lists, as the engine installs
// them: a mesh enabled for root-animation replication sends its root track to
// its target when the Game runs the frame list, and stops when disabled; a
// hidden mesh whose procedural aim turns is evaluated by the step list until
// its rotation stops.

#include "engine/scene/mesh/MeshTestSupport.h"

#include "engine/scene/SceneTestSupport.h"

#include "engine/scene/mesh/MeshSourceTestSupport.h"

#include "Engine/composition/MeshEngineServices.h"
#include "Engine/loop/Game.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <gtest/gtest.h>

#include <string>

using namespace meshtest;

namespace {

// Replicated properties that keep the last value of each kind.
class LastValues : public EntityReplicationDescriptor {
public:
    ReplicatedAnim anim;
    float progress = -1.0f;
    int sets = 0;
    bool SetAnim(uint32_t, const ReplicatedAnim& value) override
    {
        ++sets;
        anim = value;
        return true;
    }
    bool SetFloat(uint32_t, float value, bool) override
    {
        ++sets;
        progress = value;
        return true;
    }
    ReplicatedAnim GetAnim(uint32_t) const override { return anim; }
    float GetFloat(uint32_t) const override { return progress; }
};

class MeshServiceTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        InstallMeshServices();
        // The tests' own clock and frames instead of the Game's.
        AnimationClocks::SetClock(ANIMATIONCLOCK_GAME, &clock_.Clock());
        AnimationClocks::SetFrameCounterSource(nullptr);

        armTemplate_ = Hold(MakeMeshTemplate(kArmSource));
        DynArray<MeshTemplateAnimationDefinition> definitions;
        definitions.Add(MeshTemplateAnimationDefinition("Swing", "Arm/Swing", 2.0f));
        armTemplate_->SetAnimations(definitions);
        swing_ = MakeAnimation("Arm/Swing", {{"Arm", {{0.0f, RotationZ(0)}, {1.0f, RotationZ(90)}}, {}, {}}});
        armTemplate_->SetAnimationResourcesForTools({swing_.get()});
    }
    void TearDown() override
    {
        gEntityManager.SetGameHooks(nullptr);
        gGame.GetUpdateLists().ClearLists();
        armTemplate_->SetAnimationResourcesForTools({});
        SceneTest::TearDown();
    }

    TestClock clock_;
    MeshTemplate* armTemplate_ = nullptr;
    AnimationHandle swing_;
};

TEST_F(MeshServiceTest, TheFrameAnimationListReplicatesEnabledMeshesUntilDisabled)
{
    auto* mesh = static_cast<MeshEntity*>(MakeFrom(armTemplate_, nullptr, nullptr, 0));
    AnimationParams params;
    params.flags = ANIMFLAG_LOOP;
    params.attackTime = 0.0f;
    ASSERT_TRUE(mesh->StartAnimation("root", "Swing", &params));
    Entity* target = Make(nullptr, "avatar");
    LastValues values;
    target->SetReplicationDescriptor(&values);

    // Enabling twice lists the mesh once.
    EnableRootAnimationReplication(mesh, target, 5, 6);
    EnableRootAnimationReplication(mesh, target, 5, 6);
    EXPECT_EQ(gGame.GetUpdateLists().GetFrameAnimationList().Count(), 1);

    clock_.Step(0.5f);
    gGame.GetUpdateLists().RunFrameAnimationList();
    EXPECT_EQ(values.sets, 2);
    EXPECT_EQ(values.anim.index, 0);
    EXPECT_EQ(values.anim.flags, ANIMFLAG_LOOP);
    EXPECT_NEAR(values.progress, 0.25f, 1e-4f);
    EXPECT_EQ(target->GetChangedPropertiesMask(), (uint64_t(1) << 5) | (uint64_t(1) << 6));

    // Other entities in the list are passed over.
    Entity* plain = Make(nullptr, "plain");
    gGame.GetUpdateLists().AddToFrameAnimationList(plain);
    clock_.Step(0.5f);
    gGame.GetUpdateLists().RunFrameAnimationList();
    EXPECT_EQ(values.sets, 4);
    EXPECT_NEAR(values.progress, 0.5f, 1e-4f);

    DisableRootAnimationReplication(mesh);
    EXPECT_EQ(mesh->GetReplicationTarget(), nullptr);
    clock_.Step(0.5f);
    gGame.GetUpdateLists().RunFrameAnimationList();
    EXPECT_EQ(values.sets, 4);
    EXPECT_FALSE(gGame.GetUpdateLists().GetFrameAnimationList().Contains(mesh));
}

// Counts the rotation events of its entity's procedural aim.
class RotationEvents : public EntityDelegate {
public:
    int starts = 0;
    int stops = 0;
    void OnProceduralTargetingRotationStart(Entity*) override { ++starts; }
    void OnProceduralTargetingRotationStop(Entity*) override { ++stops; }
};

TEST_F(MeshServiceTest, TheStepAnimationListKeepsAHiddenMeshAimingUntilItsRotationStops)
{
    // Entities reach the Game's lists through its hooks.
    gEntityManager.SetGameHooks(&gGame.GetUpdateLists());
    auto* mesh = static_cast<MeshEntity*>(MakeFrom(armTemplate_, nullptr, "turret", 0));
    auto* events = new RotationEvents;
    mesh->SetDelegate(events);
    ProceduralTargetingAnimation* aim = mesh->StartProceduralTargetingAnimation("root", ANIMFLAG_GAMETIME);
    ASSERT_NE(aim, nullptr);
    aim->SetRotationCallbackListener(mesh);
    aim->SetTargetPoint(Vector(10, 0, 0, 1), true);
    mesh->Hide(false);

    // Nothing draws a hidden mesh; the evaluations of its last drawn frames start the turn.
    for (int i = 0; i < 4 && events->starts == 0; ++i) {
        clock_.Step(0.1f);
        mesh->UpdateMountedObjects();
    }
    ASSERT_EQ(events->starts, 1);
    const WeakEntityList& steps = gGame.GetUpdateLists().GetStepAnimationList();
    ASSERT_TRUE(steps.Contains(mesh));

    // From here only the step list evaluates it: the aim keeps turning
    // towards the target until it stops there and leaves the list.
    float yaw = aim->GetRotationVector().y;
    bool turned = false;
    for (int i = 0; i < 40 && events->stops == 0; ++i) {
        clock_.Step(0.1f);
        gGame.GetUpdateLists().RunStepAnimationList();
        turned = turned || aim->GetRotationVector().y > yaw;
        yaw = aim->GetRotationVector().y;
    }
    EXPECT_TRUE(turned);
    EXPECT_EQ(events->stops, 1);
    EXPECT_NEAR(aim->GetRotationVector().y, 90.0f, 2.0f);
    EXPECT_FALSE(steps.Contains(mesh));
}

}  // namespace
