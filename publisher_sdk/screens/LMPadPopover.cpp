/*
 * Builds a bordered panel from nested views and recomputes its geometry whenever the anchor, the
 * content or the content size changes. The content's view sits in a clipping holder, with the dim
 * cover as the holder's sibling, so swapping content leaves the cover in place. Presenting adds
 * the panel to the container before layout, because the container's bounds limit the result.
 */
#include "publisher_sdk/screens/LMPadPopover.h"

#include <algorithm>

namespace {

// The dim cover: takes taps while it shows.
class DimCover : public View {
public:
    explicit DimCover(std::function<void(const Point&)>* tapped) : tapped_(tapped) {}
    void TouchEnded(const Touch& touch) override
    {
        if (*tapped_)
            (*tapped_)(touch.location);
    }

private:
    // Points at the popover's own handler slot, so a handler set or replaced later takes effect
    // without touching the cover; an empty one ignores the tap.
    std::function<void(const Point&)>* tapped_;
};

}  // namespace

LMPadPopover::LMPadPopover(std::shared_ptr<ViewController> content)
    : frame_(std::make_shared<View>()), contentHolder_(std::make_shared<View>())
{
    frame_->SetBackgroundColor(Color::Rgba(0.08f, 0.09f, 0.12f, 0.96f));
    contentHolder_->SetClipsToBounds(true);
    frame_->AddSubview(contentHolder_);
    cover_ = std::make_shared<DimCover>(&coverTapped_);
    cover_->SetBackgroundColor(Color::Rgba(0, 0, 0, 1));
    cover_->SetHidden(true);
    frame_->AddSubview(cover_);
    SetContent(std::move(content));
}

LMPadPopover::~LMPadPopover()
{
    Dismiss();
}

void LMPadPopover::SetContent(std::shared_ptr<ViewController> content)
{
    if (content_ && content_->GetView())
        content_->GetView()->RemoveFromSuperview();
    content_ = std::move(content);
    if (content_)
        contentHolder_->AddSubview(content_->GetView());
    Layout();
}

void LMPadPopover::PresentFromRect(const Rect& anchor, View& container)
{
    anchor_ = anchor;
    container.AddSubview(frame_);
    Layout();
}

void LMPadPopover::Dismiss()
{
    frame_->RemoveFromSuperview();
}

void LMPadPopover::SetContentSize(const Size& size)
{
    contentSize_ = size;
    Layout();
}

void LMPadPopover::SetDimAmount(float amount)
{
    dimAmount_ = amount;
    cover_->SetAlpha(amount);
    cover_->SetHidden(amount <= 0.0f);
}

void LMPadPopover::Layout()
{
    const float width = contentSize_.width + 2 * kBorder;
    float height = contentSize_.height + 2 * kBorder;
    float y = anchor_.y + anchor_.height * 0.5f - height * 0.5f;
    float x = anchor_.MaxX() + kArrowSize;
    if (View* container = frame_->Superview()) {
        const Rect bounds = container->Bounds();
        // The height is capped before y is clamped, since std::clamp needs its upper bound not
        // below its lower. Content 320 high gives 332 with borders; in a container 300 high the
        // panel becomes 300 and the content 288.
        height = std::min(height, bounds.height);
        y = std::clamp(y, bounds.y, bounds.y + bounds.height - height);
        // An arrow tip left of the container (a popover over another one) keeps the panel on screen.
        x = std::max(x, bounds.x);
    }
    frame_->SetFrame({x, y, width, height});
    const Rect inner{kBorder, kBorder, width - 2 * kBorder, height - 2 * kBorder};
    contentHolder_->SetFrame(inner);
    cover_->SetFrame(inner);
    if (content_)
        content_->GetView()->SetFrame({0, 0, inner.width, inner.height});
}
