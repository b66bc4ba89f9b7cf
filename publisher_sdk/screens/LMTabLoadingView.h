#pragma once
// LMTabLoadingView: what a table screen shows while its page loads: the
// theme's table background (clear when the theme has a background image)
// and a spinner centred at (160, 160) whatever the view's size.
//
// Main thread.

#include "platform/views/View.h"

#include <memory>

class LMMarlixActivityIndicatorView;

class LMTabLoadingView : public View {
public:
    explicit LMTabLoadingView(const Rect& frame);
    ~LMTabLoadingView() override;

    // Stops the spinner.
    void Cleanup();
    LMMarlixActivityIndicatorView& Spinner() const { return *spinner_; }

private:
    std::shared_ptr<LMMarlixActivityIndicatorView> spinner_;
};
