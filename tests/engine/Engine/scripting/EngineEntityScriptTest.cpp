// The engine's entity additions in scripts: the owning player (held weakly;
// the script value empties when the player goes), the root-animation
// replication switch, the Game's camera controller and the in-game UI
// entity, each refusing wrong argument kinds with a script error.

#include "Engine/loop/Game.h"
#include "Engine/scripting/EngineScriptBindings.h"
#include "engine/core/files/TestSupport.h"
#include "engine/scene/SceneTestSupport.h"
#include "net/Player.h"
#include "scene/EntityManager.h"
#include "script/LuaWrapper.h"

#include <tolua++.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Entities are made in a C++ test scene, looked up by name from Lua, and then checked from both
// sides. SetUp brings up the scene before the script state, and TearDown takes them down in the
// opposite order. As Lua globals outlast a single snippet, tests store entities and results in
// them for later Run and Eval calls.
class EngineEntityScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene_.SetUp();
        AddEngineScriptModules(gLuaWrapper);
        gLuaWrapper.AddEngineGlobal("gGame", "Game", &gGame);
        gLuaWrapper.AddEngineGlobal("gEntityManager", "EntityManager", &gEntityManager);
        ASSERT_TRUE(gLuaWrapper.Start());
    }
    void TearDown() override
    {
        // The script state goes while the scene still exists, so script values referring to
        // entities are released first.
        gLuaWrapper.Close();
        gLuaWrapper.ClearSetup();
        scene_.TearDown();
    }
    std::string Eval(const std::string& expression)
    {
        const std::string code = "result = tostring(" + expression + ")";
        EXPECT_EQ(gLuaWrapper.ExecuteString(code.c_str()), 1) << expression << console_.Matching("LUA");
        lua_State* L = gLuaWrapper.GetState();
        lua_getglobal(L, "result");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }
    bool Run(const std::string& code) { return gLuaWrapper.ExecuteString(code.c_str()) == 1; }

    // SceneTest is a test fixture itself. Defining its pure virtual TestBody makes it possible to
    // hold one as a member, and the using lines make its members callable from the outer fixture.
    struct Scene : scenetest::SceneTest {
        void TestBody() override {}
        using SceneTest::Make;
        using SceneTest::SetUp;
        using SceneTest::TearDown;
    } scene_;
    testsupport::ConsoleCapture console_;
};

TEST_F(EngineEntityScriptTest, TheOwningPlayerIsHeldWeakly)
{
    Entity* unit = scene_.Make(nullptr, "Unit");
    scene_.Make(nullptr, "Other");
    // Owning the player through a unique_ptr lets the test destroy it at a chosen moment, while
    // the entities and the script variable still refer to it.
    auto player = std::make_unique<Player>(false, 3);
    unit->SetPlayerOwner(player.get());
    ASSERT_TRUE(Run("unit = gEntityManager:FindEntityByName('Unit') other = gEntityManager:FindEntityByName('Other')\n"
                    "owner = unit:GetPlayerOwner() other:SetPlayerOwner(owner)"));
    EXPECT_EQ(Eval("tolua.type(owner)"), "Player");
    // The owner set from the script must be the very same C++ object, not a copy.
    EXPECT_EQ(gEntityManager.FindEntityByName("Other")->GetPlayerOwner(), player.get());
    player.reset();
    // Gone: the entities let go, and the script's value passes on as nil.
    EXPECT_EQ(Eval("unit:GetPlayerOwner()"), "nil");
    // The variable owner still exists in Lua, but its player is gone. The call has to succeed and
    // clear the owner, not fail as a wrong kind.
    ASSERT_TRUE(Run("unit:SetPlayerOwner(owner)"));
    EXPECT_EQ(unit->GetPlayerOwner(), nullptr);
    EXPECT_EQ(Eval("other:GetPlayerOwner()"), "nil");
}

TEST_F(EngineEntityScriptTest, EngineAdditionsRefuseWrongKindsAndLeaveOtherKindsAlone)
{
    Entity* unit = scene_.Make(nullptr, "Unit");
    ASSERT_TRUE(Run("unit = gEntityManager:FindEntityByName('Unit')"));
    // Not a mesh entity: the replication switch does nothing.
    EXPECT_TRUE(Run("unit:ReplicateAnimEnable(unit, 3, 4) unit:ReplicateAnimDisable()"));
    // No Game controller outside a running Game.
    EXPECT_EQ(Eval("gGame:GetCameraController()"), "nil");
    // Each pair holds a snippet and the part of the message that names the expected and the actual
    // kind.
    const char* wrong[][2] = {
        {"unit:SetPlayerOwner(unit)", "Player expected, got Entity"},
        {"unit:ReplicateAnimEnable(Vector(), 0, 0)", "Entity expected, got Vector"},
        {"InGameUIEntity.SetUIElement(unit, nil)", "InGameUIEntity expected, got Entity"},
        {"ProceduralTargetingAnimation.SetTimer(unit, gGame:GetGameplayTimer())",
         "ProceduralTargetingAnimation expected, got Entity"},
        {"Game.GetCameraController(unit)", "Game expected, got Entity"},
    };
    for (const auto& w : wrong) {
        // pcall catches the error within the script, so the chunk as a whole succeeds, and ok and
        // message remain as globals for the checks that follow.
        const std::string code = std::string("ok, message = pcall(function() ") + w[0] + " end)";
        ASSERT_TRUE(Run(code)) << w[0];
        EXPECT_EQ(Eval("ok"), "false") << w[0];
        // A search is used instead of equality, so text around the expected part does not matter.
        EXPECT_NE(Eval("message").find(w[1]), std::string::npos) << w[0] << ": " << Eval("message");
    }
    EXPECT_EQ(Eval("unit:GetName()"), "Unit");
    // The refused SetPlayerOwner(unit) must not have left an owner behind.
    EXPECT_EQ(unit->GetPlayerOwner(), nullptr);
}

}  // namespace
