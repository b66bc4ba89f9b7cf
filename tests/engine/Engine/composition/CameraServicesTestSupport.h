#pragma once
// The fixture of the camera service tests: a prepared scene with the
// engine's camera services installed for the test.

#include "engine/scene/SceneTestSupport.h"

#include "Engine/composition/CameraServices.h"

class CameraServicesTestBase : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        InstallCameraServices();
    }
    void TearDown() override
    {
        UninstallCameraServices();
        SceneTest::TearDown();
    }
};
