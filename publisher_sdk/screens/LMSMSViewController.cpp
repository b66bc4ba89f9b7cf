/*
 * The constructor asks for the view, which builds the backdrop and places it in the host's view.
 * ViewDidLoad then queues the composition on the main queue, and its outcome reaches the delegate
 * through Report.
 */
#include "publisher_sdk/screens/LMSMSViewController.h"

#include "publisher_sdk/screens/LMTestUIViewController.h"

#include "publisher_sdk/core/LMDebugLog.h"

#include "platform/services/MainQueue.h"
#include "platform/views/View.h"

LMSMSViewController::LMSMSViewController(LMSMSDelegate* delegate, std::string body, std::vector<std::string> recipients,
                                         View& window)
    : smsDelegate_(delegate), smsBody_(std::move(body)), smsRecipients_(std::move(recipients))
{
    testViewController_ = std::make_shared<LMTestUIViewController>(window);
    testViewController_->GetView()->AddSubview(GetView());
}

LMSMSViewController::~LMSMSViewController()
{
    *alive_ = false;
    if (IsViewLoaded())
        GetView()->RemoveFromSuperview();
    testViewController_.reset();
}

void LMSMSViewController::LoadView()
{
    auto view = std::make_shared<View>(Rect{0, 0, 320, 480});
    view->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH | View::AUTORESIZE_FLEXIBLE_HEIGHT);
    view->SetBackgroundColor(Color::Rgba(0, 0, 0));
    view->SetAlpha(0.5f);
    SetView(view);
}

void LMSMSViewController::ViewDidLoad()
{
    std::weak_ptr<bool> alive = alive_;
    // The delegate is called from a queued task, after the constructor has returned and the owner
    // holds its pointer. The task checks a weak copy of alive_, so it does nothing once the
    // controller is gone.
    MainQueue::Shared().Post([this, alive] {
        if (!alive.expired())
            DisplaySMSView();
    });
}

void LMSMSViewController::DisplaySMSView()
{
    // No message composer on this platform.
    LMErrorLog("%s%s Failed to create SMS view controller", kLumeretErrorPrefix, __func__);
    Report(kResultFailed);
}

void LMSMSViewController::Report(int result)
{
    if (reported_)
        return;
    // Set before the delegate is called, so that a second report from inside the callback is
    // dropped.
    reported_ = true;
    if (smsDelegate_)
        smsDelegate_->SMSCompletedWithResult(result);
}
