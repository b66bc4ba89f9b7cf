#include "engine/render/RenderTestSupport.h"

#include "scene/EntityRenderingContext.h"
#include "scene/SceneRenderPass.h"

#include "render/GLCallRecorder.h"
#include "render/SceneRenderHook.h"
#include "render/lights/FrameLightSelection.h"
#include "render/lights/RenderLight.h"
#include "render/scene/SceneLightmaps.h"
#include "render/scene/SceneParametersRenderObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct DrawRecord {
    char name;
    uint32_t flags;
    uint32_t pass;
    uint32_t subPass;
    uint32_t frameLights;  // what FrameLightSelection offered during the draw
    Vector color;          // the pass colour handed to the object
};

// Written on the render thread, read after Flush(1).
std::vector<DrawRecord> gDraws;

// A render object that notes every draw the scene pass asks of it.
class RecordingObject : public EntityRenderingContext {
public:
    RecordingObject(char name, float z, uint32_t queue = kDefaultRenderQueue)
        : EntityRenderingContext(0, nullptr, RENDERCONTEXTFLAG_NOSECTORGRID), name_(name)
    {
        SetRenderQueue(queue);
        Matrix world = Matrix::ONE;
        world.v[3] = Vector(0, 0, z, 1);
        Matrix inverse = Matrix::ONE;
        inverse.v[3] = Vector(0, 0, -z, 1);
        PostTransform(world, inverse, 0, BoundingBox4(Vector(-1, -1, -1, 1), Vector(1, 1, 1, 1)));
    }
    void Draw(const Matrix&, const void* passData, uint32_t flags, uint32_t pass, uint32_t subPass) override
    {
        const Vector color = passData ? *static_cast<const Vector*>(passData) : Vector(0, 0, 0, 0);
        gDraws.push_back({name_, flags, pass, subPass, FrameLightSelection::GetFrameLightCount(), color});
    }

private:
    char name_;
};

// The scene pass as the game registers it, noting how many forward entries
// each RENDERTASK_RENDER_SCENE found.
class RecordingScenePass : public SceneRenderPass {
public:
    void RunTask(TovrinRenderer& renderer, const FeatureTask& task) override
    {
        SceneRenderPass::RunTask(renderer, task);
        if (task.GetCode() == RENDERTASK_RENDER_SCENE)
            forwardGathered = GetForward().size();
    }
    size_t forwardGathered = 0;
};

class SceneRenderPassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_RENDERER_STARTED(started_);
        gDraws.clear();
        R().AddFeature(pass_);
        // The camera at the origin looks along +z.
        R().SetCamera(Matrix::ONE, Matrix::ONE, Matrix::ONE);
    }
    void TearDown() override
    {
        for (RecordingObject* object : objects_)
            object->Release();
        if (started_.Failure().empty()) {
            R().Flush(1);
            R().RemoveFeature(pass_);
        }
    }
    TovrinRenderer& R() { return started_.Renderer(); }
    RecordingObject* Make(char name, float z, uint32_t queue = EntityRenderingContext::kDefaultRenderQueue)
    {
        objects_.push_back(new RecordingObject(name, z, queue));
        return objects_.back();
    }
    // The scene of one frame: every object with its flags, then RENDERTASK_RENDER_SCENE.
    void DrawScene(const std::vector<std::pair<RecordingObject*, uint32_t>>& submissions, uint32_t renderFlags = 0)
    {
        R().BeginScene();
        for (const auto& [object, flags] : submissions)
            R().SubmitRenderObject(object, flags);
        R().RenderScene(Vector(0, 0, 0, 0), renderFlags, 0);
        R().Flush(1);
    }
    std::string Order() const
    {
        std::string order;
        for (const DrawRecord& draw : gDraws)
            order += draw.name;
        return order;
    }

    StartedRenderer started_;
    RecordingScenePass pass_;
    std::vector<RecordingObject*> objects_;
};

TEST_F(SceneRenderPassTest, SubmissionFlagsChooseTheListsAndTheDeferredPassComesFirst)
{
    RecordingObject* deferred = Make('D', 5);
    RecordingObject* shadowOnly = Make('S', 5);
    RecordingObject* forward = Make('F', 5);
    RecordingObject* both = Make('B', 5);
    DrawScene({{forward, 0x20}, {deferred, 0x80}, {shadowOnly, 0x40}, {both, 0xA0}});
    // The shadow caster is listed but never drawn by the passes here.
    EXPECT_EQ(Order(), "DBFB");
    ASSERT_EQ(gDraws.size(), 4u);
    EXPECT_EQ(gDraws[0].pass, 8u);
    EXPECT_EQ(gDraws[2].pass, 1u);
    EXPECT_EQ(gDraws[2].flags, 0x20u);

    // Flag 0x4000: no deferred pass, the forward objects draw with pass 64.
    gDraws.clear();
    DrawScene({{deferred, 0x80}, {forward, 0x20}}, SCENERENDER_FORWARDPASS64);
    ASSERT_EQ(Order(), "F");
    EXPECT_EQ(gDraws[0].pass, 64u);
}

// The game delegate's render hook runs once per scene, before the scene's
// objects draw; a delegate taken back is not called.
TEST_F(SceneRenderPassTest, TheGameDelegatesRenderHookRunsBeforeTheScenesObjects)
{
    struct Delegate : SceneRenderHook {
        void OnRenderScene(TovrinRenderer&) override { gDraws.push_back({'G', 0, 0, 0, 0, Vector(0, 0, 0, 0)}); }
    } delegate;
    RecordingObject* deferred = Make('D', 5);
    RecordingObject* forward = Make('F', 5);
    R().SetGameDelegate(&delegate);
    DrawScene({{forward, 0x20}, {deferred, 0x80}});
    EXPECT_EQ(Order(), "GDF");
    gDraws.clear();
    R().SetGameDelegate(nullptr);
    DrawScene({{forward, 0x20}});
    EXPECT_EQ(Order(), "F");
}

TEST_F(SceneRenderPassTest, ForwardQueuesDrawInQueueOrderSortedFarToNear)
{
    RecordingObject* near = Make('n', 10);
    RecordingObject* far = Make('f', 30);
    RecordingObject* middle = Make('m', 20);
    // Queue 1 keeps list order and comes before queue 5; queue 3 draws with
    // sub-pass 3.
    RecordingObject* maskA = Make('A', 10, 1);
    RecordingObject* maskB = Make('B', 30, 1);
    RecordingObject* subPass = Make('s', 50, 3);
    DrawScene({{near, 0x20}, {maskA, 0x20}, {far, 0x20}, {subPass, 0x20}, {middle, 0x20}, {maskB, 0x20}});
    EXPECT_EQ(Order(), "ABsfmn");
    EXPECT_EQ(gDraws[2].subPass, 3u);

    // A disabled queue is skipped.
    gDraws.clear();
    R().SetRenderQueueEnabled(1, false);
    DrawScene({{near, 0x20}, {maskA, 0x20}});
    EXPECT_EQ(Order(), "n");
    R().SetRenderQueueEnabled(1, true);
}

// Each stencil queue sets its test before its objects draw: queue 0 marks
// (colour off), 2, 6 and 8 test against the marks; the test goes off after each.
TEST_F(SceneRenderPassTest, StencilQueuesSetTheirTestsInQueueOrder)
{
    RecordingObject* mark = Make('0', 5, 0);
    RecordingObject* unmarked = Make('2', 5, 2);
    RecordingObject* marked = Make('6', 5, 6);
    RecordingObject* other = Make('8', 5, 8);
    R().Flush(1);
    GLCallRecorder recorder;
    DrawScene({{other, 0x20}, {marked, 0x20}, {unmarked, 0x20}, {mark, 0x20}});
    ASSERT_EQ(Order(), "0268");
    struct Call {
        GLFunctionId function;
        std::vector<double> arguments;
    };
    std::vector<Call> stencil;
    for (const GLCallRecorder::Call& call : recorder.Calls()) {
        const bool stencilTest = (call.function == GLFUNCTION_Disable || call.function == GLFUNCTION_Enable) &&
                                 call.arguments[0] == GL_STENCIL_TEST;
        if (call.function == GLFUNCTION_StencilFunc || call.function == GLFUNCTION_StencilOp || stencilTest)
            stencil.push_back(
                {call.function, std::vector<double>(call.arguments, call.arguments + call.argumentCount)});
    }
    const std::vector<Call> expected = {
        {GLFUNCTION_Enable, {GL_STENCIL_TEST}},
        {GLFUNCTION_StencilOp, {GL_REPLACE, GL_REPLACE, GL_REPLACE}},
        {GLFUNCTION_StencilFunc, {GL_ALWAYS, 255, 97}},
        {GLFUNCTION_Disable, {GL_STENCIL_TEST}},
        {GLFUNCTION_Enable, {GL_STENCIL_TEST}},
        {GLFUNCTION_StencilOp, {GL_KEEP, GL_KEEP, GL_KEEP}},
        {GLFUNCTION_StencilFunc, {GL_EQUAL, 0, 64}},
        {GLFUNCTION_Disable, {GL_STENCIL_TEST}},
        {GLFUNCTION_Enable, {GL_STENCIL_TEST}},
        {GLFUNCTION_StencilOp, {GL_REPLACE, GL_KEEP, GL_REPLACE}},  // fail, depth fail, pass
        {GLFUNCTION_StencilFunc, {GL_EQUAL, 192, 64}},
        {GLFUNCTION_Disable, {GL_STENCIL_TEST}},
        {GLFUNCTION_Enable, {GL_STENCIL_TEST}},
        {GLFUNCTION_StencilOp, {GL_REPLACE, GL_KEEP, GL_REPLACE}},
        {GLFUNCTION_StencilFunc, {GL_NOTEQUAL, 0, 96}},
        {GLFUNCTION_Disable, {GL_STENCIL_TEST}},
    };
    // The deferred pass before switches the test off; the forward queues'
    // calls start with the first queue's.
    while (!stencil.empty() && stencil.front().function != GLFUNCTION_Enable)
        stencil.erase(stencil.begin());
    ASSERT_GE(stencil.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stencil[i].function, expected[i].function) << "call " << i;
        EXPECT_EQ(stencil[i].arguments, expected[i].arguments) << "call " << i;
    }
}

// The scene environment's set in force gives both passes its diffuse colour
// multiplier.
TEST_F(SceneRenderPassTest, ThePassesHandObjectsTheDiffuseMultiplierOfTheSetInForce)
{
    RecordingObject* deferred = Make('D', 5);
    RecordingObject* forward = Make('F', 5);
    gSceneLightmaps.Start();
    auto* parameters = new SceneParametersRenderObject;
    parameters->SetDefaults();
    parameters->colorMultipliers[0] = Vector(0.5f, 0.25f, 1.0f, 1.0f);
    gSceneLightmaps.SetSceneParameters(parameters);
    DrawScene({{deferred, 0x80}, {forward, 0x20}});
    delete parameters;
    gSceneLightmaps.Stop();
    R().Flush(1);
    ASSERT_EQ(Order(), "DF");
    for (const DrawRecord& draw : gDraws)
        EXPECT_TRUE(draw.color == Vector(0.5f, 0.25f, 1.0f, 1.0f)) << draw.name;

    // Without an environment: the built-in set's white.
    gDraws.clear();
    DrawScene({{deferred, 0x80}});
    ASSERT_EQ(Order(), "D");
    EXPECT_TRUE(gDraws[0].color == Vector(1, 1, 1, 1));
}

TEST_F(SceneRenderPassTest, OutsideGatheringAnObjectDrawsAtOnce)
{
    RecordingObject* object = Make('X', 5);
    R().SubmitRenderObject(object, 0x80);
    R().Flush(1);
    ASSERT_EQ(Order(), "X");
    EXPECT_EQ(gDraws[0].pass, 16u);
}

TEST_F(SceneRenderPassTest, ForwardOverflowKeepsTheFirstEntriesAndSaysSo)
{
    LogCapture log;
    RecordingObject* first = Make('a', 5);
    RecordingObject* late = Make('z', 5);
    std::vector<std::pair<RecordingObject*, uint32_t>> submissions(SceneRenderPass::kForwardCapacity, {first, 0x20});
    submissions.push_back({late, 0x20});
    DrawScene(submissions);
    EXPECT_EQ(pass_.forwardGathered, SceneRenderPass::kForwardCapacity);
    EXPECT_EQ(gDraws.size(), SceneRenderPass::kForwardCapacity);
    EXPECT_EQ(Order().find('z'), std::string::npos) << "the entry past the limit is the one dropped";
    EXPECT_TRUE(log.Contains("Too many gathered render tasks. Certain objects will not display at all."));

    // The next frame starts clean.
    gDraws.clear();
    DrawScene({{late, 0x20}});
    EXPECT_EQ(Order(), "z");
}

TEST_F(SceneRenderPassTest, ASortKeyBelowZeroCountsAsNearestNotFarthest)
{
    // 10000 + depth: an object 20000 behind the camera has a negative key,
    // whose sign bit would make it the largest bit pattern.
    RecordingObject* near = Make('n', 10);
    RecordingObject* far = Make('f', 30);
    RecordingObject* behind = Make('b', -20000);
    DrawScene({{behind, 0x20}, {near, 0x20}, {far, 0x20}});
    EXPECT_EQ(Order(), "fnb");
}

// The lights of RENDERTASK_SUBMIT_LIGHT are the frame's lights for the scene's own draws
// only: an object drawn outside a scene sees none.
TEST_F(SceneRenderPassTest, TheGatheredLightsAreOfferedToTheSceneDrawsOnly)
{
    RenderLight* lamp = new RenderLight(RENDERLIGHT_POINT);
    RenderLight* torch = new RenderLight(RENDERLIGHT_SPOT);
    RecordingObject* deferred = Make('D', 5);
    RecordingObject* forward = Make('F', 5);
    R().BeginScene();
    lamp->Submit();
    R().SubmitRenderObject(deferred, 0x80);
    torch->Submit();
    R().SubmitRenderObject(forward, 0x20);
    R().RenderScene(Vector(0, 0, 0, 0), 0, 0);
    R().SubmitRenderObject(deferred, 0x80);
    R().Flush(1);
    ASSERT_EQ(Order(), "DFD");
    EXPECT_EQ(gDraws[0].frameLights, 2u);
    EXPECT_EQ(gDraws[1].frameLights, 2u);
    EXPECT_EQ(gDraws[2].frameLights, 0u);

    // A scene without lights offers none.
    gDraws.clear();
    DrawScene({{deferred, 0x80}});
    ASSERT_EQ(Order(), "D");
    EXPECT_EQ(gDraws[0].frameLights, 0u);
    lamp->Dispose();
    torch->Dispose();
}

TEST(SceneRenderPassListsTest, LightsAreListedOnlyWhileGatheringAndAtMost512)
{
    SceneRenderPass pass;
    alignas(8) static char lights[SceneRenderPass::kLightCapacity + 1];
    auto light = [](int i) { return reinterpret_cast<RenderLight*>(&lights[i]); };
    pass.SubmitLight(light(0));
    EXPECT_TRUE(pass.GetLights().empty());
    pass.StartGathering();
    for (uint32_t i = 0; i <= SceneRenderPass::kLightCapacity; ++i)
        pass.SubmitLight(light(int(i)));
    ASSERT_EQ(pass.GetLights().size(), SceneRenderPass::kLightCapacity);
    EXPECT_EQ(pass.GetLights().back(), light(int(SceneRenderPass::kLightCapacity) - 1));
    pass.EndRendering();
    EXPECT_TRUE(pass.GetLights().empty());
}

TEST(SceneRenderPassListsTest, SortKeyMeasuresToTheNearestPointOfTheBoxAlongTheView)
{
    const Vector forward(0, 0, 1, 0);
    const Vector eye(0, 0, 0, 1);
    struct Case {
        Vector min, max;
        float bias, key;
    } cases[] = {
        {Vector(-1, -1, 9, 1), Vector(1, 1, 11, 1), 0.0f, 10009.0f},
        {Vector(4, 0, 19, 1), Vector(6, 1, 21, 1), 0.5f, 10019.5f},   // off to the side: still depth only
        {Vector(-1, -1, -1, 1), Vector(1, 1, 1, 1), 0.0f, 10000.0f},  // the camera inside the box
        {Vector(-1, -1, -8, 1), Vector(1, 1, -6, 1), 0.0f, 9994.0f},  // behind the camera
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SceneRenderPass::ForwardSortKey(c.min, c.max, eye, forward, c.bias), c.key);
}

}  // namespace
