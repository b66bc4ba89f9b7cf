// Mesh drawing on Mesa: the instance draw of RENDERTASK_DRAW_INSTANCED_MESH through the mesh hooks
// with the MeshSolid family of the demo shader set, skinned and rigid, and
// the wireframe of RENDERTASK_DRAW_MESH_WIREFRAME; every frame is read back and checked where the
// camera puts the mesh. The DYNAMIC_LIGHTS variant is drawn with a point
// light of the frame beside the mesh.

#include "MeshGeometryBuilder.h"

#include "AssetTestSupport.h"

#include "render/GLCallRecorder.h"
#include "render/lights/FrameLightSelection.h"
#include "render/lights/RenderLight.h"
#include "render/mesh/InstancedDrawBatch.h"
#include "render/mesh/MeshTaskFeature.h"
#include "render/scene/SceneLightmaps.h"
#include "render/scene/SceneParametersRenderObject.h"
#include "render/shaders/RenderAssets.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "platform/gl/FrameImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace meshrendertest;

namespace {

class MeshDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        ASSERT_TRUE(LoadShaderDefinitions()) << log_.Matching("Shader");
        environment_.Renderer().AddFeature(meshTasks_);
    }
    void TearDown() override
    {
        if (environment_.Failure().empty()) {
            gSceneLightmaps.Stop();
            R().SetDeviceClass(0);
            R().Flush(1);
            environment_.Renderer().RemoveFeature(meshTasks_);
        }
    }
    TovrinRenderer& R() { return environment_.Renderer(); }

    // The geometry as a template's reader gets it: written, then read with
    // the renderer running (GPU objects, shaders selected).
    MeshRenderData* Load(const MeshRenderData& built)
    {
        auto* stream = new MemoryOutputStream;
        FileWriter writer(stream);
        EXPECT_TRUE(built.WriteGeometry(writer));
        const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
        FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
        auto* mesh = new MeshRenderData;
        EXPECT_TRUE(mesh->ReadGeometry(reader, MeshRenderData::kGeometryVersion, true));
        EXPECT_TRUE(mesh->HasGPUData());
        return mesh;
    }

    // One frame: blue clear, a camera at (0, 0, -5) looking at the origin
    // with 60 degrees of view, then draw.
    template <class Draw>
    FrameImage Frame(Draw draw, const Vector& eye = Vector(0, 0, -5, 1))
    {
        environment_.BeginCameraFrame(eye, Vector(0, 1, 0, 0));
        draw();
        FrameImage frame;
        EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
        return frame;
    }
    static int Red(const FrameImage& frame, int x, int y) { return int(frame.GetPixel(x, y) & 0xFF); }
    static int Green(const FrameImage& frame, int x, int y) { return int((frame.GetPixel(x, y) >> 8) & 0xFF); }
    static int Blue(const FrameImage& frame, int x, int y) { return int((frame.GetPixel(x, y) >> 16) & 0xFF); }
    void Release(MeshRenderData* mesh)
    {
        mesh->Release(false);
        R().Flush(1);
    }

    MeshTaskFeature meshTasks_;
    LogCapture log_;
    AssetEnvironment environment_;
};

// A copy of a material that holds shaders holds references of its own: it
// keeps the program and sources when the original lets go, and releasing
// the copy gives its references back.
TEST_F(MeshDrawingTest, ACopiedMaterialHoldsItsOwnReferencesToItsShaders)
{
    MeshRenderData built;
    BuildQuad(built);
    MeshRenderData* mesh = Load(built);
    const MeshMaterial& original = mesh->GetPreset(0).materials[0];
    ASSERT_NE(original.GetProgram(), nullptr) << log_.Matching("hader");
    ShaderSource* vertex = original.GetSource(MESHSOURCE_SOLID_VERTEX);
    ASSERT_NE(vertex, nullptr);
    const uint32_t held = vertex->GetReferenceCount();

    auto copy = std::make_unique<MeshMaterial>(original);
    EXPECT_EQ(copy->GetProgram(), original.GetProgram());
    EXPECT_EQ(vertex->GetReferenceCount(), held + 1);
    mesh->ReleaseMaterials();
    EXPECT_FALSE(mesh->GetPreset(0).materials[0].HasResources());
    EXPECT_EQ(vertex->GetReferenceCount(), held);
    EXPECT_TRUE(copy->HasResources());
    vertex->AddRef();
    copy->Release();
    EXPECT_FALSE(copy->HasResources());
    EXPECT_EQ(copy->GetProgram(), nullptr);
    EXPECT_EQ(vertex->GetReferenceCount(), held);
    vertex->Release();
    Release(mesh);
}

// The square spans +-1 at 5 units with a 60 degree view: 1 / (5 tan 30) =
// 0.346 of the half screen, pixels 21 to 43 of 64 in both directions.
TEST_F(MeshDrawingTest, AnInstanceDrawsWhereTheCameraPutsIt)
{
    MeshRenderData built;
    BuildQuad(built);
    MeshRenderData* mesh = Load(built);
    ASSERT_NE(mesh->GetPreset(0).materials[0].GetProgram(), nullptr) << log_.Matching("hader");
    const FrameImage frame = Frame([&] {
        R().DrawInstancedMesh(mesh, Matrix::ONE, Matrix::ONE, BoundingBox4::UNITCUBE3D, Vector(1, 0, 0, 1), 0, 0,
                              nullptr, 0);
    });
    EXPECT_GT(Red(frame, 32, 32), 40) << std::hex << frame.GetPixel(32, 32);
    EXPECT_EQ(Blue(frame, 32, 32), 0);
    EXPECT_GT(Red(frame, 23, 23), 40);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 2}, {18, 32}, {46, 32}, {32, 61}}) {
        EXPECT_EQ(Red(frame, x, y), 0) << x << "," << y;
        EXPECT_EQ(Blue(frame, x, y), 255) << x << "," << y;
    }
    Release(mesh);
}

TEST_F(MeshDrawingTest, TheBackOfAFaceIsCulled)
{
    MeshRenderData built;
    BuildQuad(built);
    MeshRenderData* mesh = Load(built);
    Matrix turned;
    turned.LoadYRotation(180.0f);
    const FrameImage frame = Frame([&] {
        R().DrawInstancedMesh(mesh, turned, Matrix::ONE, BoundingBox4::UNITCUBE3D, Vector(1, 0, 0, 1), 0, 0, nullptr,
                              0);
    });
    EXPECT_EQ(Blue(frame, 32, 32), 255);
    Release(mesh);
}

TEST_F(MeshDrawingTest, ASkinnedInstanceFollowsItsBones)
{
    MeshRenderData built;
    std::vector<SkinnedVertex> vertices;
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (const auto& corner : corners) {
        SkinnedVertex v{};
        v.position[0] = corner[0];
        v.position[1] = corner[1];
        v.weights[0] = 255;
        v.normal[2] = -1;
        vertices.push_back(v);
    }
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const std::vector<VertexElement> declaration = SkinnedDeclaration();
    ASSERT_TRUE(built.SetGeometry(declaration.data(), uint32_t(declaration.size()), 4, sizeof(SkinnedVertex),
                                  vertices.data(), indices, 6));
    MeshPreset& preset = built.Presets().AddDefault();
    preset.materials.Add(SolidMaterial(0, 2, "SKINNING"));
    MeshRenderData* mesh = Load(built);
    // Bone 0 moves the square 1.2 units right: 0.416 of the half screen, 13 pixels.
    Matrix3x4 bone = Matrix3x4::ONE;
    bone.v[0].w = 1.2f;
    const FrameImage frame = Frame([&] {
        R().DrawInstancedMesh(mesh, Matrix::ONE, Matrix::ONE, BoundingBox4::UNITCUBE3D, Vector(1, 0, 0, 1), 0, 0, &bone,
                              1);
    });
    EXPECT_EQ(Blue(frame, 25, 32), 255);
    EXPECT_GT(Red(frame, 50, 32), 40);
    Release(mesh);
}

TEST_F(MeshDrawingTest, TheWireframeDrawsTheEdgesOnly)
{
    MeshRenderData built;
    BuildQuad(built);
    MeshRenderData* mesh = Load(built);
    EXPECT_EQ(mesh->GetLineCount(), 5u);  // four sides and the diagonal
    const FrameImage frame = Frame([&] { R().DrawMeshWireframe(mesh, Matrix::ONE, Vector(1, 1, 1, 1), nullptr, 0); });
    // The left side runs down column 20 (or 21); the middle of the square's
    // lower half is open (the diagonal runs from top-left to bottom-right).
    EXPECT_TRUE(Red(frame, 20, 28) == 255 || Red(frame, 21, 28) == 255);
    EXPECT_EQ(Blue(frame, 26, 38), 255);
    EXPECT_EQ(Red(frame, 26, 38), 0);
    Release(mesh);
}

TEST_F(MeshDrawingTest, TheSpecialPassDrawsOutlineGroupsIntoTheirChannels)
{
    MeshRenderData built;
    BuildQuad(built);
    built.Presets()[0].materials[0].renderLayer = 1;
    built.ComputeGroupMasks();
    MeshRenderData* mesh = Load(built);
    bool withoutFlags = true;
    bool withGroupOne = false;
    const FrameImage frame = Frame([&] {
        RunOnRenderThread([&] { withoutFlags = mesh->DrawSpecialPass(R(), Matrix::ONE, 0, 0, nullptr, 0); });
        R().SetFullScreenEffectFlags(2);
        RunOnRenderThread([&] { withGroupOne = mesh->DrawSpecialPass(R(), Matrix::ONE, 0, 0, nullptr, 0); });
        R().SetFullScreenEffectFlags(0);
    });
    EXPECT_FALSE(withoutFlags);
    EXPECT_TRUE(withGroupOne);
    // Group 1 writes green only: the blue clear colour stays beside it.
    EXPECT_EQ(frame.GetPixel(32, 32), 0xFFFFFF00u);
    EXPECT_EQ(frame.GetPixel(2, 2), 0xFFFF0000u);
    Release(mesh);
}

// A green point light half a unit in front of the quad's left edge,
// reaching 1.5: the left corners are 1.12 from it (distance factor 0.44,
// facing 0.45), the right ones 2.29 (out of reach). The quad is lit per
// vertex, so the light fades from the left edge to the middle.
TEST_F(MeshDrawingTest, ADynamicLightsMaterialIsLitOnTheSideFacingAPointLight)
{
    RenderLight* lamp = new RenderLight(RENDERLIGHT_POINT);
    Matrix placed = Matrix::ONE;
    placed.v[3] = Vector(-1, 0, -0.5f, 1);
    lamp->PostTransform(placed);
    RenderLightPointValues values;
    values.color = Vector(0, 1, 0, 1);
    values.startFalloff = 0.0f;
    values.endFalloff = 1.5f;
    lamp->PostPoint(values);
    R().Flush(1);

    MeshRenderData plainBuilt;
    BuildQuad(plainBuilt);
    MeshRenderData litBuilt;
    BuildQuad(litBuilt);
    litBuilt.Presets()[0].materials[0].options = "DYNAMIC_LIGHTS";
    MeshRenderData* plain = Load(plainBuilt);
    MeshRenderData* lit = Load(litBuilt);
    ASSERT_NE(lit->GetPreset(0).materials[0].GetProgram(), nullptr) << log_.Matching("hader");

    // One frame of one quad, with or without the lamp among the frame's lights.
    auto draw = [&](MeshRenderData* mesh, bool withLamp) {
        return Frame([&] {
            RunOnRenderThread([&] {
                if (withLamp)
                    FrameLightSelection::SetFrameLights(&lamp, 1);
                mesh->DrawInstance(R(), Matrix::ONE, Vector(1, 1, 1, 1), 0, false, nullptr, 0);
                FrameLightSelection::ClearFrameLights();
            });
        });
    };
    const FrameImage unlit = draw(plain, false);
    const int left = Green(unlit, 23, 32);
    const int right = Green(unlit, 41, 32);
    ASSERT_LT(left, 200) << "the sun alone must leave room for the lamp";

    struct Case {
        const char* what;
        MeshRenderData* mesh;
        bool withLamp;
        bool leftLit;
    };
    const Case cases[] = {
        {"the option and the lamp", lit, true, true},
        {"the lamp without the option", plain, true, false},
        // The lamp's rows of the frame before must not shine on.
        {"the option without lights", lit, false, false},
        {"the option and the lamp again", lit, true, true},
    };
    for (const Case& c : cases) {
        const FrameImage frame = draw(c.mesh, c.withLamp);
        const int leftGain = Green(frame, 23, 32) - left;
        const int rightGain = Green(frame, 41, 32) - right;
        if (c.leftLit) {
            EXPECT_GT(leftGain, 20) << c.what;
            // Pixel 41 takes a tenth of the left corners' light at most.
            EXPECT_LT(rightGain, leftGain / 4) << c.what;
        } else {
            EXPECT_NEAR(leftGain, 0, 1) << c.what;
            EXPECT_NEAR(rightGain, 0, 1) << c.what;
        }
        // A green light leaves red as the sun made it.
        EXPECT_NEAR(Red(frame, 23, 32), Red(unlit, 23, 32), 1) << c.what;
    }
    Release(plain);
    Release(lit);
    lamp->Dispose();
    R().Flush(1);
}

// The batch of a pass: five rigid instances of one mesh are one run, drawn
// with one program set-up and five draw calls, each where its matrix puts it.
TEST_F(MeshDrawingTest, TheInstancedBatchDrawsARunWithOneSetUpAndADrawPerInstance)
{
    MeshRenderData built;
    BuildQuad(built);
    built.Presets()[0].materials[0].flags = MESHMATERIAL_OPAQUE_PASS;  // drawn by pass 8
    MeshRenderData* mesh = Load(built);
    ASSERT_NE(mesh->GetPreset(0).materials[0].GetProgram(), nullptr) << log_.Matching("hader");
    R().Flush(1);
    GLCallRecorder recorder;
    uint32_t drawCalls = 0;
    uint32_t runs = 0;
    const FrameImage frame = Frame([&] {
        RunOnRenderThread([&] {
            const uint32_t before = R().GetDrawStatistics().drawCalls;
            gInstancedDrawBatch.Begin(8, 0);
            for (int i = 0; i < 5; ++i) {
                // Small squares at x = -2 .. 2.
                Matrix placed;
                placed.LoadScale(0.2f);
                placed.v[3] = Vector(float(i - 2), 0, 0, 1);
                EXPECT_TRUE(gInstancedDrawBatch.Add(R(), mesh, placed, Matrix::ONE, Vector(1, 0, 0, 1), 1.0f, false, 0,
                                                    nullptr, 0, 0, 8, 0));
            }
            recorder.Reset();
            gInstancedDrawBatch.Flush(R());
            drawCalls = R().GetDrawStatistics().drawCalls - before;
            runs = gInstancedDrawBatch.GetRunsDrawn();
        });
    });
    R().Flush(1);
    EXPECT_EQ(drawCalls, 5u);
    EXPECT_EQ(runs, 1u);
    EXPECT_LE(recorder.Count(GLFUNCTION_UseProgram), 1u);
    // x = -2 .. 2 at 5 units with 60 degrees: pixels 32 + 11 (x - 0) each.
    for (int i = 0; i < 5; ++i)
        EXPECT_GT(Red(frame, 32 + (i - 2) * 11, 32), 40) << "instance " << i;
    EXPECT_EQ(Red(frame, 32 + 5, 32), 0) << "between two instances";

    // 513 instances: a full batch of 512 is drawn and reopened, then 1; two
    // mirrorings of one mesh are two runs.
    Frame([&] {
        RunOnRenderThread([&] {
            const uint32_t before = R().GetDrawStatistics().drawCalls;
            gInstancedDrawBatch.Begin(8, 0);
            for (int i = 0; i < 513; ++i)
                gInstancedDrawBatch.Add(R(), mesh, Matrix::ONE, Matrix::ONE, Vector(1, 0, 0, 1), 1.0f, false, 0,
                                        nullptr, 0, 0, 8, 0);
            gInstancedDrawBatch.Flush(R());
            drawCalls = R().GetDrawStatistics().drawCalls - before;
            runs = gInstancedDrawBatch.GetRunsDrawn();
            gInstancedDrawBatch.Begin(8, 0);
            for (int i = 0; i < 4; ++i)
                gInstancedDrawBatch.Add(R(), mesh, Matrix::ONE, Matrix::ONE, Vector(1, 0, 0, 1), 1.0f, i % 2 == 1, 0,
                                        nullptr, 0, 0, 8, 0);
            gInstancedDrawBatch.Flush(R());
        });
    });
    EXPECT_EQ(drawCalls, 513u);
    EXPECT_EQ(runs, 2u);
    EXPECT_EQ(gInstancedDrawBatch.GetRunsDrawn(), 2u);
    Release(mesh);
}

TEST(InstancedDrawBatchTest, RunsAreCutByMeshPresetAndMirroringAndAFullBatchIsDrawnAndReopened)
{
    using Record = InstancedDrawBatch::Record;
    auto record = [](uintptr_t mesh, uint32_t preset, uint8_t mirrored) {
        Record r{};
        r.mesh = reinterpret_cast<MeshRenderData*>(mesh);
        r.preset = preset;
        r.mirrored = mirrored;
        return r;
    };
    // Mesh descending, then preset, then mirrored.
    EXPECT_TRUE(InstancedDrawBatch::DrawsBefore(record(0x2000, 0, 0), record(0x1000, 5, 1)));
    EXPECT_TRUE(InstancedDrawBatch::DrawsBefore(record(0x1000, 2, 0), record(0x1000, 1, 1)));
    EXPECT_TRUE(InstancedDrawBatch::DrawsBefore(record(0x1000, 1, 1), record(0x1000, 1, 0)));
    EXPECT_FALSE(InstancedDrawBatch::DrawsBefore(record(0x1000, 1, 0), record(0x1000, 1, 0)));

    // Closed, with bones or with a negative pass: drawn at once, not held.
    auto batch = std::make_unique<InstancedDrawBatch>();
    TovrinRenderer renderer;  // never started: nothing is drawn here
    MeshRenderData mesh;
    const Matrix3x4 bones[1] = {};
    const Vector white(1, 1, 1, 1);
    EXPECT_FALSE(batch->Add(renderer, &mesh, Matrix::ONE, Matrix::ONE, white, 1.0f, false, 0, nullptr, 0, 0, 8, 0));
    batch->Begin(8, 0);
    EXPECT_FALSE(batch->Add(renderer, &mesh, Matrix::ONE, Matrix::ONE, white, 1.0f, false, 0, bones, 1, 0, 8, 0));
    EXPECT_FALSE(batch->Add(renderer, &mesh, Matrix::ONE, Matrix::ONE, white, 1.0f, false, 0, nullptr, 0, 0, -1, 0));
    EXPECT_TRUE(batch->Add(renderer, &mesh, Matrix::ONE, Matrix::ONE, white, 1.0f, false, 0, nullptr, 0, 0, 8, 0));
    EXPECT_EQ(batch->GetCount(), 1u);
}

// The scene environment's set in force: a white sun without side or
// secondary colour, travelling along yaw and pitch; fog from fogStart to
// fogEnd below the eye in fogColor.
struct EnvironmentSet {
    float yaw = 0.0f;
    float pitch = 0.0f;
    Vector fogColor = Vector(0, 0, 0, 0);
    float fogStart = 700.0f;
    float fogEnd = 1500.0f;
    float battle = 0.0f;  // "Battle mode desaturation"
};

void ApplyEnvironment(TovrinRenderer& renderer, const EnvironmentSet& set)
{
    gSceneLightmaps.Start();
    auto* parameters = new SceneParametersRenderObject;
    parameters->SetDefaults();
    parameters->lightColor = Vector(1, 1, 1, 1);
    parameters->lightYaw = set.yaw;
    parameters->lightPitch = set.pitch;
    parameters->ComputeDirections();
    parameters->fogColor = set.fogColor;
    parameters->fogStart = set.fogStart;
    parameters->fogEnd = set.fogEnd;
    parameters->battleModeDesaturation = set.battle;
    gSceneLightmaps.SetSceneParameters(parameters);
    // The render side copies the set; the fog factors come with the frame's tick.
    renderer.BeginFrame(FrameClocks(), 1);
    renderer.Flush(1);
    RunOnRenderThread([&] { gSceneLightmaps.Tick(renderer, renderer.GetFrameClocks()); });
    delete parameters;
}

// The mesh shaders read the sun in the layout of the device class: the full
// seven vectors for class 0, the reduced three with the object-space sun
// direction otherwise (the project's "Visualization mode" posts class 1).
TEST_F(MeshDrawingTest, TheSunLightsAMeshInBothDeviceClasses)
{
    for (const uint32_t deviceClass : {0u, 1u}) {
        R().SetDeviceClass(deviceClass);
        R().Flush(1);
        MeshRenderData built;
        BuildQuad(built);
        MeshRenderData* mesh = Load(built);
        ASSERT_NE(mesh->GetPreset(0).materials[0].GetProgram(), nullptr) << log_.Matching("hader");
        // The quad faces the camera (-z): a sun travelling +z lights it fully,
        // one travelling -z leaves it at the floor of a quarter.
        struct Case {
            float yaw;
            int minRed, maxRed;
        } cases[] = {{0.0f, 240, 255}, {180.0f, 55, 75}};
        for (const Case& c : cases) {
            EnvironmentSet set;
            set.yaw = c.yaw;
            ApplyEnvironment(R(), set);
            const FrameImage frame = Frame([&] {
                R().DrawInstancedMesh(mesh, Matrix::ONE, Matrix::ONE, BoundingBox4::UNITCUBE3D, Vector(1, 0, 0, 1), 0,
                                      0, nullptr, 0);
            });
            EXPECT_GE(Red(frame, 32, 32), c.minRed) << "class " << deviceClass << ", yaw " << c.yaw;
            EXPECT_LE(Red(frame, 32, 32), c.maxRed) << "class " << deviceClass << ", yaw " << c.yaw;
        }
        Release(mesh);
    }
}

// Fog grows with the height below the eye: from 0 at fogStart to full at
// fogEnd. The red quad fades towards a blue fog; the screen's centre is the
// origin, h below the eye: fog h / 6.
TEST_F(MeshDrawingTest, FogOfTheEnvironmentGrowsWithTheHeightBelowTheEye)
{
    MeshRenderData built;
    BuildQuad(built);
    MeshRenderData* mesh = Load(built);
    EnvironmentSet set;
    set.fogColor = Vector(0, 0, 1, 1);
    set.fogStart = 0.0f;
    set.fogEnd = 6.0f;
    ApplyEnvironment(R(), set);
    struct Case {
        float eyeHeight;
        int blue;
    } cases[] = {{3.0f, 128}, {4.5f, 191}};
    for (const Case& c : cases) {
        const FrameImage frame = Frame(
            [&] {
                R().DrawInstancedMesh(mesh, Matrix::ONE, Matrix::ONE, BoundingBox4::UNITCUBE3D, Vector(1, 0, 0, 1), 0,
                                      0, nullptr, 0);
            },
            Vector(0, c.eyeHeight, -5, 1));
        // Half a pixel off the centre is 0.06 units of height: 3 levels of blue.
        EXPECT_NEAR(Blue(frame, 32, 32), c.blue, 6) << "eye at " << c.eyeHeight;
    }
    Release(mesh);
}

}  // namespace

// Four squares side by side at x = -3, -1, 1 and 3, one mesh part each.
void BuildFourParts(MeshRenderData& data, const uint32_t (&flags)[4])
{
    std::vector<PlainVertex> vertices;
    std::vector<uint16_t> indices;
    for (int part = 0; part < 4; ++part) {
        const float x = float(part * 2 - 3);
        const auto base = uint16_t(vertices.size());
        for (const auto& [dx, dy] :
             std::vector<std::pair<float, float>>{{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}})
            vertices.push_back({{x + dx, dy, 0}, {0, 0, -1}});
        for (const uint16_t k : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(base + k));
    }
    const std::vector<VertexElement> declaration = PlainDeclaration();
    data.SetGeometry(declaration.data(), uint32_t(declaration.size()), uint32_t(vertices.size()), sizeof(PlainVertex),
                     vertices.data(), indices.data(), uint32_t(indices.size()));
    MeshPreset& preset = data.Presets().AddDefault();
    for (uint32_t part = 0; part < 4; ++part) {
        MeshMaterial material = SolidMaterial(part * 2, 2);
        material.flags = flags[part];
        preset.materials.Add(material);
    }
}

// A pass draws the parts made for it: the forward pass (1) those without
// the opaque-pass, deferred and not-forward marks, the opaque pass (8) those
// marked for it alone, a pass drawing at once (16) all but the never-drawn
// ones; any other pass none.
TEST_F(MeshDrawingTest, EachPassDrawsThePartsMadeForIt)
{
    MeshRenderData built;
    BuildFourParts(built, {0u, MESHMATERIAL_OPAQUE_PASS, MESHMATERIAL_NEVER_DRAWN, MESHMATERIAL_DEFERRED});
    MeshRenderData* mesh = Load(built);
    // Eye 8 units away: x = -3, -1, 1, 3 fall on pixels 11, 25, 39, 53.
    const int columns[4] = {11, 25, 39, 53};
    struct Case {
        uint32_t pass;
        bool batched;
        bool drawn[4];
    } cases[] = {{1, false, {true, false, false, false}},
                 {8, true, {false, true, false, false}},
                 {16, false, {true, true, false, true}},
                 {16, true, {true, true, false, true}},
                 {4, true, {false, false, false, false}}};
    for (const Case& c : cases) {
        const FrameImage frame = Frame(
            [&] {
                RunOnRenderThread([&] {
                    if (c.batched)
                        gInstancedDrawBatch.Begin(c.pass, 0);
                    gInstancedDrawBatch.Add(R(), mesh, Matrix::ONE, Matrix::ONE, Vector(1, 0, 0, 1), 1.0f, false, 0,
                                            nullptr, 0, 0, int(c.pass), 0);
                    if (c.batched)
                        gInstancedDrawBatch.Flush(R());
                });
            },
            Vector(0, 0, -8, 1));
        for (int part = 0; part < 4; ++part) {
            if (c.drawn[part])
                EXPECT_GT(Red(frame, columns[part], 32), 40) << "pass " << c.pass << ", part " << part;
            else
                EXPECT_EQ(Red(frame, columns[part], 32), 0) << "pass " << c.pass << ", part " << part;
        }
    }
    Release(mesh);
}

// The colour of a part: its local colour (register 250, after the other
// parameter ranges) times the instance's colour, or the local colour alone
// where the program reads "PureDiffuseColor"; the material's desaturation
// power and the scene's battle desaturation (with the material's battle
// power) take both towards grey.
TEST_F(MeshDrawingTest, APartsColourComesFromItsLocalColourInstanceColourAndDesaturation)
{
    struct Case {
        const char* what;
        const char* options;
        Vector instance;
        bool localGreen;
        float desaturationPower;
        float battlePower;
        float battle;
        bool grey;  // else: pure green
    } cases[] = {
        {"local colour times instance", "", Vector(1, 1, 0, 1), true, 0, 0, 0, false},
        {"pure diffuse colour", "PURE_DIFFUSE_COLOR", Vector(1, 0, 0, 1), true, 0, 0, 0, false},
        {"desaturation power", "DESATURATION", Vector(0, 1, 0, 1), false, 1, 0, 0, true},
        {"battle desaturation", "DESATURATION", Vector(0, 1, 0, 1), false, 0, 1, 1, true},
        {"battle desaturation of the local colour", "DESATURATION", Vector(1, 1, 1, 1), true, 0, 1, 1, true},
        {"no battle power", "DESATURATION", Vector(0, 1, 0, 1), false, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        EnvironmentSet set;
        set.battle = c.battle;
        ApplyEnvironment(R(), set);
        ASSERT_FLOAT_EQ(gSceneLightmaps.GetBattleDesaturation(), c.battle) << c.what;
        MeshRenderData built;
        BuildQuad(built);
        MeshMaterial& material = built.Presets()[0].materials[0];
        material.options = c.options;
        material.desaturationPower = c.desaturationPower;
        material.battleDesaturationPower = c.battlePower;
        // Two user registers, then the local colour.
        material.ranges.Add({0, 2});
        material.parameters.Add(Vector(1, 0, 0, 1));
        material.parameters.Add(Vector(1, 0, 0, 1));
        if (c.localGreen) {
            material.ranges.Add({250, 1});
            material.parameters.Add(Vector(0, 1, 0, 1));
        }
        MeshRenderData* mesh = Load(built);
        const FrameImage frame = Frame([&] {
            R().DrawInstancedMesh(mesh, Matrix::ONE, Matrix::ONE, BoundingBox4::UNITCUBE3D, c.instance, 0, 0, nullptr,
                                  0);
        });
        if (c.grey) {
            // Lit green at 255 has a luminance of 0.7152: about 182 in every channel.
            EXPECT_NEAR(Green(frame, 32, 32), 182, 8) << c.what;
            EXPECT_NEAR(Red(frame, 32, 32), Green(frame, 32, 32), 2) << c.what;
            EXPECT_NEAR(Blue(frame, 32, 32), Green(frame, 32, 32), 2) << c.what;
        } else {
            EXPECT_GT(Green(frame, 32, 32), 240) << c.what;
            EXPECT_EQ(Red(frame, 32, 32), 0) << c.what;
            EXPECT_EQ(Blue(frame, 32, 32), 0) << c.what;
        }
        Release(mesh);
    }
}

// A preset the mesh does not have draws its edges in the instance's colour;
// pass 2 draws nothing for it.
TEST_F(MeshDrawingTest, APresetOutOfRangeIsDrawnAsAOneColourWireframe)
{
    MeshRenderData built;
    BuildQuad(built);
    MeshRenderData* mesh = Load(built);
    for (const int pass : {16, 2}) {
        const FrameImage frame = Frame([&] {
            RunOnRenderThread([&] {
                gInstancedDrawBatch.Add(R(), mesh, Matrix::ONE, Matrix::ONE, Vector(1, 0, 0, 1), 1.0f, false, 7,
                                        nullptr, 0, 0, pass, 0);
            });
        });
        int edge = 0;
        for (int x = 19; x <= 24; ++x)
            edge = std::max(edge, Red(frame, x, 32));
        if (pass == 16)
            EXPECT_GT(edge, 200) << "the left edge";
        else
            EXPECT_EQ(edge, 0);
        EXPECT_EQ(Red(frame, 32, 26), 0) << "the inside stays clear";
    }
    Release(mesh);
}

// The material's depth bias becomes the polygon offset, and render flags
// bits 0 and 1 ask for a stencil write mask: the part's render layer bit
// and bit 1.
TEST_F(MeshDrawingTest, DepthBiasAndRenderFlagsReachPolygonOffsetAndStencilMask)
{
    MeshRenderData built;
    BuildQuad(built);
    MeshMaterial& material = built.Presets()[0].materials[0];
    const float bias = 0.25f;
    std::memcpy(&material.stateWords[MESHSTATE_DEPTH_BIAS], &bias, sizeof(bias));
    material.renderLayer = 3;
    MeshRenderData* mesh = Load(built);
    struct Case {
        uint32_t renderFlags;
        int stencilMask;  // -1: not set
    } cases[] = {{0, -1}, {1, 8}, {2, 2}, {3, 10}};
    for (const Case& c : cases) {
        R().Flush(1);
        GLCallRecorder recorder;
        Frame([&] {
            RunOnRenderThread([&] {
                recorder.Reset();
                mesh->DrawInstance(R(), Matrix::ONE, Vector(1, 0, 0, 1), 0, false, nullptr, 0, 16, c.renderFlags);
                R().DisableStencil();
            });
        });
        R().Flush(1);
        const GLCallRecorder::Call* offset = recorder.FindLast(GLFUNCTION_PolygonOffset);
        ASSERT_NE(offset, nullptr);
        EXPECT_FLOAT_EQ(float(offset->arguments[0]), bias * 65536.0f);
        EXPECT_FLOAT_EQ(float(offset->arguments[1]), bias * 8192.0f);
        const GLCallRecorder::Call* stencil = nullptr;
        for (const GLCallRecorder::Call& call : recorder.Calls()) {
            if (call.function == GLFUNCTION_StencilMask) {
                stencil = &call;
                break;
            }
        }
        if (c.stencilMask < 0) {
            EXPECT_EQ(stencil, nullptr) << c.renderFlags;
        } else {
            ASSERT_NE(stencil, nullptr) << c.renderFlags;
            EXPECT_EQ(int(stencil->arguments[0]), c.stencilMask) << c.renderFlags;
        }
    }
    Release(mesh);
}
