// Particles drawn on Mesa with the demo's "Particle" shaders and textures: a
// frame read back has the particles where the emitter put them.

#include "AssetTestSupport.h"

#include "render/particles/ParticleEmitter.h"
#include "render/particles/ParticleSystem.h"
#include "render/shaders/RenderAssets.h"
#include "render/shaders/ShaderManager.h"

#include "platform/gl/FrameImage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The flames' atlas (four frames of 32 x 32): each frame's flame fades in
// from its base, so no frame ends in a hard bottom edge - its lowest rows
// are clear and no row is much more opaque than the row below it.
TEST(FlameTextureTest, EachFlameFrameFadesInFromItsBase)
{
    FrameImage atlas;
    ASSERT_TRUE(atlas.LoadPNG(TESSARY_SOURCE_DIR "/data/textures/SFX/fire.png"));
    ASSERT_EQ(atlas.GetWidth(), 64);
    ASSERT_EQ(atlas.GetHeight(), 64);
    for (int frame = 0; frame < 4; ++frame) {
        const int left = (frame % 2) * 32;
        const int top = (frame / 2) * 32;
        auto rowAlpha = [&](int row) {
            int most = 0;
            for (int x = left; x < left + 32; ++x)
                most = std::max(most, int(atlas.GetPixel(x, top + row) >> 24));
            return most;
        };
        EXPECT_LE(rowAlpha(31), 8) << "frame " << frame << ": its bottom row";
        int peak = 0;
        for (int row = 31; row > 0; --row) {
            EXPECT_LE(rowAlpha(row - 1) - rowAlpha(row), 60) << "frame " << frame << ", row " << row - 1;
            peak = std::max(peak, rowAlpha(row));
        }
        EXPECT_GT(peak, 150) << "frame " << frame << " still shows a flame";
    }
}

class ParticleDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions()) << log_.Matching("hader");
        R().Flush(1);
        RunOnRenderThread([this] {
            gParticlePool.Start(512, 256, false);
            gParticlePool.CreateDeviceData(R());
        });
    }
    void TearDown() override
    {
        if (!environment_.Failure().empty())
            return;
        R().Flush(1);
        RunOnRenderThread([] {
            gParticlePool.ReleaseDeviceData();
            gParticlePool.Stop();
        });
        R().Flush(1);
    }
    TovrinRenderer& R() { return environment_.Renderer(); }

    // The camera 10 units above the origin looking down (z up on screen).
    FrameImage Frame(ParticleEmitter* emitter)
    {
        return environment_.CaptureTopDownFrame([&] { emitter->Draw(R(), Matrix::ONE, Vector(1, 1, 1, 1)); });
    }

    LogCapture log_;
    AssetEnvironment environment_;
};

TEST_F(ParticleDrawingTest, AFrameShowsTheParticlesAtTheirEmitter)
{
    // Opaque red particles of 2 units, facing the camera, born at x = 2 and
    // not moving: a red square around the point 2 units right of the middle.
    ParticleSystem definition;
    definition.initialVelocity = Vector(0, 0, 0, 0);
    definition.initialVelocityVar = Vector(0, 0, 0, 0);
    definition.lifeTime = 10.0f;
    definition.spawnRate = 8.0f;
    definition.blendingMode = 1;  // "Alpha"
    definition.node0Size = definition.node1Size = definition.node2Size = definition.node3Size = 2.0f;
    const HDRColor red(255, 0, 0, 255, 1.0f);
    definition.node0Color = definition.node1Color = definition.node2Color = definition.node3Color = red;
    definition.textureFileName = "System/White_4x4$cxy.dds";
    definition.PrepareResources(true);
    ASSERT_NE(definition.GetVertexSource(), nullptr) << log_.Matching("article");
    ASSERT_NE(definition.GetTexture(), nullptr);

    Matrix at;
    at.LoadTranslation(2, 0, 0);
    ParticleEmitter* emitter = ParticleEmitter::Create(definition, at, 0);
    emitter->PostStart();
    R().Flush(1);
    ParticleFrame step;
    step.stepB = 0.5f;
    RunOnRenderThread([&] { gParticlePool.UpdateAll(step); });
    ASSERT_GT(emitter->GetLiveCount(), 0u);
    ASSERT_NE(emitter->GetProgram(), nullptr);

    const FrameImage frame = Frame(emitter);
    // 10 units away with a 60 degree view: the half screen spans 5.77
    // units, so x = 2 is 11 pixels right of the middle (z up, x right).
    const int x = 32 + 11;
    EXPECT_GT(ChannelOf(frame, x, 32, 0), 200) << "red where the particles are";
    EXPECT_LT(ChannelOf(frame, x, 32, 16), 60) << "the background's blue is covered";
    EXPECT_LT(ChannelOf(frame, 32 - 11, 32, 0), 40) << "nothing on the other side";
    EXPECT_GT(ChannelOf(frame, 32 - 11, 32, 16), 200);

    emitter->Release();
    R().Flush(1);
}

}  // namespace
