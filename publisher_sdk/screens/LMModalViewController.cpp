#include "publisher_sdk/screens/LMModalViewController.h"

#include "publisher_sdk/screens/LMSessionQueries.h"

#include "publisher_sdk/screens/LMThemeLookups.h"

#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/views/ScrollView.h"

#include <algorithm>

namespace {

using LMSessionQueries::CurrentOrientation;
using LMSessionQueries::RunningOnIPad;

}  // namespace

std::shared_ptr<LMModalViewController> LMModalViewController::Create(const std::shared_ptr<LMUIDescription>& page,
                                                                     View& parentView, bool workarounds,
                                                                     bool fullScreen, bool inPopover,
                                                                     bool attachedToMainWindow)
{
    if (!page || !page->DataAvailable())
        return nullptr;
    std::shared_ptr<LMModalViewController> controller(new LMModalViewController());
    controller->page_ = page;
    controller->parentView_ = &parentView;
    controller->useWorkarounds_ = workarounds;
    controller->isFullScreen_ = fullScreen;
    controller->isInPopover_ = inPopover;
    controller->isAttachedToMainWindow_ = attachedToMainWindow;
    controller->Build();
    return controller;
}

LMModalViewController::~LMModalViewController()
{
    if (animation_)
        ViewAnimator::Shared().Cancel(animation_);
    if (skinnedView_) {
        skinnedView_->SetDelegate(nullptr);
        skinnedView_->RemoveFromSuperview();
    }
}

Rect LMModalViewController::RectForDeviceOrientation(int orientation, bool fullScreen, bool workarounds, bool iPad)
{
    const bool landscape = orientation == 3 || orientation == 4;
    if (fullScreen) {
        if (iPad)
            return landscape ? Rect{0, 0, 1024, 768} : Rect{0, 0, 768, 1024};
        return landscape ? Rect{0, 0, 480, 320} : Rect{0, 0, 320, 480};
    }
    if (!iPad)
        return workarounds ? Rect{20, 100, 280, 280} : Rect{0, 0, 280, 280};
    if (workarounds)
        return {244, 372, 280, 280};
    return landscape ? Rect{100, 20, 280, 280} : Rect{20, 20, 280, 280};
}

void LMModalViewController::Build()
{
    const int orientation = CurrentOrientation();
    const bool iPad = RunningOnIPad();
    const Rect base = isFullScreen_ || isAttachedToMainWindow_
                          ? RectForDeviceOrientation(orientation, true, useWorkarounds_, iPad)
                          : parentView_->Bounds();
    auto root = std::make_shared<View>(base);
    root->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH | View::AUTORESIZE_FLEXIBLE_HEIGHT);
    SetView(root);

    const nlohmann::json* element = page_->FlatUIElement();
    std::string type;
    if (element && element->is_object() && element->contains("type") && (*element)["type"].is_string())
        type = (*element)["type"].get<std::string>();
    const nlohmann::json* skin = type.empty() ? nullptr : LMTheming::SharedInstance().GetSkinDescription(type);

    const Rect size = RectForDeviceOrientation(orientation, isFullScreen_, useWorkarounds_, iPad);
    Rect body = size;
    if (!isFullScreen_) {
        float offset = (base.height - size.height) / 2.0f;
        if (isInPopover_)
            offset = std::max(offset, 20.0f);
        // The body in the root view's own space.
        body = {(base.width - size.width) / 2.0f, offset, size.width, size.height};
    }
    skinnedView_ =
        std::make_shared<LMSkinnedView>(std::make_shared<nlohmann::json>(element ? *element : nlohmann::json::object()),
                                        skin ? *skin : nlohmann::json::object(), body, nullptr, false);
    root->AddSubview(skinnedView_);
    parentView_->AddSubview(root);
    if (auto* scroll = dynamic_cast<ScrollView*>(parentView_))
        scroll->SetScrollEnabled(false);

    skinnedView_->SetScale(0.2f);
    skinnedView_->SetDelegate(this);
    root->SetBackgroundColor(Color::Rgba(0, 0, 0, 0.2f));
    skinnedView_->SetAlpha(0.2f);
    RunStep(
        "step_1",
        [this, root] {
            skinnedView_->SetScale(1.1f);
            skinnedView_->SetAlpha(0.5f);
            root->SetBackgroundColor(Color::Rgba(0, 0, 0, 0.5f));
        },
        [this, root] {
            RunStep(
                "step_2",
                [this, root] {
                    skinnedView_->SetScale(1.0f);
                    skinnedView_->SetAlpha(1.0f);
                    root->SetBackgroundColor(Color::Rgba(0, 0, 0, 0.4f));
                },
                nullptr);
        });
}

void LMModalViewController::RunStep(const char* name, std::function<void()> changes, std::function<void()> then)
{
    step_ = name;
    std::weak_ptr<ViewController> weak = weak_from_this();
    animation_ = ViewAnimator::Shared().Animate(0.0, ViewAnimator::kDefaultDuration, std::move(changes),
                                                [this, weak, then = std::move(then)](bool finished) {
                                                    if (weak.expired())
                                                        return;
                                                    animation_ = 0;
                                                    step_.clear();
                                                    if (finished && then)
                                                        then();
                                                });
}

void LMModalViewController::SkinnedViewButtonPressed(LMSkinnedView&, const std::string& id, const std::string&,
                                                     const std::string&)
{
    if (closing_)
        return;
    closing_ = true;
    pendingButtonId_ = id;
    if (auto* scroll = dynamic_cast<ScrollView*>(parentView_))
        scroll->SetScrollEnabled(true);
    // The faded dialog takes no more touches.
    GetView()->SetUserInteractionEnabled(false);
    if (animation_) {
        const ViewAnimator::Id running = animation_;
        animation_ = 0;
        ViewAnimator::Shared().Cancel(running);
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    RunStep(
        "buttonpress",
        [this] {
            skinnedView_->SetScale(skinnedView_->Scale() * 2.0f);
            skinnedView_->SetAlpha(0.0f);
            GetView()->SetAlpha(0.0f);
        },
        [this, weak] {
            std::shared_ptr<ViewController> alive = weak.lock();
            if (alive && delegate_)
                delegate_->ModalViewControllerButtonPressed(*this, pendingButtonId_);
        });
}
