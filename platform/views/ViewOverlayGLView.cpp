/*
 * Blends the view layer's latest picture over each finished frame before the wrapped view presents
 * it, and leaves the frame alone when that picture is empty.
 */
#include "platform/views/ViewOverlayGLView.h"

#include "platform/views/ViewLayer.h"

#include "platform/gl/PictureBlender.h"

ViewOverlayGLView::ViewOverlayGLView(GLView* inner, std::shared_ptr<const ViewLayer> layer)
    : ForwardingGLView(inner), layer_(std::move(layer)), blender_(std::make_unique<PictureBlender>())
{
}

// Defined here because the header merely declares PictureBlender, and unique_ptr needs the full
// type to delete it.
ViewOverlayGLView::~ViewOverlayGLView() = default;

void ViewOverlayGLView::ReleaseCurrent()
{
    blender_->Free();
    Inner().ReleaseCurrent();
}

bool ViewOverlayGLView::Present()
{
    Composite();
    return Inner().Present();
}

void ViewOverlayGLView::Composite()
{
    if (!layer_)
        return;
    // Holds the pixels alive through Blend, which gets a raw pointer, even if the main thread
    // swaps in a new picture meanwhile.
    const std::shared_ptr<const ViewLayerPicture> picture = layer_->Picture();
    if (!picture || picture->IsEmpty())
        return;
    PictureBlender::Picture blended;
    blended.pixels = picture->pixels.data();
    blended.width = picture->width;
    blended.height = picture->height;
    blended.version = picture->version;
    blended.layout = PictureBlender::PREMULTIPLIED_BGRA;
    if (blender_->Blend(Inner(), blended, "ViewOverlayGLView"))
        composited_.fetch_add(1);
}
