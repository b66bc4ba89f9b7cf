// What the application thread pays per task, what a frame round trip costs,
// and what the state cache saves against sending every state change to GL.

#include "render/GLApi.h"
#include "render/GLStateCache.h"
#include "render/TovrinRenderer.h"

#include "platform/gl/GLView.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct HeadlessRenderer {
    HeadlessRenderer()
    {
        view.reset(CreateHeadlessGLView(256, 256));
        if (!view->Initialize())
            return;
        renderer = std::make_unique<TovrinRenderer>();
        renderer->SetView(view.get());
        renderer->SetInitialScreenSize(256, 256, 7, 0);
        ready = renderer->Start(0, 1);
    }
    ~HeadlessRenderer()
    {
        if (renderer) {
            renderer->ReleaseDeviceResources();
            renderer->Close();
        }
    }
    std::unique_ptr<GLView> view;
    std::unique_ptr<TovrinRenderer> renderer;
    bool ready = false;
};

// 1000 small tasks posted and run: the application side's cost per task
// includes handing full batches over.
void BM_PostSmallTasks(benchmark::State& state)
{
    HeadlessRenderer r;
    if (!r.ready) {
        state.SkipWithError("no headless GL ES 2 context");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            r.renderer->SetBrightness(float(i));
        r.renderer->Flush(1);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PostSmallTasks);

// One empty frame: begin, clear, end, wait (the renderer at most one frame behind).
void BM_EmptyFrame(benchmark::State& state)
{
    HeadlessRenderer r;
    if (!r.ready) {
        state.SkipWithError("no headless GL ES 2 context");
        return;
    }
    for (auto _ : state) {
        r.renderer->BeginFrame(FrameClocks(), 1);
        r.renderer->BeginRenderTarget(RENDERTARGET_SCREEN);
        r.renderer->Clear(GL_COLOR_BUFFER_BIT, Vector(0, 0, 0, 1), 1.0f, 0);
        r.renderer->WaitForFrame(0);
        r.renderer->EndFrame(0);
    }
    r.renderer->WaitForFrame(0);
}
BENCHMARK(BM_EmptyFrame);

// The same state requested over and over: the cache keeps it off the driver.
void BM_RedundantStateThroughCache(benchmark::State& state)
{
    std::unique_ptr<GLView> view(CreateHeadlessGLView(16, 16));
    if (!view->Initialize() || !view->MakeCurrent() || !LoadGLFunctions(*view)) {
        state.SkipWithError("no headless GL ES 2 context");
        return;
    }
    GLStateCache cache;
    cache.Reset();
    for (auto _ : state) {
        cache.SetBlendMode(BLENDMODE_ALPHA);
        cache.SetDepthState(DEPTHFUNC_LESS_EQUAL, true, 0.0f, 0.0f);
        cache.SetCullMode(CULLMODE_BACK);
    }
}
BENCHMARK(BM_RedundantStateThroughCache);

void BM_RedundantStateStraightToGL(benchmark::State& state)
{
    std::unique_ptr<GLView> view(CreateHeadlessGLView(16, 16));
    if (!view->Initialize() || !view->MakeCurrent()) {
        state.SkipWithError("no headless GL ES 2 context");
        return;
    }
    for (auto _ : state) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }
}
BENCHMARK(BM_RedundantStateStraightToGL);

}  // namespace
