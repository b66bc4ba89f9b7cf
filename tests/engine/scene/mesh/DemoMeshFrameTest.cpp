// The demo's meshes as the game shows them: the cooked turret and bunker
// templates loaded from the build's data tree, made into entities, the
// turret turned by its "Spin" animation, drawn through their render objects
// with the MeshSolid family on Mesa, and the frame read back where the
// camera projects the barrel.

#include "engine/scene/mesh/MeshTestSupport.h"

#include "engine/scene/SceneTestSupport.h"

#include "AssetTestSupport.h"

#include "core/animation/AnimationResource.h"
#include "core/files/FileSystem.h"
#include "platform/gl/FrameImage.h"
#include "render/mesh/MeshRenderData.h"
#include "render/mesh/MeshTaskFeature.h"
#include "render/shaders/RenderAssets.h"
#include "scene/SceneRenderPass.h"
#include "scene/mesh/MeshAnimationController.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshRenderingContext.h"
#include "scene/mesh/MeshTemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace meshtest;

namespace {

constexpr int kSize = 64;

// The animation kind must be known before the environment starts the
// resource manager.
struct AnimationKind {
    AnimationKind() { RegisterAnimationResourceKind(); }
};

class DemoMeshFrameTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions()) << log_.Matching("hader");
        // The mesh tasks and the gathered scene, as the game registers them.
        environment_.Renderer().AddFeature(meshTasks_);
        environment_.Renderer().AddFeature(scenePass_);
        const std::string data = TESSARY_DATA_DIR;
        FileSystem::MountDirectory("templates", (data + "/Templates").c_str());
        FileSystem::MountDirectory("animations", (data + "/Animations").c_str());
        view_.LoadLookAtLH(Vector(0, 10, 0, 1), Vector(0, 0, 0, 1), Vector(0, 0, 1, 0));
        projection_.LoadPerspectiveFovLH(30.0f, 1.0f, 1.0f, 50.0f);
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        if (environment_.Failure().empty()) {
            environment_.Renderer().Flush(1);
            environment_.Renderer().RemoveFeature(meshTasks_);
            environment_.Renderer().RemoveFeature(scenePass_);
        }
    }
    TovrinRenderer& R() { return environment_.Renderer(); }

    MeshTemplate* Load(const char* name)
    {
        auto* meshTemplate = new MeshTemplate();
        meshTemplate->SetResourceName(name);
        EXPECT_TRUE(meshTemplate->LoadBinaryTemplate()) << name << ": " << log_.Matching("emplate");
        return Hold(meshTemplate);
    }

    // Where the camera puts a world point, in pixels from the top left.
    void Project(const Vector& world, int& x, int& y) const
    {
        Vector clip = world;
        clip.Transform(view_);
        clip.Transform(projection_);
        x = int((clip.x / clip.w + 1.0f) * 0.5f * kSize);
        y = int((1.0f - clip.y / clip.w) * 0.5f * kSize);
    }

    FrameImage Draw(const std::vector<MeshEntity*>& meshes)
    {
        for (MeshEntity* mesh : meshes)
            mesh->PrepareAnimationForRender(0);
        Matrix world;
        world.Inverse(view_);
        environment_.BeginScreenFrame(kSize, kSize);
        R().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, Vector(0, 0, 1, 1), 1.0f, 0);
        R().SetCamera(view_, projection_, world);
        RunOnRenderThread([&] {
            const Vector white(1, 1, 1, 1);
            for (MeshEntity* mesh : meshes)
                mesh->GetRenderingContext()->Render(&white, 0, 16, 0);  // drawn at once: every part
        });
        FrameImage frame;
        EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
        return frame;
    }

    // The frame as the game draws it: the meshes submitted with their
    // entities' submission flags, the scene drawn into the cleared scene
    // target by the scene pass.
    FrameImage DrawScene(const std::vector<MeshEntity*>& meshes)
    {
        for (MeshEntity* mesh : meshes)
            mesh->PrepareAnimationForRender(0);
        Matrix world;
        world.Inverse(view_);
        environment_.BeginScreenFrame(kSize, kSize);
        R().SetCamera(view_, projection_, world);
        R().BeginScene();
        for (MeshEntity* mesh : meshes)
            R().SubmitRenderObject(mesh->GetRenderingContext(), mesh->GetEnforcedRenderingFlags());
        R().RenderScene(Vector(0, 0, 1, 1), 0, 1);
        R().EndRendering();
        FrameImage frame;
        EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
        return frame;
    }

    // The barrel is near black; the clear colour is pure blue.
    static bool IsBarrel(const FrameImage& frame, int x, int y)
    {
        const uint32_t pixel = frame.GetPixel(x, y);
        const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
        return r < 90 && g < 90 && b < 90;
    }
    static bool IsClear(const FrameImage& frame, int x, int y) { return frame.GetPixel(x, y) == 0xFFFF0000u; }

    AnimationKind animationKind_;
    MeshTaskFeature meshTasks_;
    SceneRenderPass scenePass_;
    LogCapture log_;
    AssetEnvironment environment_{AssetFolders(), kSize, kSize};
    TestClock clock_;
    Matrix view_;
    Matrix projection_;
};

TEST_F(DemoMeshFrameTest, TheTurretsBarrelIsDrawnWhereItsSpinTurnsIt)
{
    MeshTemplate* turretTemplate = Load("Templates/Meshes/Turret");
    ASSERT_NE(turretTemplate->GetRenderData(), nullptr);
    ASSERT_TRUE(turretTemplate->GetRenderData()->HasGPUData());
    ASSERT_NE(turretTemplate->GetAnimationResource(turretTemplate->FindAnimation("Spin")), nullptr)
        << log_.Matching("nimation");
    auto* turret = static_cast<MeshEntity*>(MakeFrom(turretTemplate, nullptr, "turret", 0));
    ASSERT_NE(turret->GetAnimationController(), nullptr);
    ASSERT_NE(turret->GetRenderingContext(), nullptr);

    // The barrel points along +z at rest; its middle is at (0, 0.95, 0.8),
    // beyond the base (which ends at 0.8) at z 1.1.
    AnimationParams params;
    params.attackTime = 0.0f;
    params.overrideProgress = 0.0f;
    ASSERT_TRUE(turret->StartAnimation("root", "Spin", &params));
    clock_.Step(0.1f);
    FrameImage frame = Draw({turret});
    int x = 0, y = 0;
    Project(Vector(0, 0.95f, 1.1f, 1), x, y);
    EXPECT_TRUE(IsBarrel(frame, x, y)) << x << "," << y << ": " << std::hex << frame.GetPixel(x, y);
    Project(Vector(1.1f, 0.95f, 0, 1), x, y);
    EXPECT_TRUE(IsClear(frame, x, y)) << x << "," << y << ": " << std::hex << frame.GetPixel(x, y);
    EXPECT_TRUE(IsClear(frame, 1, 1));

    // A quarter of "Spin": yaw 90 degrees takes +z to +x.
    turret->SetAnimationProgress("root", 0xFFFFFFFFu, 0.25f);
    clock_.Step(0.1f);
    frame = Draw({turret});
    Project(Vector(1.1f, 0.95f, 0, 1), x, y);
    EXPECT_TRUE(IsBarrel(frame, x, y)) << x << "," << y << ": " << std::hex << frame.GetPixel(x, y);
    Project(Vector(0, 0.95f, 1.1f, 1), x, y);
    EXPECT_TRUE(IsClear(frame, x, y)) << x << "," << y << ": " << std::hex << frame.GetPixel(x, y);
}

TEST_F(DemoMeshFrameTest, TheStaticBunkerCoversItsFootprint)
{
    MeshTemplate* bunkerTemplate = Load("Templates/Meshes/Bunker");
    ASSERT_NE(bunkerTemplate->GetGeometry(), nullptr);
    EXPECT_EQ(bunkerTemplate->GetHierarchy(), nullptr);
    Matrix at;
    at.LoadTranslation(-2, 0, 0);
    auto* bunker = static_cast<MeshEntity*>(MakeFrom(bunkerTemplate, nullptr, "bunker", 0));
    bunker->SetLocalLocationMatrix(at);
    EXPECT_EQ(bunker->GetAnimationController(), nullptr);
    const FrameImage frame = Draw({bunker});
    int x = 0, y = 0;
    Project(Vector(-2.5f, 1, 0.5f, 1), x, y);  // on the block's roof
    EXPECT_FALSE(IsClear(frame, x, y)) << x << "," << y;
    Project(Vector(0.5f, 1, 0, 1), x, y);  // right of the block
    EXPECT_TRUE(IsClear(frame, x, y)) << x << "," << y << ": " << std::hex << frame.GetPixel(x, y);
}

TEST_F(DemoMeshFrameTest, TheScenePassDrawsTheSubmittedDemoMeshesWhereTheCameraSays)
{
    MeshTemplate* turretTemplate = Load("Templates/Meshes/Turret");
    MeshTemplate* bunkerTemplate = Load("Templates/Meshes/Bunker");
    ASSERT_NE(turretTemplate->GetGeometry(), nullptr);
    ASSERT_NE(bunkerTemplate->GetGeometry(), nullptr);
    auto* turret = static_cast<MeshEntity*>(MakeFrom(turretTemplate, nullptr, "turret", 0));
    auto* bunker = static_cast<MeshEntity*>(MakeFrom(bunkerTemplate, nullptr, "bunker", 0));
    Matrix at;
    at.LoadTranslation(-2.5f, 0, -1);
    bunker->SetLocalLocationMatrix(at);
    // Their sources make them deferred-drawn fake-shadow casters.
    EXPECT_EQ(turret->GetEnforcedRenderingFlags() & 0x2E0u, 0xC0u);
    EXPECT_EQ(bunker->GetEnforcedRenderingFlags() & 0x2E0u, 0xC0u);

    AnimationParams params;
    params.attackTime = 0.0f;
    params.overrideProgress = 0.25f;  // a quarter of "Spin": the barrel points along +x
    ASSERT_TRUE(turret->StartAnimation("root", "Spin", &params));
    clock_.Step(0.1f);
    const FrameImage frame = DrawScene({turret, bunker});
    int x = 0, y = 0;
    Project(Vector(1.1f, 0.95f, 0, 1), x, y);
    EXPECT_TRUE(IsBarrel(frame, x, y)) << x << "," << y << ": " << std::hex << frame.GetPixel(x, y);
    Project(Vector(0, 0.95f, 1.1f, 1), x, y);
    EXPECT_TRUE(IsClear(frame, x, y)) << x << "," << y << ": " << std::hex << frame.GetPixel(x, y);
    Project(Vector(-3.0f, 1, -0.5f, 1), x, y);  // on the bunker's roof
    EXPECT_FALSE(IsClear(frame, x, y)) << x << "," << y;
    EXPECT_TRUE(IsClear(frame, 1, 1));
    EXPECT_TRUE(scenePass_.GetDeferred().empty());  // the frame's end emptied the lists
}

TEST_F(DemoMeshFrameTest, APaletteLargerThanOneRenderBatchReachesTheRenderThreadWhole)
{
    // Two and a half batches of bones, each bone marked by its index.
    const uint32_t count = MeshRenderingContext::kMaxPaletteBonesPerCommand * 2 + 40;
    std::vector<Matrix3x4> palette(count, Matrix3x4::ONE);
    for (uint32_t i = 0; i < count; ++i)
        palette[i].v[1].w = float(i);
    auto* object = new MeshRenderingContext(7, nullptr, 0, nullptr, 0, Vector(1, 1, 1, 1));
    object->PostPalette(palette.data(), count);
    object->PostPalette(palette.data(), count);
    R().Flush(1);
    EXPECT_EQ(log_.Matching("is sent in parts").empty(), false);
    uint32_t received = 0;
    uint32_t allocations = 0;
    bool ordered = true;
    RunOnRenderThread([&] {
        received = object->GetPaletteCount();
        allocations = object->GetPaletteAllocations();
        for (uint32_t i = 0; i < received; ++i)
            ordered = ordered && object->GetPalette()[i].v[1].w == float(i);
    });
    EXPECT_EQ(received, count);
    EXPECT_EQ(allocations, 1u);
    EXPECT_TRUE(ordered);
    object->Release();
    R().Flush(1);
}

}  // namespace
