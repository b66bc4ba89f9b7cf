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
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

// The kinds of emitter the fading pictures mix: each fades or shrinks to
// nothing partway through its life in its own way, or comes near nothing
// and stays visible.
struct FadingKind {
    const char* name;
    uint32_t blendingMode;
    uint32_t alphaTestMode;
    HDRColor lateColor;  // nodes 2 and 3
    float lateSize;      // nodes 2 and 3
    bool zWrite;
    bool lateParticlesDrawNothing;  // whether every particle past node 2 leaves no mark
};

const FadingKind kFadingKinds[] = {
    {"alpha blending, alpha to nothing", 1, 0, HDRColor(255, 200, 40, 0, 1.0f), 1.2f, false, true},
    {"additive, colour and alpha to nothing", 2, 0, HDRColor(0, 0, 0, 0, 1.0f), 1.4f, false, true},
    {"additive with alpha, alpha to nothing, alpha test", 3, 1, HDRColor(40, 255, 40, 0, 1.0f), 1.0f, false, true},
    {"additive, alpha to nothing but a dim red left", 2, 0, HDRColor(8, 0, 0, 0, 1.0f), 1.6f, false, false},
    {"alpha blending, shrinking to nothing, depth written", 1, 0, HDRColor(255, 255, 255, 255, 1.0f), 0.0f, true, true},
    {"multiply, black", 6, 0, HDRColor(0, 0, 0, 0, 1.0f), 0.8f, false, false},
    {"additive with alpha, alpha to nothing, depth written", 3, 0, HDRColor(40, 40, 255, 0, 1.0f), 1.0f, true, false},
};

// Emitters of every fading kind, spread over the frame, stepped by a fixed
// clock: the pictures of three moments of their lives are kept in the tree
// (reference/FadingParticles.png, drawn before particles that leave no mark
// were left out of the draw) and must come out the same, pixel for pixel;
// the particles past their fade are really left out where they leave no
// mark, and kept where they do. TESSARY_WRITE_PARTICLE_PICTURES=<file>
// writes the pictures instead.
TEST_F(ParticleDrawingTest, ParticlesThatLeaveNoMarkAreLeftOutAndThePicturesStayTheSame)
{
    constexpr int kSize = 64;
    constexpr int kMoments = 3;
    constexpr size_t kKinds = sizeof(kFadingKinds) / sizeof(kFadingKinds[0]);
    std::vector<std::unique_ptr<ParticleSystem>> definitions;
    std::vector<ParticleEmitter*> emitters;
    RunOnRenderThread([] {
        ParticleRandom& random = gParticlePool.Random();
        for (int lane = 0; lane < ParticleRandom::kLanes; ++lane)
            random.states[lane] = 0x9E3779B9u * uint32_t(lane + 1);
    });
    for (size_t k = 0; k < kKinds; ++k) {
        const FadingKind& kind = kFadingKinds[k];
        auto definition = std::make_unique<ParticleSystem>();
        definition->lifeTime = 2.0f;
        definition->lifeTimeVariable = 0.6f;
        definition->spawnRate = 12.0f;
        definition->initialVelocity = Vector(0, 0, 0, 0);
        definition->initialVelocityVar = Vector(1.5f, 0, 1.5f, 0);
        definition->blendingMode = kind.blendingMode;
        definition->alphaTestMode = kind.alphaTestMode;
        definition->zBufferWrite = kind.zWrite;
        definition->randomRotationAtStart = true;
        definition->rotationSpeed = 40.0f;
        definition->node0Size = 0.6f;
        definition->node0Color = HDRColor(255, 255, 255, 120, 1.0f);
        definition->node1Time = 0.2f;
        definition->node1Size = 1.5f;
        definition->node1Color = HDRColor(200, 120, 255, 220, 1.0f);
        definition->node2Time = 0.55f;
        definition->node2Size = definition->node3Size = kind.lateSize;
        definition->node2Color = definition->node3Color = kind.lateColor;
        definition->textureFileName = k % 2 ? "SFX/glow.dds" : "System/White_4x4$cxy.dds";
        definition->PrepareResources(true);
        ASSERT_NE(definition->GetVertexSource(), nullptr) << kind.name << log_.Matching("article");
        Matrix at;
        at.LoadTranslation(-3.5f + 2.3f * float(k % 4), 0.5f * float(k), k < 4 ? 2.0f : -2.0f);
        ParticleEmitter* emitter = ParticleEmitter::Create(*definition, at, 0);
        emitter->PostStart();
        emitters.push_back(emitter);
        definitions.push_back(std::move(definition));
    }
    R().Flush(1);

    FrameImage sheet(kSize, kSize * kMoments);
    std::vector<uint32_t> live(kKinds), drawn(kKinds);
    ParticleFrame step;
    step.stepB = 0.3f;
    for (int moment = 0; moment < kMoments; ++moment) {
        for (int i = 0; i < 4; ++i)
            RunOnRenderThread([&] { gParticlePool.UpdateAll(step); });
        const FrameImage frame = environment_.CaptureTopDownFrame([&] {
            for (size_t k = 0; k < kKinds; ++k) {
                emitters[k]->Draw(R(), Matrix::ONE, Vector(1, 1, 1, 1));
                live[k] += emitters[k]->GetLiveCount();
                drawn[k] += emitters[k]->GetLastDrawnCount();
            }
        });
        ASSERT_EQ(frame.GetWidth(), kSize);
        ASSERT_EQ(frame.GetHeight(), kSize);
        std::memcpy(sheet.Pixels() + size_t(moment) * kSize * kSize * 4, frame.Pixels(), size_t(kSize) * kSize * 4);
    }
    for (ParticleEmitter* emitter : emitters)
        emitter->Release();
    R().Flush(1);

    for (size_t k = 0; k < kKinds; ++k) {
        ASSERT_GT(live[k], 20u) << kFadingKinds[k].name;
        if (kFadingKinds[k].lateParticlesDrawNothing)
            EXPECT_LT(drawn[k], live[k] * 3 / 4) << kFadingKinds[k].name << ": the faded particles are left out";
        else
            EXPECT_EQ(drawn[k], live[k]) << kFadingKinds[k].name << ": every particle leaves a mark";
    }

    ExpectSamePicture(sheet, TESSARY_PARTICLE_REFERENCES "/FadingParticles.png", "TESSARY_WRITE_PARTICLE_PICTURES");
}

}  // namespace
