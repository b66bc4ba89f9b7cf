#include "game/GameApplication.h"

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

} // namespace
