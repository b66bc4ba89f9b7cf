// Mesh entities in scripts: procedural targeting animations (their script
// values and pointers empty when the mesh drops them), mounting on
// subobjects, the hierarchy's questions and the shader presets.

#include "ScriptTestSupport.h"
#include "engine/scene/SceneTestSupport.h"
#include "engine/scene/mesh/MeshSourceTestSupport.h"
#include "engine/scene/mesh/MeshTestSupport.h"

#include "scene/EntityManager.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"
#include "script/ScriptBindingModules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using scripttest::LuaTest;

// Subobjects and presets are addressed by their place in these lists: Root is 0 and Arm is 1,
// Default is 0, iPad2 is 1 and Night is 2. The tests below compare against those numbers, so
// reordering a list changes their expected values. Arm sits 1 above Root, which is the height the
// mounting test reads back.
const char* const kArm = R"({
  "presets": ["Default", "iPad2", "Night"],
  "subobjects": [{"name": "Root", "bone": true}, {"name": "Arm", "parent": "Root", "bone": true, "translation": [0, 1, 0]}],
  "nodes": [{"name": "root", "first": "Root", "count": 2}],
  "parts": [{"shape": "box", "subobject": "Root"}, {"shape": "box", "at": [0, 0.5, 0], "subobject": "Arm"}]
})";

class MeshScriptTest : public LuaTest {
protected:
    // The scene comes up before the template, because the template is handed to scene_ to hold.
    // The entity manager is registered as a script global here, and each test then fetches its
    // entities through it by name.
    void SetUp() override
    {
        LuaTest::SetUp();
        scene_.SetUp();
        arm_ = scene_.Hold(meshtest::MakeMeshTemplate(kArm));
        gLuaWrapper.AddEngineGlobal("gEntityManager", "EntityManager", &gEntityManager);
        StartWith({&tolua_CoreScript_open, &tolua_EntityScript_open});
    }
    // Presets go back to default while the scene's meshes still exist, since a test may have
    // switched every mesh at once. The rest is taken down in the reverse order of SetUp.
    void TearDown() override
    {
        MeshEntity::ReturnAllMeshesToDefaultShaderPreset();
        scene_.TearDown();
        LuaTest::TearDown();
    }
    MeshEntity* MakeMesh(const char* name) { return static_cast<MeshEntity*>(scene_.MakeFrom(arm_, nullptr, name, 0)); }

    // A second fixture used as a plain member, because the test class already derives from
    // LuaTest. GoogleTest doesn't drive a member, so SetUp and TearDown above must call its
    // counterparts themselves. The empty TestBody makes the type instantiable, and the using lines
    // make the inherited helpers callable from outside.
    struct Scene : scenetest::SceneTest {
        void TestBody() override {}
        using SceneTest::Hold;
        using SceneTest::Make;
        using SceneTest::MakeFrom;
        using SceneTest::SetUp;
        using SceneTest::TearDown;
    } scene_;
    meshtest::TestClock clock_;
    MeshTemplate* arm_ = nullptr;
};

TEST_F(MeshScriptTest, TargetingAnimationsEmptyTheirScriptValuesWhenTheMeshGoes)
{
    MeshEntity* tank = MakeMesh("Tank");
    ASSERT_TRUE(Run("tank = gEntityManager:FindEntityByName('Tank')\n"
                    "aim = tank:StartProceduralTargetingAnimation('root', ANIMFLAG_GAMETIME)\n"
                    "held = LuaProcTgtAnimPointer:Instance(aim)\n"
                    "point = Vector()"));
    // The rows run in order on the same aim, held and point, so each one starts from the state the
    // last left. The first GetTargetPoint is false because no target has been set yet; after
    // SetTargetPoint(1, 2, 3) the result joins true, y 2 and w 1 into "true21".
    const struct {
        const char* code;
        const char* expression;
        const char* expected;
    } rows[] = {
        {"", "tolua.type(aim) .. ',' .. tostring(held:IsNull())", "ProceduralTargetingAnimation,false"},
        {"", "rawequal(held:Get(), aim)", "true"},
        {"", "tank:StartProceduralTargetingAnimation('tail', 0)", "nil"},
        {"", "tank:StartProceduralTargetingAnimation(nil, 0)", "nil"},
        {"", "aim:GetTargetPoint(point)", "false"},
        // The x, y, z form builds the point (w 1); the vector form is its fall-back.
        {"aim:SetTargetPoint(1, 2, 3)", "tostring(aim:GetTargetPoint(point)) .. point.y .. point.w", "true21"},
        {"aim:SetTargetPoint(Vector(4, 5, 6, 1))",
         "tostring(aim:GetTargetPoint(nil)) .. ',' .. tostring(aim:GetTargetPoint(point) and point.x)", "true,4"},
        {"aim:SetRotationVector(Vector(10, 20, 0, 0))", "aim:GetRotationVector().y", "20"},
        {"aim:SetRotationLimits2(-10, 10, -45, 45) aim:SetRotationSpeed(30, 60) aim:SetRotationSlowDownZone(5, 5) "
         "aim:EnableAxis(true, false) aim:EnableStabilizer(true) aim:SetRotationCallbackSpeed(1, 0.5) "
         "aim:SetRotationCallbackListener(tank) aim:SetTargetEntity(nil)",
         "aim:GetTargetPoint(point)", "false"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(Run(row.code)) << row.code;
        EXPECT_EQ(Text("tostring(" + std::string(row.expression) + ")"), row.expected) << row.expression;
    }
    // Destroying the mesh ends its animation while the script still has two references to it: held
    // turns null, while using aim directly raises an error.
    gEntityManager.DestroyEntity(tank);
    EXPECT_TRUE(Truth("held:IsNull() and held:Get() == nil"));
    EXPECT_NE(ErrorOf("aim:SetTargetPoint(1, 2, 3)").find("the ProceduralTargetingAnimation is gone"),
              std::string::npos)
        << ErrorOf("aim:SetTargetPoint(1, 2, 3)");
    // Handed on, the dead value is nil.
    ASSERT_TRUE(Run("held:Set(aim)"));
    EXPECT_TRUE(Truth("held:IsNull()"));
}

TEST_F(MeshScriptTest, ChildrenMountOnSubobjectsByNameOrIndex)
{
    // Gun and Lamp are children of Tank, while Stranger has no parent. That difference is what
    // makes mounting Stranger on 'Arm' return false below.
    MeshEntity* tank = MakeMesh("Tank");
    Entity* gun = scene_.Make(tank, "Gun");
    Entity* lamp = scene_.Make(tank, "Lamp");
    scene_.Make(nullptr, "Stranger");
    ASSERT_TRUE(Run("tank = gEntityManager:FindEntityByName('Tank') gun = tank:GetChildByName('Gun')\n"
                    "lamp = tank:GetChildByName('Lamp') stranger = gEntityManager:FindEntityByName('Stranger')\n"
                    "at = Vector()"));
    // Order matters here too: at.y is 1 after reading subobject 1, so the 0 after index 9 shows
    // that an index out of range still overwrites the vector instead of leaving the old value.
    // Statements are wrapped in a function called on the spot because each row has to be a single
    // expression.
    const struct {
        const char* expression;
        const char* expected;
    } rows[] = {
        {"tank:GetHierarchySubobjectIndex('Arm') .. ',' .. tank:GetHierarchySubobjectIndex('Tail') .. ',' .. "
         "tank:GetHierarchySubobjectIndex(nil)",
         "1,-1,-1"},
        {"tank:MountEntity('Arm', gun)", "true"},
        {"tank:MountEntity(0, lamp, gun:GetLocalLocationMatrix())", "true"},
        {"tank:MountEntity('Arm', stranger)", "false"},
        {"tank:MountEntity(1, nil)", "false"},
        {"tank:MountEntity(7, stranger)", "false"},
        {"(function() tank:UpdateMountedObjects() tank:GetGlobalHierarchyPositionVector(1, at) return at.y end)()",
         "1"},
        {"(function() tank:GetGlobalHierarchyPositionVector(9, at) return at.y end)()", "0"},
        {"(function() tank:GetGlobalHierarchyPositionVector(1, nil) return 'written nowhere' end)()",
         "written nowhere"},
        {"tank:GetLocalHierarchyPosition(1) ~= nil", "true"},
        {"tank:GetLocalCollisionBoundingBox() ~= nil", "true"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Text("tostring(" + std::string(row.expression) + ")"), row.expected) << row.expression;
    EXPECT_TRUE(gun->IsMounted());
    EXPECT_TRUE(lamp->IsMounted());
    // Only gun is unmounted, so lamp staying mounted shows that the call affects one child. The
    // nil arguments must pass without a script error.
    ASSERT_TRUE(Run("tank:SetMountedEntityOffset(gun) tank:SetMountedEntityOffset(nil) tank:UnmountEntity(gun) "
                    "tank:UnmountEntity(nil)"));
    EXPECT_FALSE(gun->IsMounted());
    EXPECT_TRUE(lamp->IsMounted());
}

TEST_F(MeshScriptTest, ShaderPresetsAreSetByName)
{
    MeshEntity* tank = MakeMesh("Tank");
    MeshEntity* other = MakeMesh("Other");
    ASSERT_TRUE(Run("tank = gEntityManager:FindEntityByName('Tank')"));
    ASSERT_TRUE(Run("tank:SetShaderPreset('Night')"));
    EXPECT_EQ(tank->GetCurrentShaderPreset(), 2u);
    EXPECT_STREQ(tank->GetShaderPresetText(), "Night");
    EXPECT_TRUE(
        Truth("tank:HasShaderPreset('iPad2') and not tank:HasShaderPreset('Dusk') and not tank:HasShaderPreset(nil)"));
    // With 1 as the second argument the mesh ends on the custom preset, iPad2 (1), and not on the
    // named Night (2). The next chunk passes 0 and gets the named one, Default (0).
    ASSERT_TRUE(Run("tank:SetCustomTemporaryShaderPreset('iPad2') tank:TemporarySetShaderPreset('Night', 1)"));
    EXPECT_EQ(tank->GetCurrentShaderPreset(), 1u);
    ASSERT_TRUE(Run("tank:TemporarySetShaderPreset('Default', 0) tank:SetShaderPreset(nil) "
                    "tank:TemporarySetShaderPreset(nil, 0) tank:SetCustomTemporaryShaderPreset(nil)"));
    EXPECT_EQ(tank->GetCurrentShaderPreset(), 0u);
    // Called on the class, not on an object. The check reads the other mesh, which no earlier line
    // changed, to show that the switch reaches beyond tank.
    ASSERT_TRUE(Run("MeshEntity:TemporarySetShaderPresetForAllMeshes('Night', 0)"));
    EXPECT_EQ(other->GetCurrentShaderPreset(), 2u);
    ASSERT_TRUE(Run(
        "MeshEntity:TemporarySetShaderPresetForAllMeshes(nil, 0) MeshEntity:ReturnAllMeshesToDefaultShaderPreset()"));
    EXPECT_EQ(other->GetCurrentShaderPreset(), 0u);
    EXPECT_EQ(Number("tank:GetReplicatedEncAnimData()"), double(tank->GetReplicatedEncAnimData()));
}

}  // namespace
