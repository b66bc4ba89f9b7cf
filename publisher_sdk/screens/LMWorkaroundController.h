#pragma once
// LMWorkaroundController: shows a popup notice 0.2 seconds late behind an
// invisible 1 x 1 view, for devices whose window needs the delay (the
// session's popup workaround setting). It keeps itself alive until the
// popup has finished and its observer was told.
//
// Main thread.

#include "publisher_sdk/screens/LMModalPopupController.h"

#include "publisher_sdk/core/LMTimer.h"

#include "platform/views/ViewController.h"

#include <memory>

class LMUIDescription;
class View;

class LMWorkaroundController : public ViewController, private LMModalPopupObserver {
public:
    static constexpr double kDelaySeconds = 0.2;

    // Null when the page has no data.
    static std::shared_ptr<LMWorkaroundController> Create(View& parentView,
                                                          const std::shared_ptr<LMUIDescription>& page,
                                                          bool workarounds, LMModalPopupObserver* observer);
    ~LMWorkaroundController() override;

    // The observer goes (the session's UI is released): it hears nothing
    // more, a popup still to come never shows and one showing leaves the
    // window at once; the controller then lets itself go.
    void Abandon();

protected:
    void LoadView() override;

private:
    LMWorkaroundController() = default;
    void ClearWorkaroundView();
    void ModalPopupFinished(std::shared_ptr<LMModalPopupController> popup) override;

    View* parentView_ = nullptr;
    std::shared_ptr<LMUIDescription> popupUiDescription_;
    LMModalPopupObserver* observer_ = nullptr;
    std::shared_ptr<LMWorkaroundController> self_;
    std::weak_ptr<LMModalPopupController> popup_;
    LMTimer::Id timer_ = 0;
    bool workarounds_ = false;
};
