// Fake shadows: the quads the batch collects (blob and projected, their
// limits) and, on Mesa, the pass that paints them into the fake-shadow
// target and a receiving mesh that samples it.

#include "MeshGeometryBuilder.h"

#include "AssetTestSupport.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/effects/FakeShadows.h"
#include "render/mesh/MeshRenderData.h"
#include "render/scene/SceneLightmaps.h"
#include "render/scene/SceneParametersRenderObject.h"
#include "render/shaders/ShaderManager.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace meshrendertest;

namespace {

// The sun travelling down at 45 degrees towards +x.
const Vector kSun45(0.70710678f, -0.70710678f, 0.0f, 0.0f);

TEST(FakeShadowBatchTest, TheProjectedPointFollowsTheSunDownToTheGround)
{
    struct Case {
        const char* what;
        Vector source;
        Vector sun;
        float maxDistance;
        bool placed;
        float x, z;
    } cases[] = {
        {"2 high at 45 degrees lands 2 away", Vector(0, 2, 0, 1), kSun45, 10.0f, true, 2.0f, 0.0f},
        {"cut to the maximum distance", Vector(0, 2, 0, 1), kSun45, 1.0f, true, 1.0f, 0.0f},
        {"from a point off the origin", Vector(1, 1, 3, 1), kSun45, 10.0f, true, 2.0f, 3.0f},
        {"a sun along the ground never lands", Vector(0, 2, 0, 1), Vector(1, 0, 0, 0), 10.0f, false, 0, 0},
        {"a point on the ground has no direction", Vector(0, 0, 0, 1), kSun45, 10.0f, false, 0, 0},
    };
    for (const Case& c : cases) {
        float x = -99.0f;
        float z = -99.0f;
        EXPECT_EQ(FakeShadowBatch::ProjectSource(c.source, c.sun, c.maxDistance, x, z), c.placed) << c.what;
        if (c.placed) {
            EXPECT_NEAR(x, c.x, 1e-5f) << c.what;
            EXPECT_NEAR(z, c.z, 1e-5f) << c.what;
        }
    }
}

TEST(FakeShadowBatchTest, ListsHoldAHundredAndTwentyEightQuadsAndABoneNeedsTwoPlaces)
{
    FakeShadowBatch batch;
    FakeShadowDescription blob;
    for (int i = 0; i < 130; ++i)
        batch.AddShadowWithSun(Matrix::ONE, Matrix::ONE, nullptr, 0, blob, kSun45);
    EXPECT_EQ(batch.GetCount(0), FakeShadowBatch::kCapacity);
    EXPECT_EQ(batch.GetCount(1), 0u);

    // With a shadow bone: blob and projected quad, in the second list.
    batch.Clear();
    FakeShadowDescription boned;
    boned.list = 1;
    boned.shadowBone = 0;
    boned.sourcePoint = Vector(0, 2, 0, 1);
    boned.maxDistance = 10.0f;
    const Matrix3x4 bone = Matrix3x4::ONE;
    for (uint32_t i = 0; i < FakeShadowBatch::kCapacity - 3; ++i)
        batch.AddShadowWithSun(Matrix::ONE, Matrix::ONE, nullptr, 0, boned, kSun45);  // no bones: blobs only
    EXPECT_EQ(batch.GetCount(1), FakeShadowBatch::kCapacity - 3);
    batch.AddShadowWithSun(Matrix::ONE, Matrix::ONE, &bone, 1, boned, kSun45);
    EXPECT_EQ(batch.GetCount(1), FakeShadowBatch::kCapacity - 1);
    // One free place: only the blob.
    batch.AddShadowWithSun(Matrix::ONE, Matrix::ONE, &bone, 1, boned, kSun45);
    EXPECT_EQ(batch.GetCount(1), FakeShadowBatch::kCapacity);

    // The projected quad lies 2 units along the sun, centred there.
    batch.Clear();
    batch.AddShadowWithSun(Matrix::ONE, Matrix::ONE, &bone, 1, boned, kSun45);
    ASSERT_EQ(batch.GetCount(1), 2u);
    const float* projected = batch.GetVertices(1) + 4 * FakeShadowBatch::kVertexFloats;
    float centreX = 0.0f;
    for (int corner = 0; corner < 4; ++corner)
        centreX += projected[corner * FakeShadowBatch::kVertexFloats] / 4.0f;
    EXPECT_NEAR(centreX, 2.0f, 1e-5f);
}

TEST(FakeShadowBatchTest, AFootprintBlobIsCentredUnderTheBox)
{
    FakeShadowBatch batch;
    const FakeShadowDescription description = FakeShadowDescription::ForFootprint(2.0f, 4.0f, 1.0f, -1.0f, 1.5f);
    Matrix world = Matrix::ONE;
    world.v[3] = Vector(10, 0, 20, 1);
    batch.AddShadowWithSun(world, Matrix::ONE, nullptr, 0, description, kSun45);
    const float* v = batch.GetVertices(0);
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (int corner = 0; corner < 4; ++corner) {
        const float* p = v + corner * FakeShadowBatch::kVertexFloats;
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minZ = std::min(minZ, p[2]);
        maxZ = std::max(maxZ, p[2]);
        EXPECT_EQ(p[1], 0.0f);
    }
    EXPECT_NEAR(minX, 11.0f - 1.5f, 1e-5f);
    EXPECT_NEAR(maxX, 11.0f + 1.5f, 1e-5f);
    EXPECT_NEAR(minZ, 19.0f - 3.0f, 1e-5f);
    EXPECT_NEAR(maxZ, 19.0f + 3.0f, 1e-5f);
}

TEST(FakeShadowBatchTest, AConfiguredKindScalesMovesAndMapsItsBlob)
{
    const FakeShadowDescription footprint = FakeShadowDescription::ForFootprint(2.0f, 4.0f, 1.0f, -1.0f, 1.5f);
    const struct {
        Vector rectangle;
        Vector scaleAndOffset;
        float centreX, centreZ, halfX, halfZ;
    } cases[] = {
        {Vector(0.0f, 0.0f, 0.25f, 0.25f), Vector(1.0f, 1.0f, 0.0f, 0.0f), 1.0f, -1.0f, 1.5f, 3.0f},
        {Vector(0.25f, 0.0f, 0.5f, 0.25f), Vector(2.0f, 1.0f, 0.5f, 0.0f), 2.5f, -1.0f, 3.0f, 3.0f},
        {Vector(0.0f, 0.5f, 0.5f, 0.75f), Vector(1.0f, 0.5f, 0.0f, -2.0f), 1.0f, -2.5f, 1.5f, 1.5f},
    };
    for (const auto& c : cases) {
        FakeShadowBatch batch;
        const FakeShadowDescription description =
            FakeShadowDescription::ForConfiguredFootprint(footprint, c.rectangle, c.scaleAndOffset);
        batch.AddShadowWithSun(Matrix::ONE, Matrix::ONE, nullptr, 0, description, kSun45);
        ASSERT_EQ(batch.GetCount(0), 1u);
        float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f, minU = 1e9f, maxU = -1e9f, minV = 1e9f,
              maxV = -1e9f;
        for (int corner = 0; corner < 4; ++corner) {
            const float* p = batch.GetVertices(0) + corner * FakeShadowBatch::kVertexFloats;
            minX = std::min(minX, p[0]);
            maxX = std::max(maxX, p[0]);
            minZ = std::min(minZ, p[2]);
            maxZ = std::max(maxZ, p[2]);
            minU = std::min(minU, p[3]);
            maxU = std::max(maxU, p[3]);
            minV = std::min(minV, p[4]);
            maxV = std::max(maxV, p[4]);
        }
        EXPECT_NEAR(0.5f * (minX + maxX), c.centreX, 1e-5f);
        EXPECT_NEAR(0.5f * (minZ + maxZ), c.centreZ, 1e-5f);
        EXPECT_NEAR(0.5f * (maxX - minX), c.halfX, 1e-5f);
        EXPECT_NEAR(0.5f * (maxZ - minZ), c.halfZ, 1e-5f);
        EXPECT_FLOAT_EQ(minU, c.rectangle.x);
        EXPECT_FLOAT_EQ(maxU, c.rectangle.z);
        EXPECT_FLOAT_EQ(minV, c.rectangle.y);
        EXPECT_FLOAT_EQ(maxV, c.rectangle.w);
    }
}

// --- on Mesa -------------------------------------------------------------------------------------

class FakeShadowPassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions()) << log_.Matching("hader");
        // The built-in programs are linked by queued jobs: drained here.
        R().Flush(1);
        RunOnRenderThread([this] { gFakeShadowBatch.CreateDeviceData(R()); });
        gSceneLightmaps.Start();
    }
    void TearDown() override
    {
        if (!environment_.Failure().empty())
            return;
        gSceneLightmaps.Stop();
        RunOnRenderThread([] { gFakeShadowBatch.ReleaseDeviceData(); });
        R().Flush(1);
    }
    TovrinRenderer& R() { return environment_.Renderer(); }

    // A ground square of 8 units receiving the fake shadows, as the
    // template's reader gets it.
    MeshRenderData* LoadGround()
    {
        MeshRenderData built;
        const PlainVertex vertices[4] = {
            {{-4, 0, 4}, {0, 1, 0}}, {{4, 0, 4}, {0, 1, 0}}, {{4, 0, -4}, {0, 1, 0}}, {{-4, 0, -4}, {0, 1, 0}}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        const std::vector<VertexElement> declaration = PlainDeclaration();
        EXPECT_TRUE(built.SetGeometry(declaration.data(), uint32_t(declaration.size()), 4, sizeof(PlainVertex),
                                      vertices, indices, 6));
        MeshPreset& preset = built.Presets().AddDefault();
        preset.materials.Add(SolidMaterial(0, 2, "FAKE_SHADOW_RECEIVER"));
        auto* stream = new MemoryOutputStream;
        FileWriter writer(stream);
        EXPECT_TRUE(built.WriteGeometry(writer));
        const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
        FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
        auto* mesh = new MeshRenderData;
        EXPECT_TRUE(mesh->ReadGeometry(reader, MeshRenderData::kGeometryVersion, true));
        return mesh;
    }

    // What casts on the ground besides the clouds.
    enum class Caster { None, Blob, Projected, TwoBlobs };

    // The camera 10 units above the origin looking down (z up on screen).
    // With a cloud texture the scene's cloud map (if loaded) is laid on the
    // ground through it.
    FrameImage Frame(MeshRenderData* ground, float shadowStrength, Caster caster, GLTexture* cloudTexture = nullptr,
                     bool minimumBlend = false)
    {
        auto* parameters = new SceneParametersRenderObject;
        parameters->SetDefaults();
        parameters->lightPitch = 90.0f;  // the sun straight down: the ground fully lit
        parameters->ComputeDirections();
        parameters->shadowStrength = shadowStrength;
        RunOnRenderThread([&] { parameters->SetCloudTexture(cloudTexture); });
        gSceneLightmaps.SetSceneParameters(parameters);
        R().Flush(1);
        RunOnRenderThread([&] { delete parameters; });

        return environment_.CaptureTopDownFrame([&] {
            if (caster == Caster::Blob || caster == Caster::TwoBlobs) {
                // A blob of 4 x 4 under a caster at the origin (twice: two casters in one place).
                FakeShadowDescription blob;
                blob.blobSize[0] = blob.blobSize[1] = 4.0f;
                gFakeShadowBatch.AddShadow(Matrix::ONE, Matrix::ONE, nullptr, 0, blob);
                if (caster == Caster::TwoBlobs)
                    gFakeShadowBatch.AddShadow(Matrix::ONE, Matrix::ONE, nullptr, 0, blob);
            } else if (caster == Caster::Projected) {
                // A point 2 units up under a sun at 45 degrees towards +x:
                // its 2 x 2 shadow lies 2 units away; the blob has no size.
                FakeShadowDescription projected;
                projected.blobSize[0] = projected.blobSize[1] = 0.0f;
                projected.projectedSize[0] = projected.projectedSize[1] = 2.0f;
                projected.sourcePoint = Vector(0, 2, 0, 1);
                projected.maxDistance = 10.0f;
                projected.shadowBone = 0;
                const Matrix3x4 bone = Matrix3x4::ONE;
                gFakeShadowBatch.AddShadowWithSun(Matrix::ONE, Matrix::ONE, &bone, 1, projected, kSun45);
            }
            FakeShadowPass::Render(R(), minimumBlend);
            R().SetTexture(6, R().GetFakeShadowTarget().color, SAMPLER_CLAMP_U | SAMPLER_CLAMP_V);
            ground->DrawInstance(R(), Matrix::ONE, Vector(1, 1, 1, 1), 0, false, nullptr, 0);
            R().SetTexture(6, nullptr, 0);
        });
    }
    static int Red(const FrameImage& frame, int x, int y) { return int(frame.GetPixel(x, y) & 0xFF); }

    LogCapture log_;
    AssetEnvironment environment_;
};

TEST_F(FakeShadowPassTest, ABlobDarkensTheGroundUnderItsCasterOnly)
{
    MeshRenderData* ground = LoadGround();
    ASSERT_NE(ground->GetPreset(0).materials[0].GetProgram(), nullptr) << log_.Matching("hader");
    const FrameImage bare = Frame(ground, 0.7f, Caster::None);
    const FrameImage shadowed = Frame(ground, 0.7f, Caster::Blob);
    const FrameImage noStrength = Frame(ground, 0.0f, Caster::Blob);
    // The ground spans 8 units at 10 units' distance: 0.69 of the half
    // screen, pixels 10 to 54; the blob's middle is the screen's middle, its
    // edge 0.35 of the half screen away (11 pixels).
    EXPECT_GT(Red(bare, 32, 32), 200);
    EXPECT_LT(Red(shadowed, 32, 32), Red(bare, 32, 32) - 80) << "under the caster";
    EXPECT_NEAR(Red(shadowed, 14, 32), Red(bare, 14, 32), 2) << "away from the caster";
    EXPECT_NEAR(Red(noStrength, 32, 32), Red(bare, 32, 32), 2) << "a shadow strength of 0 casts nothing";
    ground->Release(false);
    R().Flush(1);
}

// Overlapping blobs multiply into a darker shadow; with the minimum blend
// (the device has it: Mesa does) they keep the darkness of one.
TEST_F(FakeShadowPassTest, WithTheMinimumBlendOverlappingBlobsAreNoDarkerThanOne)
{
    ASSERT_TRUE(R().HasMinimumBlend());
    MeshRenderData* ground = LoadGround();
    const FrameImage one = Frame(ground, 0.5f, Caster::Blob);
    const FrameImage multiplied = Frame(ground, 0.5f, Caster::TwoBlobs);
    const FrameImage minimum = Frame(ground, 0.5f, Caster::TwoBlobs, nullptr, true);
    EXPECT_LT(Red(multiplied, 32, 32), Red(one, 32, 32) - 20);
    EXPECT_NEAR(Red(minimum, 32, 32), Red(one, 32, 32), 2);
    ground->Release(false);
    R().Flush(1);
}

// The sun ray through the source point meets the ground 2 units along +x:
// the shadow lies there, not under the point.
TEST_F(FakeShadowPassTest, AProjectedShadowLiesWhereTheSunRayMeetsTheGround)
{
    MeshRenderData* ground = LoadGround();
    const FrameImage bare = Frame(ground, 0.7f, Caster::None);
    const FrameImage projected = Frame(ground, 0.7f, Caster::Projected);
    EXPECT_NEAR(Red(projected, 32, 32), Red(bare, 32, 32), 2) << "under the point";
    // The quad's middle, 2 units (about 9 pixels) off the middle.
    const int shadowX = Red(projected, 23, 32) < Red(projected, 41, 32) ? 23 : 41;
    EXPECT_LT(Red(projected, shadowX, 32), Red(bare, shadowX, 32) - 30) << "2 units away along the sun";
    EXPECT_NEAR(Red(projected, 64 - shadowX, 32), Red(bare, 64 - shadowX, 32), 2) << "the other side";
    ground->Release(false);
    R().Flush(1);
}

// A cloud map over the ground (dark over x < 0, clear over x > 0) seen
// through a white cloud texture shades the ground's one half only; without
// the scene's cloud texture nothing is laid.
TEST_F(FakeShadowPassTest, TheCloudMapShadesTheGroundUnderItsDarkHalf)
{
    MeshRenderData* ground = LoadGround();
    constexpr uint32_t kSize = 4;
    std::vector<uint8_t> texels(size_t(SceneLightmaps::CloudMapBytes(kSize)), 255);
    for (uint32_t row = 0; row < kSize; ++row)
        for (uint32_t column = 0; column < kSize / 2; ++column)
            texels[row * kSize + column] = 0;
    const float rectangle[4] = {-4.0f, -4.0f, 4.0f, 4.0f};
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    ASSERT_TRUE(SceneLightmaps::WriteCloudMap(writer, kSize, rectangle, texels.data()));
    const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(gSceneLightmaps.LoadCloudMap(reader));
    GLTexture* white = nullptr;
    RunOnRenderThread([&] {
        white = new GLTexture(false, false);
        const uint8_t texel[4] = {255, 255, 255, 255};
        gGL.BindTexture(GL_TEXTURE_2D, white->GetName());
        gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gGL.BindTexture(GL_TEXTURE_2D, 0);
    });

    const FrameImage bare = Frame(ground, 0.7f, Caster::None);
    const FrameImage clouded = Frame(ground, 0.7f, Caster::None, white);
    // x < 0 is the screen's left or right half, as the camera's up (+z) turns it.
    const int darkX = Red(clouded, 16, 32) < Red(clouded, 48, 32) ? 16 : 48;
    EXPECT_LT(Red(clouded, darkX, 32), Red(bare, darkX, 32) - 80) << "under the dark half";
    EXPECT_NEAR(Red(clouded, 64 - darkX, 32), Red(bare, 64 - darkX, 32), 2) << "under the clear half";

    RunOnRenderThread([&] { TovrinRenderer::ReleaseBuffer(white); });
    ground->Release(false);
    R().Flush(1);
}

}  // namespace
