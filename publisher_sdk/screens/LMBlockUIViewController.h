#pragma once
// LMBlockUIViewController: the dimmed overlay that swallows every touch,
// with a spinner in its middle, while a purchase runs. The caller puts the
// view on top of the top window; dropping the controller takes it away.
//
// Main thread.

#include "platform/views/Geometry.h"
#include "platform/views/ViewController.h"

#include <memory>

class View;

class LMBlockUIViewController : public ViewController {
public:
    static constexpr float kAlpha = 0.7f;

    // frame: the top window's bounds.
    explicit LMBlockUIViewController(const Rect& frame);
    ~LMBlockUIViewController() override;

    View* Spinner() const { return spinner_.get(); }

protected:
    void LoadView() override;

private:
    Rect frame_;
    std::shared_ptr<View> spinner_;
};
