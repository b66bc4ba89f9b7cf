/*
 * Loads a controller's view on demand and shows another controller's view above it on the same
 * layer. The presenter owns the presented controller through presented_, and presenting_ is the
 * unowned way back; both are set and cleared together.
 */
#include "platform/views/ViewController.h"

#include "platform/views/View.h"
#include "platform/views/ViewLayer.h"

#include "platform/services/MainQueue.h"

ViewController::~ViewController()
{
    // The presented controller may live on elsewhere, and the layer's root still holds its view,
    // so both links are undone here.
    if (presented_) {
        presented_->presenting_ = nullptr;
        if (presented_->view_)
            presented_->view_->RemoveFromSuperview();
    }
}

const std::shared_ptr<View>& ViewController::GetView()
{
    if (!view_) {
        LoadView();
        // An override of LoadView may leave no view; ViewDidLoad can still count on one.
        if (!view_)
            view_ = std::make_shared<View>();
        ViewDidLoad();
    }
    return view_;
}

void ViewController::LoadView()
{
    view_ = std::make_shared<View>(Rect{0, 0, 480, 320});
}

bool ViewController::PresentViewController(const std::shared_ptr<ViewController>& controller, bool,
                                           std::function<void()> completion)
{
    if (!controller || presented_ || controller->presenting_)
        return false;
    // Reads view_ directly, so a failed attempt does not load the view.
    ViewLayer* layer = view_ ? view_->Layer() : nullptr;
    if (!layer)
        return false;
    const std::shared_ptr<View>& view = controller->GetView();
    const Size screen = layer->PointSize();
    view->SetFrame({0, 0, screen.width, screen.height});
    layer->Root().AddSubview(view);
    presented_ = controller;
    controller->presenting_ = this;
    // Runs after both links are set, so it may already dismiss.
    if (completion)
        completion();
    return true;
}

void ViewController::DismissViewController(bool animated, std::function<void()> completion)
{
    // A controller that presents another one dismisses that one, not itself.
    if (!presented_ && presenting_) {
        presenting_->DismissViewController(animated, std::move(completion));
        return;
    }
    if (presented_) {
        // Keeps the controller alive until its view is removed.
        const std::shared_ptr<ViewController> leaving = std::move(presented_);
        presented_.reset();
        leaving->presenting_ = nullptr;
        if (leaving->view_)
            leaving->view_->RemoveFromSuperview();
    }
    if (completion)
        MainQueue::Shared().Post(std::move(completion));
}
