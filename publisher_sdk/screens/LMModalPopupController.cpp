#include "publisher_sdk/screens/LMModalPopupController.h"

#include "publisher_sdk/screens/LMSessionQueries.h"

#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/NotificationCenter.h"

#include <algorithm>

namespace {

using LMSessionQueries::CurrentOrientation;
using LMSessionQueries::RunningOnIPad;

}  // namespace

std::shared_ptr<LMModalPopupController> LMModalPopupController::Create(const std::shared_ptr<LMUIDescription>& page,
                                                                       View& parentView, bool workarounds,
                                                                       LMModalPopupObserver* observer)
{
    if (!page || !page->DataAvailable())
        return nullptr;
    std::shared_ptr<LMModalPopupController> controller(new LMModalPopupController());
    controller->page_ = page;
    controller->parentView_ = &parentView;
    controller->useWorkarounds_ = workarounds;
    controller->observer_ = observer;
    controller->self_ = controller;
    controller->Build();
    return controller;
}

LMModalPopupController::~LMModalPopupController()
{
    NotificationCenter::Default().RemoveObserver(this);
    if (animation_)
        ViewAnimator::Shared().Cancel(animation_);
    if (popupView_)
        popupView_->RemoveFromSuperview();
}

Rect LMModalPopupController::RectForOrientation(int orientation, bool iPad)
{
    switch (orientation) {
    case 2: return {128, 20, 300, 50};
    case 3: return iPad ? Rect{20, 849, 300, 50} : Rect{20, 288, 300, 50};
    case 4: return iPad ? Rect{738, 125, 300, 50} : Rect{290, 128, 300, 50};
    default: return iPad ? Rect{576, 994, 300, 50} : Rect{128, 450, 300, 50};
    }
}

void LMModalPopupController::Place()
{
    const Size fit = popupView_->SizeThatFits({});
    Point anchor;
    if (useWorkarounds_) {
        const Rect a = RectForOrientation(CurrentOrientation(), RunningOnIPad());
        // The anchors suit the phone's own screen; on a shorter parent the
        // popup is lifted so that none of it lies below the parent's bottom.
        const float bottom = parentView_->Bounds().height - fit.height;
        anchor = {a.x, std::max(0.0f, std::min(a.y, bottom))};
    } else {
        // Without the workaround geometry: centred at the bottom of the parent.
        const Rect parent = parentView_->Bounds();
        anchor = {(parent.width - fit.width) / 2.0f, parent.height - fit.height - 10.0f};
    }
    popupView_->SetFrame({anchor.x, anchor.y, fit.width, fit.height});
}

void LMModalPopupController::Build()
{
    const nlohmann::json* element = page_->FlatUIElement();
    std::string type;
    if (element && element->is_object() && element->contains("type") && (*element)["type"].is_string())
        type = (*element)["type"].get<std::string>();
    const nlohmann::json* skin = type.empty() ? nullptr : LMTheming::SharedInstance().GetSkinDescription(type);
    popupView_ = std::make_shared<LMModalPopupView>(
        std::make_shared<nlohmann::json>(element ? *element : nlohmann::json::object()),
        skin ? *skin : nlohmann::json::object(), Rect(), nullptr, false);
    popupView_->SetCloseHandler([this] { PopupViewClose(); });
    // A passing notice: the game goes on under it.
    popupView_->SetLeavesGameRunning(true);
    popupView_->SetAlpha(0.2f);
    popupView_->SetScale(0.2f);
    Place();
    parentView_->AddSubview(popupView_);
    SetView(popupView_);

    NotificationCenter& centre = NotificationCenter::Default();
    const void* session = LMPrivateSession::SharedInstanceIfExists();
    centre.AddObserver(this, LMPrivateSession::kWillChangeOrientation, session, [this](const Notification&) {
        popupView_->SetAlpha(0.0f);
        popupView_->SetHidden(true);
    });
    centre.AddObserver(this, LMPrivateSession::kDidChangeOrientation, session, [this](const Notification&) {
        popupView_->SetAlpha(1.0f);
        Place();
        parentView_->AddSubview(popupView_);
    });

    RunStep(
        "step_1", 0.0,
        [this] {
            popupView_->SetScale(1.1f);
            popupView_->SetAlpha(0.5f);
        },
        [this] {
            RunStep(
                "step_2", 0.0,
                [this] {
                    popupView_->SetScale(1.0f);
                    popupView_->SetAlpha(1.0f);
                },
                [this] {
                    RunStep(
                        "step_3", kStaySeconds, [this] { popupView_->SetAlpha(0.99f); },
                        [this] {
                            RunStep(
                                "step_4", 0.0, [this] { popupView_->SetAlpha(1.0f); },
                                [this] {
                                    dismissed_ = true;
                                    SlideOut();
                                });
                        });
                });
        });
}

void LMModalPopupController::RunStep(const char* name, double delay, std::function<void()> changes,
                                     std::function<void()> then)
{
    step_ = name;
    animation_ = ViewAnimator::Shared().Animate(delay, ViewAnimator::kDefaultDuration, std::move(changes),
                                                [this, then = std::move(then)](bool finished) {
                                                    animation_ = 0;
                                                    // Once dismissed, only the slide-out's end counts.
                                                    if (!finished || (dismissed_ && step_ != "step_5"))
                                                        return;
                                                    if (then)
                                                        then();
                                                });
}

void LMModalPopupController::SlideOut()
{
    RunStep(
        "step_5", 0.0,
        [this] {
            popupView_->SetAlpha(1.0f);
            const Point t = popupView_->Translation();
            popupView_->SetTranslation(t.x, t.y + kSlideDistance);
        },
        [this] { Finish(); });
}

void LMModalPopupController::PopupViewClose()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    if (animation_) {
        const ViewAnimator::Id running = animation_;
        animation_ = 0;
        ViewAnimator::Shared().Cancel(running);
    }
    SlideOut();
}

void LMModalPopupController::Abandon()
{
    observer_ = nullptr;
    if (animation_) {
        const ViewAnimator::Id running = animation_;
        animation_ = 0;
        ViewAnimator::Shared().Cancel(running);
    }
    if (popupView_)
        popupView_->RemoveFromSuperview();
    self_.reset();
}

void LMModalPopupController::Finish()
{
    popupView_->RemoveFromSuperview();
    std::shared_ptr<LMModalPopupController> self = std::move(self_);
    if (observer_)
        observer_->ModalPopupFinished(self);
}
