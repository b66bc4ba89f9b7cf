#pragma once
// LMMarlixActivityIndicatorView: the themed spinner. It shows the theme's
// "images/ipad_specific/spinner.png" centred in its frame and, while
// animating, turns it 46 degrees every 0.1 seconds (eight positions, 0 to
// 322 degrees, then 0 again). Without the theme image it draws a plain
// white arc in its place (the platform's large white indicator).
//
// Main thread.

#include "platform/views/Image.h"
#include "platform/views/View.h"
#include "platform/views/ViewAnimator.h"

#include <memory>

class LMMarlixActivityIndicatorView : public View {
public:
    static constexpr double kStepSeconds = 0.1;
    static constexpr double kStepRadians = 0.8028514559173915;

    explicit LMMarlixActivityIndicatorView(const Rect& frame);
    ~LMMarlixActivityIndicatorView() override;

    void StartAnimating();
    // The running step ends; no new one starts.
    void StopAnimating() { animating_ = false; }
    bool IsAnimating() const { return animating_; }
    float Angle() const { return angle_; }
    bool IsThemed() const { return image_ != nullptr; }

protected:
    void DrawRect(cairo_t* cr) override;

private:
    void Step();

    std::shared_ptr<Image> image_;
    ViewAnimator::Id step_ = 0;
    float angle_ = 0.0f;
    bool animating_ = false;
};
