/*
 * Brings up a headless view, then a renderer on it, and keeps any failure as text for the tests to
 * assert on.
 */
#include "RenderTestSupport.h"

StartedRenderer::StartedRenderer(int width, int height, uint32_t osMajor)
{
    view_.reset(CreateHeadlessGLView(width, height));
    if (!view_->Initialize()) {
        failure_ = std::string("no headless GL ES 2 context: ") + view_->GetLastError();
        return;
    }
    renderer_ = std::make_unique<TovrinRenderer>();
    renderer_->SetView(view_.get());
    renderer_->SetInitialScreenSize(width, height, osMajor, 0);
    if (!renderer_->Start(0, 1))
        failure_ = std::string("GL initialisation failed: ") + view_->GetLastError();
}

StartedRenderer::~StartedRenderer()
{
    // Null when the view failed to initialise; after a failed Start the renderer exists and is
    // still closed here.
    if (renderer_) {
        renderer_->ReleaseDeviceResources();
        renderer_->Close();
        renderer_.reset();
    }
}
