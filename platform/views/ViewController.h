#pragma once
// ViewController: owns a view (made on first use) and presents other
// controllers modally: the presented controller's view covers the screen on
// top of the layer's views and takes every touch, until it is dismissed.
// There are no animations on this platform: "animated" presentations and
// dismissals finish at once; a dismissal's completion runs on the main
// queue afterwards, as the phone runs it after its animation.
//
// Main thread.

#include <functional>
#include <memory>

class View;
class ViewLayer;

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    // Interface orientation masks (1 << the platform's orientation number:
    // 1 portrait, 2 upside down, 3 landscape right, 4 landscape left).
    static constexpr int kOrientationMaskPortrait = 1 << 1;
    static constexpr int kOrientationMaskPortraitUpsideDown = 1 << 2;
    static constexpr int kOrientationMaskLandscapeRight = 1 << 3;
    static constexpr int kOrientationMaskLandscapeLeft = 1 << 4;
    static constexpr int kOrientationMaskLandscape = kOrientationMaskLandscapeLeft | kOrientationMaskLandscapeRight;

    ViewController() = default;
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded on the first call (LoadView, then ViewDidLoad).
    const std::shared_ptr<View>& GetView();
    bool IsViewLoaded() const { return view_ != nullptr; }
    void SetView(std::shared_ptr<View> view) { view_ = std::move(view); }

    // --- modal presentation -----------------------------------------------------------------------
    // Shows the controller's view over the screen of this controller's
    // layer; nothing happens (false) while this controller presents another
    // one or its view is on no layer. The completion runs at once.
    bool PresentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion);
    // On the presenting controller: takes the presented one away; on a
    // presented one: asks its presenter. The completion is queued to the main
    // queue once the view is gone (it runs even when nothing was presented).
    void DismissViewController(bool animated, std::function<void()> completion);
    ViewController* PresentedViewController() const { return presented_.get(); }
    ViewController* PresentingViewController() const { return presenting_; }

    // --- orientation --------------------------------------------------------------------------------
    virtual bool ShouldAutorotate() const { return true; }
    virtual int SupportedInterfaceOrientations() const { return kOrientationMaskLandscape; }
    virtual bool PrefersStatusBarHidden() const { return false; }

protected:
    // Makes the view: a plain one the size of the screen unless overridden.
    virtual void LoadView();
    virtual void ViewDidLoad() {}

private:
    std::shared_ptr<View> view_;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
};
