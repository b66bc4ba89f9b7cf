#include "game/GameApplication.h"

#include "Engine/loop/Game.h"
#include "scene/mesh/MeshEntity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GameApplicationTest, DeviceClassChoosesTheMeshesDefaultShaderPreset)
{
    const struct {
        int deviceClass;
        const char* preset;
    } cases[] = {{0, "Default"}, {2, "Default"}, {3, "iPad2"}, {4, "Default"}, {5, "iPad2"}};
    for (const auto& c : cases) {
        GameApplication application;
        application.SetDeviceClass(c.deviceClass);
        application.OnPreInit();
        EXPECT_EQ(std::string(MeshEntity::GetDefaultPresetName().c_str()), c.preset) << "class " << c.deviceClass;
    }
    MeshEntity::SetDefaultPresetName("Default");
}

TEST(GameApplicationTest, FastForwardLastsWhileAnyRequesterHoldsIt)
{
    GameApplication application;
    const struct Step {
        const char* what;
        int on;
        uint32_t bits;
        bool pause;
        float multiplier;
    } steps[] = {
        {"the hold button", 1, 1u, false, 3.0f},
        {"the toggle too", 1, 2u, false, 3.0f},
        {"the hold released", 0, 1u, false, 3.0f},
        {"the hold again", 1, 1u, false, 3.0f},
        {"a pause releases the hold only", 0, 0u, true, 3.0f},
        {"the toggle released", 0, 2u, false, 1.0f},
        {"any other value clears", 1, 4u, false, 3.0f},
        {"", 2, 4u, false, 1.0f},
    };
    for (const Step& step : steps) {
        if (step.pause)
            application.OnPauseTick();
        else
            application.SetFastForward(step.on, step.bits);
        EXPECT_EQ(gGame.GetTimeMultiplier(), step.multiplier) << step.what;
    }
    EXPECT_EQ(application.GetSpeedUpMask(), 0u);
}

}  // namespace
