/*
 * Puts a placeholder view into the parent, waits for a one-shot timer, then swaps the view for the
 * real popup and passes that popup's end on to the observer. Create stores a strong reference to
 * the object in self_, so the caller need not keep the returned pointer. Abandon,
 * ModalPopupFinished and a popup that could not be created each end this by moving self_ into a
 * posted task, which keeps the object alive until the running method has returned.
 */
#include "publisher_sdk/screens/LMWorkaroundController.h"

#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/MainQueue.h"
#include "platform/views/View.h"

std::shared_ptr<LMWorkaroundController> LMWorkaroundController::Create(View& parentView,
                                                                       const std::shared_ptr<LMUIDescription>& page,
                                                                       bool workarounds, LMModalPopupObserver* observer)
{
    if (!page || !page->DataAvailable())
        return nullptr;
    std::shared_ptr<LMWorkaroundController> controller(new LMWorkaroundController());
    controller->parentView_ = &parentView;
    controller->popupUiDescription_ = page;
    controller->workarounds_ = workarounds;
    controller->observer_ = observer;
    controller->self_ = controller;
    parentView.AddSubview(controller->GetView());
    // Weak, so the pending timer does not prolong the controller's life and its callback does
    // nothing once the controller is gone.
    std::weak_ptr<LMWorkaroundController> weak = controller;
    controller->timer_ = LMTimer::ScheduleOnce(kDelaySeconds, [weak] {
        if (auto alive = weak.lock())
            alive->ClearWorkaroundView();
    });
    return controller;
}

LMWorkaroundController::~LMWorkaroundController()
{
    if (timer_)
        LMTimer::Invalidate(timer_);
    if (IsViewLoaded())
        GetView()->RemoveFromSuperview();
}

void LMWorkaroundController::LoadView()
{
    auto view = std::make_shared<View>(Rect{10, 10, 1, 1});
    view->SetAlpha(0.0f);
    view->SetUserInteractionEnabled(false);
    SetView(view);
}

void LMWorkaroundController::Abandon()
{
    // Cleared before the popup is abandoned, so an end reported from here on reaches nobody.
    observer_ = nullptr;
    if (timer_) {
        LMTimer::Invalidate(timer_);
        timer_ = 0;
    }
    if (std::shared_ptr<LMModalPopupController> popup = popup_.lock())
        popup->Abandon();
    if (IsViewLoaded())
        GetView()->RemoveFromSuperview();
    // Released after the current event.
    MainQueue::Shared().Post([self = std::move(self_)] {});
}

void LMWorkaroundController::ClearWorkaroundView()
{
    // The one-shot timer has fired; zero keeps Abandon and the destructor from invalidating a
    // spent id.
    timer_ = 0;
    GetView()->RemoveFromSuperview();
    std::shared_ptr<LMModalPopupController> popup =
        LMModalPopupController::Create(popupUiDescription_, *parentView_, true, this);
    popup_ = popup;
    if (!popup) {
        // Nothing to show: the observer still hears of the end.
        if (observer_)
            observer_->ModalPopupFinished(nullptr);
        MainQueue::Shared().Post([self = std::move(self_)] {});
    }
}

void LMWorkaroundController::ModalPopupFinished(std::shared_ptr<LMModalPopupController> popup)
{
    if (observer_)
        observer_->ModalPopupFinished(std::move(popup));
    // Released after the current event.
    MainQueue::Shared().Post([self = std::move(self_)] {});
}
