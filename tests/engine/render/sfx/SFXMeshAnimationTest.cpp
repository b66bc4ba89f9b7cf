// An effect's mesh element plays its template's animation on the bone
// "root", held at the element's "AnimationProgress": the two-bone arm's
// "Swing" turns the arm a quarter turn over its length, and an element whose
// animation the template does not have draws its mesh unposed.

#include "engine/core/files/TestSupport.h"
#include "engine/scene/mesh/MeshTestSupport.h"
#include "scene/mesh/MeshAnimationController.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXElementDefinitions.h"
#include "scene/sfx/SFXElementInstances.h"
#include "scene/sfx/SFXRenderObject.h"

#include "render/RendererFeature.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace meshtest;

class SFXMeshAnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        arm_ = new MeshTemplate();
        arm_->AddReference();
        arm_->SetHierarchy(new MeshHierarchy(MakeTwoBoneArm()));
        DynArray<MeshTemplateAnimationDefinition> animations;
        animations.Add(MeshTemplateAnimationDefinition("Swing", "Arm/Swing", 2.0f));
        arm_->SetAnimations(animations);
        swing_ = MakeAnimation("Arm/Swing", {{"Arm", {{0.0f, RotationZ(0)}, {1.0f, RotationZ(90)}}, {}, {}}});
        arm_->SetAnimationResourcesForTools({swing_.get()});
    }
    void TearDown() override
    {
        for (SFXRenderObject* object : objects_)
            object->Release();
        definitions_.clear();
        arm_->SetAnimationResourcesForTools({});
        arm_->ReleaseReference();
    }
    // One mesh element of the arm playing `animation`, its progress running
    // from 0 to 1 over one second (the definition outlives the object).
    SFXMeshElementInstance* Play(const char* animation)
    {
        definitions_.push_back(std::make_unique<SFXDefinition>());
        SFXDefinition& definition = *definitions_.back();
        auto* mesh = new SFXMeshElementDefinition;
        mesh->animation = NameString(animation);
        mesh->animationProgress.SetConstant(Vector(1, 1, 1, 1));
        mesh->animationProgress.AddKey(0, Vector(0, 0, 0, 0));
        mesh->animationProgress.AddKey(1024, Vector(1, 1, 1, 1));
        definition.elements.Add(mesh);
        definition.PrepareAll(0);
        mesh->HoldTemplateForTools(arm_);
        auto* object = new SFXRenderObject(1, nullptr, SFXOBJECT_NO_SECTOR_GRID | SFXOBJECT_CLOCK_A, false);
        object->SetDefinition(&definition, Matrix::ONE, false);
        object->Start(false, false);
        objects_.push_back(object);
        return static_cast<SFXMeshElementInstance*>(object->GetInstance(0));
    }
    static void Advance(float seconds)
    {
        FrameClocks clocks;
        clocks.stepA = seconds;
        SFXRenderObject::AdvanceAll(clocks);
    }

    testsupport::ConsoleCapture console_;
    MeshTemplate* arm_ = nullptr;
    AnimationHandle swing_;
    std::vector<std::unique_ptr<SFXDefinition>> definitions_;
    std::vector<SFXRenderObject*> objects_;
};

TEST_F(SFXMeshAnimationTest, TheArmSwingsWithTheElementsProgress)
{
    SFXMeshElementInstance* instance = Play("Swing");
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->GetController(), nullptr);

    // Half way the arm has turned 45 degrees about its root, one unit up.
    Advance(0.5f);
    ASSERT_EQ(instance->GetBoneCount(), 2u);
    ASSERT_NE(instance->GetBones(), nullptr);
    EXPECT_TRUE(Near(Skin(instance->GetBones()[1], Vector(0, 2, 0, 1)), Vector(-0.70711f, 1.70711f, 0, 1)));
    // At the end of the envelope the quarter turn is complete.
    Advance(0.5f);
    EXPECT_TRUE(Near(Skin(instance->GetBones()[1], Vector(0, 2, 0, 1)), Vector(-1, 1, 0, 1)));
}

TEST_F(SFXMeshAnimationTest, AnAnimationTheTemplateLacksLeavesTheMeshUnposed)
{
    SFXMeshElementInstance* instance = Play("Dance");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetController(), nullptr);
    Advance(0.5f);
    EXPECT_EQ(instance->GetBones(), nullptr);
    EXPECT_EQ(instance->GetBoneCount(), 0u);
}

}  // namespace
