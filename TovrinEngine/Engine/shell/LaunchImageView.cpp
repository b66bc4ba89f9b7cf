/*
 * Draws a picture over each finished frame just before the inner view presents it. The main thread
 * sets the picture state under a lock; Present copies that state under the same lock and blends
 * without it, so setters do not wait for drawing.
 */
#include "Engine/shell/LaunchImageView.h"

#include "platform/gl/FrameImage.h"
#include "platform/gl/PictureBlender.h"

LaunchImageView::LaunchImageView(GLView* inner) : ForwardingGLView(inner), blender_(std::make_unique<PictureBlender>())
{
}

LaunchImageView::~LaunchImageView() = default;

void LaunchImageView::SetImage(std::shared_ptr<const FrameImage> image, bool quarterTurn)
{
    std::lock_guard<std::mutex> guard(lock_);
    image_ = std::move(image);
    quarterTurn_ = quarterTurn;
    // Goes up for each new image, also when cleared, and reaches the blender with the picture; a
    // change of alpha leaves it alone.
    ++version_;
}

void LaunchImageView::SetAlpha(float alpha)
{
    std::lock_guard<std::mutex> guard(lock_);
    alpha_ = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
}

void LaunchImageView::Clear()
{
    SetImage(nullptr, false);
}

void LaunchImageView::ReleaseCurrent()
{
    // Freed first, while the context is still current.
    blender_->Free();
    Inner().ReleaseCurrent();
}

bool LaunchImageView::Present()
{
    std::shared_ptr<const FrameImage> image;
    PictureBlender::Picture picture;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // This shared copy keeps the pixels alive through the blend even if the main thread
        // replaces the image.
        image = image_;
        picture.alpha = alpha_;
        picture.quarterTurn = quarterTurn_;
        picture.version = version_;
    }
    if (image && !image->IsEmpty() && picture.alpha > 0.0f) {
        picture.pixels = image->Pixels();
        picture.width = image->GetWidth();
        picture.height = image->GetHeight();
        picture.layout = PictureBlender::STRAIGHT_RGBA;
        if (blender_->Blend(Inner(), picture, "LaunchImageView"))
            blended_.fetch_add(1);
    }
    return Inner().Present();
}
