/*
 * Keeps a shared image and asks for a redraw when it changes; without one, nothing is drawn.
 */
#include "platform/views/ImageView.h"

ImageView::ImageView(const Rect& frame) : View(frame)
{
    SetUserInteractionEnabled(false);
}

void ImageView::SetImage(std::shared_ptr<Image> image)
{
    image_ = std::move(image);
    SetNeedsDisplay();
}

void ImageView::DrawRect(cairo_t* cr)
{
    if (image_)
        image_->Draw(cr, Bounds());
}
