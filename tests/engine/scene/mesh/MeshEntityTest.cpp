// Mesh entities made by the entity manager from mesh templates built in
// memory: shader presets and their fallbacks, colours, animations started by
// name and index, mounting, and the palette their render objects receive
// (no renderer runs, so render commands apply at once).

#include "engine/scene/mesh/MeshTestSupport.h"

#include "engine/scene/SceneTestSupport.h"

#include "engine/scene/mesh/MeshSourceTestSupport.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "render/mesh/MeshRenderData.h"
#include "scene/mesh/MeshAnimationController.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshRenderingContext.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace meshtest;

namespace {

// The order matters to the tests, which compare indices: presets count 0, 1, 2 as listed, and the
// arm is subobject 1 with its joint at (0, 1, 0).
const char* const kArm = R"({
  "presets": ["Default", "iPad2", "Night"],
  "subobjects": [{"name": "Root", "bone": true}, {"name": "Arm", "parent": "Root", "bone": true, "translation": [0, 1, 0]}],
  "nodes": [{"name": "root", "first": "Root", "count": 2}],
  "parts": [{"shape": "box", "subobject": "Root"}, {"shape": "box", "at": [0, 0.5, 0], "subobject": "Arm"}]
})";

class MeshEntityTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        // The scene has to be set up before a template can be held in it.
        SceneTest::SetUp();
        meshTemplate_ = Hold(MakeMeshTemplate(kArm));
        // Two animations: "Swing" (loaded) and "Broken" (its file is missing).
        DynArray<MeshTemplateAnimationDefinition> definitions;
        // The order gives the indices, "Broken" 0 and "Swing" 1, and a list of animation resources
        // has to follow the same order.
        definitions.Add(MeshTemplateAnimationDefinition("Broken", "Arm/Broken", 1.0f));
        definitions.Add(MeshTemplateAnimationDefinition("Swing", "Arm/Swing", 2.0f));
        meshTemplate_->SetAnimations(definitions);
        // Only made here, not given to the template; a test that wants to play it hands it over
        // itself and takes it back at its end.
        swing_ = MakeAnimation("Arm/Swing", {{"Arm", {{0.0f, RotationZ(0)}, {1.0f, RotationZ(90)}}, {}, {}}});
    }
    // Without a template this makes the arm mesh from SetUp.
    MeshEntity* MakeMesh(MeshTemplate* meshTemplate = nullptr, uint32_t flags = 0)
    {
        Entity* entity = MakeFrom(meshTemplate ? meshTemplate : meshTemplate_, nullptr, nullptr, flags);
        return static_cast<MeshEntity*>(entity);
    }
    MeshRenderingContext* Context(MeshEntity* mesh)
    {
        return static_cast<MeshRenderingContext*>(mesh->GetRenderingContext());
    }
    TestClock clock_;
    MeshTemplate* meshTemplate_ = nullptr;
    // Keeps the animation alive while the template refers to it through a plain pointer.
    AnimationHandle swing_;
};

TEST_F(MeshEntityTest, AnUnknownPresetFallsBackToTheDefaultNameThenToTheFirst)
{
    MeshEntity* mesh = MakeMesh();
    ASSERT_NE(mesh, nullptr);
    mesh->SetShaderPreset("Night");
    EXPECT_EQ(mesh->GetCurrentShaderPreset(), 2u);
    EXPECT_EQ(Context(mesh)->GetShaderPreset(), 2u);  // sent to the render object
    // The default name is shared by all mesh entities, so the test puts "Default" back at its end.
    // "Sunset" is in no preset list: it falls to index 1 through this name, and to index 0 once
    // the default name is missing too.
    MeshEntity::SetDefaultPresetName("iPad2");
    mesh->SetShaderPreset("Sunset");
    EXPECT_EQ(mesh->GetCurrentShaderPreset(), 1u);
    MeshEntity::SetDefaultPresetName("Missing");
    mesh->SetShaderPreset("Sunset");
    EXPECT_EQ(mesh->GetCurrentShaderPreset(), 0u);
    MeshEntity::SetDefaultPresetName("Default");
}

TEST_F(MeshEntityTest, APresetForAllMeshesSkipsMeshesWithoutItAndReachesNewOnes)
{
    MeshTemplate* other = Hold(MakeMeshTemplate(R"({"presets": ["Default", "Plain"], "parts": [{"shape": "box"}]})"));
    MeshEntity* arm = MakeMesh();
    MeshEntity* plain = MakeMesh(other);
    plain->SetShaderPreset("Plain");
    // The name is matched without regard to case, and it stays in force for meshes made later,
    // until the return call below.
    MeshEntity::TemporarySetShaderPresetForAllMeshes("night", 0);
    EXPECT_EQ(arm->GetCurrentShaderPreset(), 2u);
    EXPECT_EQ(plain->GetCurrentShaderPreset(), 1u);  // no "Night": unchanged
    MeshEntity* later = MakeMesh();
    EXPECT_EQ(later->GetCurrentShaderPreset(), 2u);
    // Each mesh goes back to the preset it had of its own, so the plain one stays at 1 and is not
    // reset to 0. The call also ends the shared override for the tests that follow.
    MeshEntity::ReturnAllMeshesToDefaultShaderPreset();
    EXPECT_EQ(arm->GetCurrentShaderPreset(), 0u);
    EXPECT_EQ(plain->GetCurrentShaderPreset(), 1u);
}

TEST_F(MeshEntityTest, KeepCustomSelectsTheCustomPresetWhateverTheName)
{
    MeshEntity* mesh = MakeMesh();
    mesh->SetCustomTemporaryShaderPreset("IPAD2");
    EXPECT_EQ(mesh->GetCustomTemporaryShaderPreset(), 1);
    // With true the custom preset, index 1, wins over the name given; with false the name decides
    // and "Night" gives index 2.
    mesh->TemporarySetShaderPreset("Night", true);
    EXPECT_EQ(mesh->GetCurrentShaderPreset(), 1u);
    mesh->TemporarySetShaderPreset("Night", false);
    EXPECT_EQ(mesh->GetCurrentShaderPreset(), 2u);
    // "None" is no preset of this mesh; it clears the choice, and 255 is the index that stands for
    // having no custom preset.
    mesh->SetCustomTemporaryShaderPreset("None");
    EXPECT_EQ(mesh->GetCustomTemporaryShaderPreset(), 255);
}

TEST_F(MeshEntityTest, TheSameLocalColourSendsNothing)
{
    MeshEntity* mesh = MakeMesh();
    MeshRenderingContext* context = Context(mesh);
    // Channels of 0 to 255 are scaled to 0 to 1 on the way to the render object.
    mesh->SetLocalColorValue(HDRColor(255, 0, 0, 255, 1.0f));
    EXPECT_EQ(context->GetLocalColor(), Vector(1, 0, 0, 1));
    // A colour that only the render object knows shows whether a command came.
    context->PostLocalColor(Vector(0, 0, 1, 1));
    // The entity compares with its own last colour, still red, and sends nothing, so the blue
    // planted in the render object survives.
    mesh->SetLocalColorValue(HDRColor(255, 0, 0, 255, 1.0f));
    EXPECT_EQ(context->GetLocalColor(), Vector(0, 0, 1, 1));
    mesh->SetLocalColor(Vector(0, 1, 0, 1));  // the script form always sends
    EXPECT_EQ(context->GetLocalColor(), Vector(0, 1, 0, 1));
}

TEST_F(MeshEntityTest, RenderPassesOfTheSourceBecomeTheSubmissionFlags)
{
    // Source passes -> the entity's enforced rendering flags. 32, 64 and 128
    // are cleared first; 512 set by hand is kept.
    const struct {
        // Null leaves the key out of the source and so gives the defaults, unlike an empty list,
        // which asks for no pass at all.
        const char* passes;
        uint32_t before;
        // For "forward" the earlier 0x40 and 0x80 are cleared and 0x20 is set. For the empty list
        // 0x221 loses 0x20 and keeps 0x200 and 0x1, giving 0x201. "auxiliary" adds no bit: 0x40
        // and 0x80 already make 0xC0.
        uint32_t expected;
    } cases[] = {
        {nullptr, 0, 0x40},  // the defaults: a fake-shadow caster only
        {R"(["deferred"])", 0, 0x80},
        {R"(["shadow caster", "deferred", "auxiliary"])", 0, 0xC0},
        {R"(["forward"])", 0x40 | 0x80, 0x20},
        {R"(["outline"])", 0, 0x200},
        {R"([])", 0x200 | 0x20 | 0x1, 0x201},
    };
    for (const auto& c : cases) {
        std::string source = R"({"parts": [{"shape": "box"}])";
        if (c.passes)
            source += std::string(R"(, "render passes": )") + c.passes;
        source += "}";
        MeshTemplate* meshTemplate = Hold(MakeMeshTemplate(source.c_str()));
        MeshEntity* mesh = MakeMesh(meshTemplate);
        ASSERT_NE(mesh, nullptr);
        const PropertyDescriptor* enforced = mesh->GetClassDescriptor()->FindProperty("Enforced rendering flags");
        ASSERT_NE(enforced, nullptr);
        // The starting flags go in through the property as decimal text, so 0xC0 is written as
        // "192".
        enforced->FromString(static_cast<RTTIPropertiesBase*>(mesh), std::to_string(c.before).c_str());
        // Applies the template's passes over the flags just set.
        mesh->RecreateRenderingContext(true);
        EXPECT_EQ(mesh->GetEnforcedRenderingFlags(), c.expected) << (c.passes ? c.passes : "defaults");
    }
}

TEST_F(MeshEntityTest, AnUnknownRenderPassRefusesTheSource)
{
    BuiltMesh mesh;
    std::string error;
    // One unknown name among valid ones is enough to refuse the whole source, and the error has to
    // name it.
    EXPECT_FALSE(BuildMeshFromSource(R"({"parts": [{"shape": "box"}], "render passes": ["deferred", "shiny"]})", "test",
                                     mesh, error));
    EXPECT_NE(error.find("shiny"), std::string::npos) << error;
}

TEST_F(MeshEntityTest, OnlyPlainMeshEntitiesOfOptimizableTemplatesAreOptimizable)
{
    MeshEntity* mesh = MakeMesh();
    EXPECT_TRUE(mesh->IsOptimizable());
    // The same entity changes its answer, so the template is asked on each call and nothing is
    // remembered from creation.
    meshTemplate_->SetLuaClass("Turret");
    EXPECT_FALSE(mesh->IsOptimizable());
    meshTemplate_->SetLuaClass(nullptr);
}

TEST_F(MeshEntityTest, OnlyChildrenAreMountedAndOnlyOnMeshesWithHierarchy)
{
    scenetest::ConsoleCapture console;
    // The names of the mesh and of the entity are part of the messages looked up below.
    MeshEntity* mesh = MakeMesh();
    mesh->SetName("tank");
    Entity* stranger = Make(nullptr, "flag");
    EXPECT_FALSE(mesh->MountEntityToSubobject(1, stranger, Matrix::ONE, 0));
    EXPECT_TRUE(console.Contains("Cannot mount flag to tank because only children can be mounted"));
    EXPECT_FALSE(stranger->IsMounted());
    Entity* child = Make(mesh, "gun");
    EXPECT_TRUE(mesh->MountEntityToSubobject("Arm", child, Translation(0, 0, 1), 0));
    EXPECT_TRUE(child->IsMounted());
    // Mounting alone is not checked for a position; the update places the child at the joint (0,
    // 1, 0) plus the offset (0, 0, 1).
    mesh->UpdateMountedObjects();
    EXPECT_TRUE(scenetest::VectorNear(child->GetGlobalPosition(), Vector(0, 1, 1, 1)));
    // Leaving the parent also ends the mount, which keeps the rule that only children are mounted.
    mesh->RemoveChild(child);
    EXPECT_FALSE(child->IsMounted());

    MeshTemplate* rigid = Hold(MakeMeshTemplate(R"({"parts": [{"shape": "box"}]})"));
    MeshEntity* block = MakeMesh(rigid);
    block->SetName("block");
    // Made as a child on purpose, so the refusal comes from the missing hierarchy and not from the
    // rule about children.
    Entity* onBlock = Make(block, "lamp");
    EXPECT_FALSE(block->MountEntityToSubobject("Arm", onBlock, Matrix::ONE, 0));
    EXPECT_TRUE(console.Contains("Cannot mount lamp to Arm in block because block has no hierarchy"));
}

TEST_F(MeshEntityTest, AnimationsStartByNameAndIgnoreSameKeepsOneTrack)
{
    scenetest::ConsoleCapture console;
    MeshEntity* mesh = MakeMesh();
    // The resources as LoadAnimations would have fetched them: "Swing" loaded.
    meshTemplate_->SetAnimationResourcesForTools({nullptr, swing_.get()});
    EXPECT_FALSE(mesh->StartAnimation("root", "Dance", nullptr));
    EXPECT_TRUE(console.Contains("Animation Dance not found in"));
    EXPECT_FALSE(mesh->StartAnimation("root", "Broken", nullptr));  // no resource
    AnimationParams params;
    params.flags = ANIMFLAG_IGNORESAME;
    params.attackTime = 0.0f;
    EXPECT_TRUE(mesh->StartAnimation("root", "swing", &params));
    // False means that no new track was started, not that the animation is not playing. Names
    // match whatever their case, so this is the same animation as "swing" above.
    EXPECT_FALSE(mesh->StartAnimation("root", "Swing", &params));  // the running track took it over
    EXPECT_EQ(mesh->GetAnimationController()->GetTrackCount(0), 1);
    EXPECT_FALSE(mesh->StartAnimation("leg", "Swing", nullptr));
    EXPECT_TRUE(console.Contains("Cannot start animation because the node leg cannot be found"));

    // Half way (1 s of 2 s) the arm has turned 45 degrees; the render object
    // receives the palette with the evaluation.
    clock_.Step(1.0f);
    mesh->UpdateMountedObjects();
    MeshRenderingContext* context = Context(mesh);
    ASSERT_EQ(context->GetPaletteCount(), 2u);
    EXPECT_TRUE(Near(Skin(context->GetPalette()[1], Vector(0, 2, 0, 1)), Vector(-0.70711f, 1.70711f, 0, 1)));
    // This is the joint itself, which the arm's own rotation leaves in place; only points away
    // from it move.
    EXPECT_TRUE(Near(mesh->GetGlobalHierarchyPositionVector(1), Vector(0, 1, 0, 1)));
    // Taken back before swing_ lets go of the animation.
    meshTemplate_->SetAnimationResourcesForTools({});
}

// A scene's mesh entity record holds the entity's properties and then these
// five, in this order, and nothing more: readers of cooked scenes size the
// records by them.
TEST_F(MeshEntityTest, ItsRecordHoldsItsFivePropertiesAndNothingMore)
{
    MeshEntity* mesh = MakeMesh();
    const RTTIPropertiesBase* object = mesh;
    std::vector<std::string> names;
    uint32_t sizes = 0;
    for (const PropertyDescriptor* property : mesh->GetClassDescriptor()->GetOwnProperties()) {
        names.push_back(property->GetName());
        // With no buffer to write to, the call only returns the size that the property would take.
        sizes += property->WriteBinary(nullptr, ToReflectedObject(object), 0);
    }
    // Compared as a whole list, so adding, removing or reordering a property fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"Shader preset", "Local color", "Optimizable", "LightmapUVMulAdd",
                                               "LightmapID"}));
    // The sizes can only agree if the record has no header, padding or inherited property beside
    // the five.
    EXPECT_EQ(mesh->SerializeToBuffer(nullptr, SERIALIZEFLAG_OWN_CLASS_ONLY), sizes);
}

TEST_F(MeshEntityTest, AProceduralTrackStartsAtFullWeightOnAKnownNode)
{
    scenetest::ConsoleCapture console;
    MeshEntity* mesh = MakeMesh();
    ProceduralTargetingAnimation* aim = mesh->StartProceduralTargetingAnimation("root", ANIMFLAG_GAMETIME);
    ASSERT_NE(aim, nullptr);
    // No evaluation has run yet, so the full weight comes from the start itself, without an
    // attack.
    EXPECT_FLOAT_EQ(aim->GetWeight(), 1.0f);
    // An unknown node gives null and a console message, so callers have to check the pointer
    // before they steer the track.
    EXPECT_EQ(mesh->StartProceduralTargetingAnimation("tail", 0), nullptr);
    EXPECT_TRUE(console.Contains("Cannot start animation because the node tail cannot be found"));
}

}  // namespace
