#pragma once
// LMModalViewController: a modal dialog of the SDK's screens. A one-element
// page (LMUIDescription whose "uidata" element's "type" names a skin) is
// shown as one skinned view over a dimmed backdrop added to a parent view:
// it pops in ("step_1": scale 1.1, "step_2": 1.0), waits for a press of one
// of its buttons, pops out ("buttonpress": scale 2, faded out, taking no
// more touches) and then reports the pressed button's id to its delegate.
// Each step lasts the platform's 0.2 seconds (ViewAnimator).
//
// The creator removes the dialog's view and drops the controller once the
// report came; the controller never removes itself.
//
// Main thread.

#include "publisher_sdk/screens/LMSkinnedView.h"

#include "platform/views/ViewAnimator.h"
#include "platform/views/ViewController.h"

#include <memory>
#include <string>

class LMModalViewController;
class LMUIDescription;

class LMModalViewDelegate {
public:
    virtual ~LMModalViewDelegate() = default;
    virtual void ModalViewControllerButtonPressed(LMModalViewController& controller, const std::string& buttonId) = 0;
};

class LMModalViewController : public ViewController, private LMSkinnedViewDelegate {
public:
    // Null when the page has no data (nothing is shown). parentView is not
    // owned and must outlive the dialog's view; the top window is the
    // session's root (attached dialogs are laid out for the whole screen).
    static std::shared_ptr<LMModalViewController> Create(const std::shared_ptr<LMUIDescription>& page, View& parentView,
                                                         bool workarounds, bool fullScreen, bool inPopover,
                                                         bool attachedToMainWindow = false);
    ~LMModalViewController() override;

    void SetDelegate(LMModalViewDelegate* delegate) { delegate_ = delegate; }

    // The dialog body's rectangle for an orientation (1 to 4).
    static Rect RectForDeviceOrientation(int orientation, bool fullScreen, bool workarounds, bool iPad);

    LMSkinnedView* SkinnedView() const { return skinnedView_.get(); }
    const std::string& PendingButtonId() const { return pendingButtonId_; }
    // The step running ("step_1", "step_2", "buttonpress") or empty.
    const std::string& CurrentStep() const { return step_; }
    bool IsClosing() const { return closing_; }

    // From the dialog body (any of its buttons).
    void SkinnedViewButtonPressed(LMSkinnedView& view, const std::string& id, const std::string& itemType,
                                  const std::string& themeUrl) override;

private:
    LMModalViewController() = default;
    void Build();
    void RunStep(const char* name, std::function<void()> changes, std::function<void()> then);

    std::shared_ptr<LMUIDescription> page_;
    std::shared_ptr<LMSkinnedView> skinnedView_;
    std::string pendingButtonId_;
    std::string step_;
    LMModalViewDelegate* delegate_ = nullptr;
    View* parentView_ = nullptr;
    ViewAnimator::Id animation_ = 0;
    bool useWorkarounds_ = false;
    bool isFullScreen_ = false;
    bool isInPopover_ = false;
    bool isAttachedToMainWindow_ = false;
    bool closing_ = false;
};
