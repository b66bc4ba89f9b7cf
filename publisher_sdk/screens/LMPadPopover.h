#pragma once
// LMPadPopover: a page of the iPad shell in a framed panel whose arrow
// points left at an anchor rectangle (the tab button it belongs to). The
// content (a table screen, or any view controller) fills the panel; a dim
// cover over it darkens a lower page (0 none .. 1 black), and a tap on the
// cover is reported, as the shell closes the pages above it then.
//
// Main thread.

#include "platform/views/View.h"
#include "platform/views/ViewController.h"

#include <functional>
#include <memory>

class LMPadPopover {
public:
    static constexpr float kArrowSize = 13.0f;
    static constexpr float kBorder = 6.0f;

    explicit LMPadPopover(std::shared_ptr<ViewController> content);
    ~LMPadPopover();

    // Shows the panel in container, its arrow's tip at the anchor's right edge,
    // vertically centred on the anchor (kept inside the container, as is its
    // left edge when the tip lies left of the container).
    void PresentFromRect(const Rect& anchor, View& container);
    void Dismiss();
    bool IsPresented() const { return frame_->Superview() != nullptr; }
    void SetContent(std::shared_ptr<ViewController> content);
    const std::shared_ptr<ViewController>& Content() const { return content_; }
    void SetContentSize(const Size& size);
    Size ContentSize() const { return contentSize_; }
    void SetDimAmount(float amount);
    float DimAmount() const { return dimAmount_; }
    void SetCoverTapped(std::function<void(const Point& layerPoint)> tapped) { coverTapped_ = std::move(tapped); }
    // The framing view (what the arrangement moves sideways).
    View& PopoverView() const { return *frame_; }
    View& ContentView() const { return *contentHolder_; }

private:
    void Layout();

    std::shared_ptr<ViewController> content_;
    std::shared_ptr<View> frame_;
    std::shared_ptr<View> contentHolder_;
    std::shared_ptr<View> cover_;
    std::function<void(const Point&)> coverTapped_;
    Rect anchor_;
    Size contentSize_{320, 320};
    float dimAmount_ = 0.0f;
};
