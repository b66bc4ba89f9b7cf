// The engine's later script modules on the real host, opened in the engine's
// order: the key and gamepad codes, the camera controller's subcontrollers
// (a deleted one empties its script value), the character controller's and
// the leaderboard viewer's script forms.

#include "Engine/scripting/EngineScriptBindings.h"
#include "engine/script/ScriptTestSupport.h"

#include "Engine/loop/LeaderboardViewer.h"
#include "scene/camera/GameCameraController.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using scripttest::LuaTest;

class EngineModulesScriptTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        AddEngineScriptModules(gLuaWrapper);
        StartWith({});
    }
};

TEST_F(EngineModulesScriptTest, KeyAndGamepadCodes)
{
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"DIK_ESCAPE", "1"},
        {"DIK_0", "11"},
        {"DIK_A", "30"},
        {"DIK_F1", "59"},
        {"DIK_F13", "100"},
        {"DIK_NUMPADENTER", "156"},
        {"DIK_MEDIASELECT", "237"},
        {"XINPUT_GAMEPAD_Y", "32768"},
        {"XINPUT_GAMEPAD_LEFT_TRIGGER", "65537"},
        {"XINPUT_GAMEPAD_RIGHT_TRIGGER", "65538"},
        // The headers' second names are not there.
        {"DIK_BACKSPACE", "nil"},
        {"DIK_UPARROW", "nil"},
        {"DIK_LALT", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text("tostring(" + std::string(c.name) + ")"), c.value) << c.name;
}

TEST_F(EngineModulesScriptTest, SubcontrollersReachScriptsUnderTheirClassAndEmptyWhenDeleted)
{
    GameCameraController controller(1280, 720);
    gLuaWrapper.SetGlobalObject(&controller, "GameCameraController", "ctl");
    ASSERT_TRUE(Run("rts = ctl:AddNewSubcontroller(CAMERASUBCONTROLLER_RTS)\n"
                    "rts:SetMaxVelocity(5)\n"
                    "rts:SetFOV(40)\n"
                    "rts:GoToPositionTimeLerp(Vector:Instance(1, 2, 3, 1), 2)"))
        << Console().Matching("LUA");
    EXPECT_EQ(Text("tolua.type(rts)"), "QCRTSCameraSubcontroller");
    EXPECT_EQ(Number("rts:GetFOV()"), 40.0);
    EXPECT_EQ(Text("tostring(ctl:AddNewSubcontroller(2))"), "nil");
    EXPECT_EQ(Number("ctl:GetSoundListenerAltitude()"), 100.0);
    ASSERT_TRUE(Truth("ctl:DeleteSubcontroller(rts)"));
    EXPECT_NE(ErrorOf("rts:GetFOV()").find("gone"), std::string::npos) << ErrorOf("rts:GetFOV()");
}

TEST_F(EngineModulesScriptTest, CharacterControllerAndLeaderboardViewerForms)
{
    EXPECT_EQ(Text("tostring(VerySimpleCharacterController:Instance(nil))"), "nil");
    LeaderboardViewer viewer;
    viewer.AddStatName("Kills", 0);
    gLuaWrapper.SetGlobalObject(&viewer, "LeaderboardViewer", "viewer");
    EXPECT_EQ(Number("viewer:GetPlayerPosition()"), -1.0);
    EXPECT_EQ(Number("viewer:GetPlayerScore()"), 0.0);
    // A viewer and a name: the named form; anything more: the first form.
    EXPECT_EQ(Number("viewer:GetPlayerPosition('Kills')"), 0.0);
    EXPECT_EQ(Number("viewer:GetPlayerPosition('Kills', 1)"), -1.0);
    EXPECT_FALSE(Truth("viewer:IsPlayerStatValid(nil)"));
}

}  // namespace
