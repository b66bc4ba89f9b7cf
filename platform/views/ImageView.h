#pragma once
// ImageView: shows an image stretched over its bounds (by its cap insets
// when it has them). Main thread.

#include "platform/views/Image.h"
#include "platform/views/View.h"

#include <memory>

class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = Rect());

    void SetImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& GetImage() const { return image_; }

protected:
    void DrawRect(cairo_t* cr) override;

private:
    std::shared_ptr<Image> image_;
};
