// The GL state cache, vertex layouts and GPU resource objects on a real
// Mesa context made current on the test thread. A recorder in front of gGL
// counts what reaches the driver.

#include "render/GLStateCache.h"
#include "render/GLApi.h"
#include "render/GLCallRecorder.h"
#include "render/GLResource.h"
#include "render/VertexLayoutCache.h"

#include "platform/gl/GLView.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the state cache from two sides on a live 16x16 context: GL's own queries show what the
// driver holds, and the recorder's counts show how many calls it took to get there. The cache
// sends its calls through the gGL table and so is counted, while the plain gl queries in the tests
// are not. The context, the function table, the cache's reset and the recorder are set up in that
// order, since each needs the one before it. Resource objects are tested on the same context; the
// vertex element and layout tests at the end use no fixture.
class GLStateCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order is fixed: entry points are loaded once the context is current, and Reset sends
        // GL calls, so it needs both. A fatal assertion here leaves SetUp at once and gtest then
        // skips the test body, so no test runs without a context.
        view_.reset(CreateHeadlessGLView(16, 16));
        ASSERT_TRUE(view_->Initialize()) << "no headless GL ES 2 context: " << view_->GetLastError();
        ASSERT_TRUE(view_->MakeCurrent()) << view_->GetLastError();
        ASSERT_TRUE(LoadGLFunctions(*view_));
        view_->BindFramebuffer();
        cache_.Reset();
        // Made last, so the calls of the Reset above are not in its counts. Tests that do more
        // set-up of their own call the recorder's Reset before they count.
        recorder_ = std::make_unique<GLCallRecorder>();
    }
    // Takes the recorder away while the context still exists; the fixture's members are destroyed
    // only after this has run.
    void TearDown() override { recorder_.reset(); }

    // Declared first and so destroyed last: members go in reverse order, which keeps the context
    // alive until the cache and the recorder are gone.
    std::unique_ptr<GLView> view_;
    GLStateCache cache_;
    std::unique_ptr<GLCallRecorder> recorder_;
};

// SetUp has already reset the cache, so its stored values match what Reset wants. A Reset that
// compared before sending would send nothing; one DepthMask and one StencilMask call show that it
// writes the state out regardless.
TEST_F(GLStateCacheTest, ResetPutsGLInTheCachedState)
{
    recorder_->Reset();
    // Changes GL behind the cache's back. The cache has no way to notice, which is the situation
    // Reset has to handle.
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_DITHER);
    cache_.Reset();
    EXPECT_EQ(recorder_->Count(GLFUNCTION_DepthMask), 1u);
    EXPECT_EQ(recorder_->Count(GLFUNCTION_StencilMask), 1u);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    // Starts at a value other than the expected 0, so a query that writes nothing cannot pass.
    GLint mask = -1;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &mask);
    EXPECT_EQ(mask, 0);
}

// Going from the reset state to alpha blending costs three calls, repeating it costs none, and
// switching blending off costs one Disable. The total still reads 3 after the two GL queries in
// between, which shows that queries made with the plain functions stay out of the count.
TEST_F(GLStateCacheTest, BlendModeReachesGLOnlyWhenItChanges)
{
    recorder_->Reset();
    cache_.SetBlendMode(BLENDMODE_RESET_MARKER);
    EXPECT_EQ(recorder_->TotalCount(), 0u) << "mode 9 right after a reset is the cached value";
    cache_.SetBlendMode(BLENDMODE_ALPHA);
    EXPECT_EQ(recorder_->TotalCount(), 3u);  // enable, equation, function
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint source = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    cache_.SetBlendMode(BLENDMODE_ALPHA);
    EXPECT_EQ(recorder_->TotalCount(), 3u);
    cache_.SetBlendMode(BLENDMODE_NONE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(recorder_->Count(GLFUNCTION_Disable), 1u);
}

TEST_F(GLStateCacheTest, RedundantStateRequestsAreFiltered)
{
    // Holds a label for the failure message and a plain function pointer. Lambdas convert to that
    // pointer only while they capture nothing, so the cache is passed in as an argument.
    struct Step {
        const char* what;
        void (*apply)(GLStateCache&);
    };
    // Each step runs twice; the second run must not reach GL.
    const Step steps[] = {
        {"cull back", [](GLStateCache& c) { c.SetCullMode(CULLMODE_BACK); }},
        {"cull off", [](GLStateCache& c) { c.SetCullMode(CULLMODE_NONE); }},
        {"depth less-equal", [](GLStateCache& c) { c.SetDepthState(DEPTHFUNC_LESS_EQUAL, true, 0.0f, 0.0f); }},
        {"depth off, no write", [](GLStateCache& c) { c.SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f); }},
        {"depth bias", [](GLStateCache& c) { c.SetDepthState(DEPTHFUNC_LESS, true, 0.001f, 0.5f); }},
        {"stencil mask", [](GLStateCache& c) { c.SetStencilWriteMask(0x0F); }},
        {"blend add", [](GLStateCache& c) { c.SetBlendMode(BLENDMODE_ADD); }},
        {"green only", [](GLStateCache& c) { c.SetColorMask(2); }},
    };
    // The cache is not reset between steps, so each step starts from the state the last one left.
    // The first run puts the cache in the wanted state and is wiped from the counts; the second
    // run alone is measured.
    for (const Step& step : steps) {
        step.apply(cache_);
        recorder_->Reset();
        step.apply(cache_);
        EXPECT_EQ(recorder_->TotalCount(), 0u) << step.what;
    }
}

// The two bias values reach glPolygonOffset swapped and scaled. The fourth argument becomes the
// factor, 0.5 * 65536 = 32768, and the third becomes the units, 0.001 * 8192 = 8.192. When both
// are 0 the offset is disabled instead.
TEST_F(GLStateCacheTest, PolygonOffsetFollowsTheBiasPair)
{
    cache_.SetDepthState(DEPTHFUNC_LESS, true, 0.001f, 0.5f);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    const GLCallRecorder::Call* offset = recorder_->FindLast(GLFUNCTION_PolygonOffset);
    ASSERT_NE(offset, nullptr);
    EXPECT_FLOAT_EQ(float(offset->arguments[0]), 0.5f * 65536.0f);
    EXPECT_FLOAT_EQ(float(offset->arguments[1]), 0.001f * 8192.0f);
    cache_.SetDepthState(DEPTHFUNC_LESS, true, 0.0f, 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    // The "always" function is expressed by switching the depth test off, even though depth writes
    // are requested here.
    cache_.SetDepthState(DEPTHFUNC_ALWAYS, true, 0.0f, 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(GLStateCacheTest, TexturesBindAndSetSamplingOnlyOnChange)
{
    // The second constructor argument says whether the texture has mipmaps, the first whether it
    // is a cube map. Each object starts with one reference, owned by the test and given back at
    // the end.
    GLTexture* mipmapped = new GLTexture(false, true);
    GLTexture* plain = new GLTexture(false, false);
    const uint32_t flagsClamp = SAMPLER_CLAMP_U | SAMPLER_CLAMP_V;

    recorder_->Reset();
    cache_.SetTexture(2, mipmapped, flagsClamp | SAMPLER_POINT | SAMPLER_TRILINEAR);
    EXPECT_EQ(recorder_->Count(GLFUNCTION_ActiveTexture), 1u);
    EXPECT_EQ(recorder_->Count(GLFUNCTION_BindTexture), 1u);
    GLint value = 0;
    // Reads the texture bound on the active unit. That is the mipmapped one, because SetTexture
    // has left unit 2 active.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST_MIPMAP_NEAREST) << "point filtering wins over trilinear";

    recorder_->Reset();
    cache_.SetTexture(2, mipmapped, flagsClamp | SAMPLER_POINT | SAMPLER_TRILINEAR);
    EXPECT_EQ(recorder_->TotalCount(), 0u);

    // Only the filter bits change: no rebind, no wrap calls.
    cache_.SetTexture(2, mipmapped, flagsClamp | SAMPLER_TRILINEAR);
    // The count covers everything since the recorder's last Reset, thus the repeated request and
    // this filter change together.
    EXPECT_EQ(recorder_->Count(GLFUNCTION_BindTexture), 0u);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR_MIPMAP_LINEAR);

    // A different texture with the same flags gets its own wrap modes too.
    cache_.SetTexture(2, plain, flagsClamp | SAMPLER_TRILINEAR);
    // In GL ES 2 wrap modes and filters belong to the texture object, not to the unit. Comparing
    // the flags with the unit's last ones alone would skip the calls here and leave this texture
    // with GL's default, GL_REPEAT.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    // The trilinear flag falls back to GL_LINEAR for a texture without mipmaps. A mipmap filter
    // would make such a texture incomplete, and it would then sample as black.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);

    // Comes before the test gives up its references, so that no texture is still bound when it is
    // released.
    cache_.UnbindAllTextures();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, 0);
    mipmapped->Release();
    plain->Release();
}

TEST_F(GLStateCacheTest, StencilTestIsEnabledOnceAndTheFunctionAlwaysSent)
{
    recorder_->Reset();
    // The argument order is pass, fail, depth fail, whereas glStencilOp takes fail, depth fail,
    // pass. The second call, (REPLACE, KEEP, INCR), must therefore arrive as (KEEP, INCR,
    // REPLACE).
    cache_.SetStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
    cache_.SetStencilOp(GL_REPLACE, GL_KEEP, GL_INCR);
    EXPECT_EQ(recorder_->Count(GLFUNCTION_Enable), 1u);
    EXPECT_EQ(recorder_->Count(GLFUNCTION_StencilOp), 2u);
    const GLCallRecorder::Call* op = recorder_->FindLast(GLFUNCTION_StencilOp);
    EXPECT_EQ(GLenum(op->arguments[0]), GLenum(GL_KEEP));     // fail
    EXPECT_EQ(GLenum(op->arguments[1]), GLenum(GL_INCR));     // depth fail
    EXPECT_EQ(GLenum(op->arguments[2]), GLenum(GL_REPLACE));  // pass
    // The fourth argument is the stencil write mask. The function goes to GL on both calls, but
    // the mask is filtered: it was 0 after the reset, so the first 0x0F is sent and the second is
    // not.
    cache_.SetStencilFunc(GL_EQUAL, 1, 0xFF, 0x0F);
    cache_.SetStencilFunc(GL_EQUAL, 1, 0xFF, 0x0F);
    EXPECT_EQ(recorder_->Count(GLFUNCTION_StencilFunc), 2u);
    EXPECT_EQ(recorder_->Count(GLFUNCTION_StencilMask), 1u);
    cache_.DisableStencil();
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(cache_.GetStencilWriteMask(), 0);
}

// GL clears obey the write masks, so with only red writable the green clear would not land unless
// ClearTarget opened the masks. Afterwards the stencil mask is back at 0x03, but the depth test is
// off and depth writes are on, so a caller has to set its depth state again.
TEST_F(GLStateCacheTest, ClearTargetClearsWithWritesOpenAndRestoresTheStencilMask)
{
    cache_.SetStencilWriteMask(0x03);
    cache_.SetColorMask(0x1);
    cache_.SetDepthState(DEPTHFUNC_LESS, false, 0.0f, 0.0f);
    const float color[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    glViewport(0, 0, 16, 16);
    cache_.ClearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, color, 1.0f, 0);
    uint8_t pixel[4] = {};
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255) << "the colour mask was opened for the clear";
    EXPECT_EQ(pixel[3], 255);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(cache_.GetDepthWrite());
    GLint mask = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &mask);
    EXPECT_EQ(mask, 0x03);
}

TEST_F(GLStateCacheTest, DrawCallsConvertPrimitiveCountsAndCountStatistics)
{
    struct Case {
        GLenum type;
        uint32_t primitives;
        uint32_t vertices;
    };
    // A list of n primitives needs n times the corners, a line strip n + 1 vertices, and a
    // triangle strip or fan n + 2. The line loop is not supported and yields 0 rather than a
    // guess.
    const Case cases[] = {{GL_POINTS, 5, 5},    {GL_LINES, 3, 6},          {GL_LINE_STRIP, 3, 4},
                          {GL_TRIANGLES, 2, 6}, {GL_TRIANGLE_STRIP, 2, 4}, {GL_TRIANGLE_FAN, 2, 4},
                          {GL_LINE_LOOP, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GLStateCache::VertexCountOf(c.type, c.primitives), c.vertices) << c.type;

    cache_.ResetStatistics();
    recorder_->Reset();
    // Starts at vertex 3 and draws 2 strip triangles, so glDrawArrays must get first = 3 and count
    // = 2 + 2 = 4.
    cache_.DrawPrimitives(GL_TRIANGLE_STRIP, 3, 2);
    const GLCallRecorder::Call* arrays = recorder_->FindLast(GLFUNCTION_DrawArrays);
    ASSERT_NE(arrays, nullptr);
    EXPECT_EQ(arrays->arguments[1], 3.0);
    EXPECT_EQ(arrays->arguments[2], 4.0);
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    // The indices lie in client memory, and 3 lines take 6 of them. Together with the strip's 2
    // triangles this makes 5 primitives, since the statistics add up primitives of different
    // kinds.
    cache_.DrawIndexedPrimitivesClient(GL_LINES, indices, 3);
    const GLCallRecorder::Call* elements = recorder_->FindLast(GLFUNCTION_DrawElements);
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(elements->arguments[1], 6.0);
    EXPECT_EQ(cache_.Statistics().drawCalls, 2u);
    EXPECT_EQ(cache_.Statistics().primitives, 5u);
}

// The frame counters count what reached GL, not what was asked for: a
// request for the cached value is no state change.
TEST_F(GLStateCacheTest, FrameCountersCountOnlyWhatReachesGL)
{
    GLTexture* texture = new GLTexture(false, false);
    struct Step {
        const char* what;
        void (*run)(GLStateCache&, const GLTexture*);
        uint32_t stateChanges;
    };
    // The order matters, because each "same" row relies on the row before it having set the value.
    // A change counts once per state rather than per GL call: alpha blending counts 1 here
    // although it sends three calls.
    const Step steps[] = {
        {"blend mode", [](GLStateCache& c, const GLTexture*) { c.SetBlendMode(BLENDMODE_ALPHA); }, 1},
        {"the same blend mode", [](GLStateCache& c, const GLTexture*) { c.SetBlendMode(BLENDMODE_ALPHA); }, 0},
        {"cull mode", [](GLStateCache& c, const GLTexture*) { c.SetCullMode(CULLMODE_BACK); }, 1},
        {"the same cull mode", [](GLStateCache& c, const GLTexture*) { c.SetCullMode(CULLMODE_BACK); }, 0},
        {"depth function and write",
         [](GLStateCache& c, const GLTexture*) { c.SetDepthState(DEPTHFUNC_LESS, false, 0.0f, 0.0f); },
         3},  // function, write, bias off
        {"the same depth state",
         [](GLStateCache& c, const GLTexture*) { c.SetDepthState(DEPTHFUNC_LESS, false, 0.0f, 0.0f); }, 0},
        {"a texture", [](GLStateCache& c, const GLTexture* t) { c.SetTexture(2, t, SAMPLER_CLAMP_U); }, 1},
        {"the same texture", [](GLStateCache& c, const GLTexture* t) { c.SetTexture(2, t, SAMPLER_CLAMP_U); }, 0},
        {"other sampler flags", [](GLStateCache& c, const GLTexture* t) { c.SetTexture(2, t, SAMPLER_POINT); }, 1},
        {"stencil write mask", [](GLStateCache& c, const GLTexture*) { c.SetStencilWriteMask(0x0F); }, 1},
        {"the same stencil write mask", [](GLStateCache& c, const GLTexture*) { c.SetStencilWriteMask(0x0F); }, 0},
        {"colour mask", [](GLStateCache& c, const GLTexture*) { c.SetColorMask(4); }, 1},
        {"the same colour mask", [](GLStateCache& c, const GLTexture*) { c.SetColorMask(4); }, 0},
    };
    cache_.ResetFrameCounters();
    for (const Step& step : steps) {
        const uint32_t before = cache_.GetFrameCounters().stateChanges;
        step.run(cache_, texture);
        EXPECT_EQ(cache_.GetFrameCounters().stateChanges - before, step.stateChanges) << step.what;
    }

    // Triangles of triangle draws only; every draw is a call.
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    // The strip and the triangle list give 2 + 2 = 4 triangles; the 3 lines add a draw call but no
    // triangles.
    cache_.ResetFrameCounters();
    cache_.DrawPrimitives(GL_TRIANGLE_STRIP, 0, 2);
    cache_.DrawIndexedPrimitivesClient(GL_TRIANGLES, indices, 2);
    cache_.DrawIndexedPrimitivesClient(GL_LINES, indices, 3);
    EXPECT_EQ(cache_.GetFrameCounters().drawCalls, 3u);
    EXPECT_EQ(cache_.GetFrameCounters().triangles, 4u);

    // A colour clear and a screen quad write the viewport's pixels; a clear
    // of depth alone writes no colour and is no pass.
    const float black[4] = {0, 0, 0, 1};
    // The depth clear adds nothing. The colour clear adds a pass of 256 pixels, and the pass
    // counted by hand adds 16 at the smaller viewport, giving two passes and 272 pixels but a
    // single colour clear.
    cache_.ResetFrameCounters();
    cache_.SetViewportPixels(16 * 16);
    cache_.ClearTarget(GL_DEPTH_BUFFER_BIT, black, 1.0f, 0);
    EXPECT_EQ(cache_.GetFrameCounters().fullTargetPasses, 0u);
    cache_.ClearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, black, 1.0f, 0);
    cache_.SetViewportPixels(4 * 4);
    cache_.CountFullTargetPass();
    EXPECT_EQ(cache_.GetFrameCounters().fullTargetPasses, 2u);
    EXPECT_EQ(cache_.GetFrameCounters().colorClears, 1u);
    EXPECT_EQ(cache_.GetFrameCounters().fullTargetPixels, 16u * 16u + 4u * 4u);
    cache_.SetTexture(2, nullptr, 0);
    texture->Release();
}

TEST_F(GLStateCacheTest, GLResourceDeletesItsObjectWithTheLastReference)
{
    GLVertexBuffer* buffer = new GLVertexBuffer();
    const GLuint name = buffer->GetName();
    // glIsBuffer is false for a name that has been generated but never bound, so the buffer is
    // bound once to make the checks below meaningful.
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ASSERT_TRUE(glIsBuffer(name));
    buffer->AddRef();
    buffer->Release();
    EXPECT_TRUE(glIsBuffer(name)) << "2 -> 1 keeps the GL object";
    buffer->Release();
    EXPECT_FALSE(glIsBuffer(name)) << "1 -> 0 deletes it";

    GLTexture* texture = new GLTexture(true, true);
    // The object can outlive its GL name: deleting sets the name to 0, and a new name can be made
    // later without losing the cube map and mipmap properties given at construction.
    texture->DeleteName();
    EXPECT_EQ(texture->GetName(), 0u);
    texture->RegenerateName();
    EXPECT_NE(texture->GetName(), 0u);
    EXPECT_TRUE(texture->IsCubeMap());
    EXPECT_TRUE(texture->HasMipmaps());
    texture->Release();
}

TEST(VertexLayoutConversionTest, ElementsMapToAttributesByTheTable)
{
    struct Case {
        VertexElement element;
        bool converts;
        GLuint index;
        GLint components;
        GLenum type;
        GLboolean normalised;
    };
    // The type alone does not decide the GL format. UBYTE4 reads as signed bytes for a tangent but
    // as unsigned for blend indices. Texture coordinate set 2 maps to attribute 7 while set 3 has
    // no attribute, and the row with type 13 fails by its type alone, as its usage is valid
    // elsewhere. The zeros in rows that do not convert are not compared.
    const Case cases[] = {
        {{0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0}, true, 0, 3, GL_FLOAT, GL_FALSE},
        {{0, 12, VERTEXTYPE_D3DCOLOR, 0, VERTEXUSAGE_COLOR, 0}, true, 4, 4, GL_UNSIGNED_BYTE, GL_TRUE},
        {{0, 16, VERTEXTYPE_UBYTE4N, 0, VERTEXUSAGE_NORMAL, 0}, true, 3, 4, GL_BYTE, GL_TRUE},
        {{0, 16, VERTEXTYPE_UBYTE4, 0, VERTEXUSAGE_TANGENT, 0}, true, 8, 4, GL_BYTE, GL_FALSE},
        {{0, 16, VERTEXTYPE_UBYTE4, 0, VERTEXUSAGE_BLENDINDICES, 0}, true, 2, 4, GL_UNSIGNED_BYTE, GL_FALSE},
        {{0, 20, VERTEXTYPE_SHORT2N, 0, VERTEXUSAGE_TEXCOORD, 2}, true, 7, 2, GL_SHORT, GL_TRUE},
        {{0, 20, VERTEXTYPE_USHORT4N, 0, VERTEXUSAGE_BINORMAL, 0}, true, 9, 4, GL_UNSIGNED_SHORT, GL_TRUE},
        {{0, 20, VERTEXTYPE_FLOAT2, 0, VERTEXUSAGE_TEXCOORD, 3}, false, 0, 0, 0, 0},
        {{0, 20, VERTEXTYPE_FLOAT1, 0, VERTEXUSAGE_PSIZE, 0}, false, 0, 0, 0, 0},
        {{0, 20, VERTEXTYPE_FLOAT4, 0, VERTEXUSAGE_POSITIONT, 0}, false, 0, 0, 0, 0},
        {{0, 20, 13, 0, VERTEXUSAGE_POSITION, 0}, false, 0, 0, 0, 0},
        {{kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        VertexAttributeFormat format{};
        ASSERT_EQ(ConvertVertexElement(c.element, format), c.converts)
            << "type " << int(c.element.type) << " usage " << int(c.element.usage);
        if (!c.converts)
            continue;
        EXPECT_EQ(format.index, c.index);
        EXPECT_EQ(format.components, c.components);
        EXPECT_EQ(format.type, c.type);
        EXPECT_EQ(format.normalised, c.normalised);
    }
}

// The key is the element sequence together with its length. Swapping two elements gives another
// layout, and so does leaving off the end marker, so four requests make three entries.
TEST(VertexLayoutCacheTest, SameElementsShareALayoutAndOrderMatters)
{
    const VertexElement a[3] = {{0, 0, VERTEXTYPE_FLOAT3, 0, VERTEXUSAGE_POSITION, 0},
                                {0, 12, VERTEXTYPE_FLOAT2, 0, VERTEXUSAGE_TEXCOORD, 0},
                                {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0}};
    const VertexElement b[3] = {a[1], a[0], a[2]};
    VertexLayoutCache cache;
    GLVertexLayout* first = cache.GetVertexLayout(a, 3);
    GLVertexLayout* again = cache.GetVertexLayout(a, 3);
    GLVertexLayout* swapped = cache.GetVertexLayout(b, 3);
    GLVertexLayout* shorter = cache.GetVertexLayout(a, 2);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, swapped);
    EXPECT_NE(first, shorter);
    EXPECT_EQ(cache.GetEntryCount(), 3);
    EXPECT_EQ(first->GetReferenceCount(), 3u);  // the cache's and two callers'
    // The end marker takes no attribute, so three elements give two attributes on stream 0.
    ASSERT_EQ(first->GetAttributeCount(0), 2);
    EXPECT_EQ(first->GetAttribute(0, 1).index, GLuint(VERTEXATTRIBUTE_UV0));
    EXPECT_EQ(first->GetAttribute(0, 1).offset, 12u);
    // Each successful request hands the caller a reference of its own, so the shared layout is
    // released twice here, once for each pointer. Clear then drops the references held by the
    // cache.
    first->Release();
    again->Release();
    swapped->Release();
    shorter->Release();
    cache.Clear();
    EXPECT_EQ(cache.GetEntryCount(), 0);
    EXPECT_EQ(cache.GetVertexLayout(nullptr, 2), nullptr);
}

}  // namespace
