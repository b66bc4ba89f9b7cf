#pragma once
// LMModalPopupController: a step popup of the SDK's screens: a small
// skinned banner (element type "popup", "title" and "body") added to a
// parent view that grows in ("step_1" scale 1.1, "step_2" 1.0), stays two
// seconds ("step_3", "step_4"), slides 60 points down its own axis and goes
// ("step_5"), then reports to its observer: 3.0 seconds in all. A tap on it
// goes straight to "step_5"; a tap during "step_5" changes nothing.
//
// The controller lives until it has reported (the creator keeps no
// reference; the observer takes the finished controller over). Orientation
// changes of the session hide the popup and place it again at the new
// orientation's anchor.
//
// Main thread.

#include "publisher_sdk/screens/LMSkinnedView.h"

#include "platform/views/ViewAnimator.h"
#include "platform/views/ViewController.h"

#include <memory>
#include <string>

class LMModalPopupController;
class LMUIDescription;

class LMModalPopupObserver {
public:
    virtual ~LMModalPopupObserver() = default;
    // The popup has gone from the screen; the observer may drop the controller.
    virtual void ModalPopupFinished(std::shared_ptr<LMModalPopupController> popup) = 0;
};

// The popup's view: any touch on it closes the popup early.
class LMModalPopupView : public LMSkinnedView {
public:
    using LMSkinnedView::LMSkinnedView;
    void SetCloseHandler(std::function<void()> handler) { close_ = std::move(handler); }
    View* HitTest(const Point& point) override { return View::HitTest(point) ? this : nullptr; }
    void TouchBegan(const Touch&) override
    {
        if (close_)
            close_();
    }

private:
    std::function<void()> close_;
};

class LMModalPopupController : public ViewController {
public:
    static constexpr double kStaySeconds = 2.0;
    static constexpr float kSlideDistance = 60.0f;

    // Null when the page has no data. The controller keeps itself until it reported.
    static std::shared_ptr<LMModalPopupController> Create(const std::shared_ptr<LMUIDescription>& page,
                                                          View& parentView, bool workarounds,
                                                          LMModalPopupObserver* observer);
    ~LMModalPopupController() override;

    // The popup's top-left corner for an orientation (a 300 x 50 rectangle there).
    static Rect RectForOrientation(int orientation, bool iPad);

    void PopupViewClose();
    // Its owner goes while it shows: the popup leaves its parent at once,
    // tells its observer nothing and stops holding itself. Main thread.
    void Abandon();
    bool IsDismissed() const { return dismissed_; }
    const std::string& CurrentStep() const { return step_; }
    LMModalPopupView* PopupView() const { return popupView_.get(); }

private:
    LMModalPopupController() = default;
    void Build();
    void RunStep(const char* name, double delay, std::function<void()> changes, std::function<void()> then);
    void SlideOut();
    void Finish();
    void Place();

    std::shared_ptr<LMUIDescription> page_;
    std::shared_ptr<LMModalPopupView> popupView_;
    std::shared_ptr<LMModalPopupController> self_;
    View* parentView_ = nullptr;
    LMModalPopupObserver* observer_ = nullptr;
    ViewAnimator::Id animation_ = 0;
    std::string step_;
    bool useWorkarounds_ = false;
    bool dismissed_ = false;
};
