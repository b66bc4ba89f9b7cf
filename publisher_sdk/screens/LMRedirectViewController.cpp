/*
 * Follows a link's HTTP redirects one request at a time behind a dimmed spinner view, then hands
 * an address to the system's URL opener. Loading the view starts the chain; each response either
 * issues the next request or ends it. Success and failure both finish through the completion
 * callback, posted to the main queue.
 */
#include "publisher_sdk/screens/LMRedirectViewController.h"

#include "publisher_sdk/screens/LMActivityIndicatorView.h"

#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMHttpClient.h"

#include "platform/services/MainQueue.h"
#include "platform/services/UrlOpener.h"
#include "platform/views/View.h"

LMRedirectViewController::LMRedirectViewController(const std::string& url, const Rect& frame)
    : startUrl_(url), frame_(frame)
{
}

LMRedirectViewController::~LMRedirectViewController()
{
    *alive_ = false;
    if (exchange_)
        LMHttpClient::Shared().Cancel(exchange_);
    if (IsViewLoaded())
        GetView()->RemoveFromSuperview();
}

void LMRedirectViewController::LoadView()
{
    auto view = std::make_shared<View>(frame_);
    view->SetBackgroundColor(Color::Rgba(0, 0, 0));
    view->SetAlpha(kAlpha);
    view->SetUserInteractionEnabled(true);
    auto spinner = std::make_shared<LMMarlixActivityIndicatorView>(
        Rect{(frame_.width - 40.0f) / 2, (frame_.height - 40.0f) / 2, 40.0f, 40.0f});
    spinner->StartAnimating();
    view->AddSubview(spinner);
    SetView(view);
}

void LMRedirectViewController::ViewDidLoad()
{
    Request(startUrl_, 0);
}

// hop counts the redirects already followed, so a redirect answered at hop == kMaxHops ends the
// chain as an error.
void LMRedirectViewController::Request(const std::string& url, int hop)
{
    LMHttpRequest request;
    request.url = url;
    request.followRedirects = false;
    std::weak_ptr<bool> alive = alive_;
    exchange_ = LMHttpClient::Shared().Start(request, [this, alive, url, hop](const LMHttpResponse& response) {
        if (alive.expired())
            return;
        // Cleared before the next Request stores its own id, so the destructor cancels only an
        // exchange still under way.
        exchange_ = 0;
        const bool redirect = response.status >= 300 && response.status < 400 && !response.location.empty();
        if (redirect && hop < kMaxHops) {
            // The address that answered with the redirect.
            redirectUrl_ = url;
            Request(response.location, hop + 1);
            return;
        }
        if (!response.completed || redirect) {
            LMErrorLog("[LMRedirectViewController] %s",
                       response.error.empty() ? "too many redirects" : response.error.c_str());
            redirectUrl_.clear();
            Complete();
            return;
        }
        std::weak_ptr<bool> stillAlive = alive;
        MainQueue::Shared().Post([this, stillAlive] {
            if (!stillAlive.expired())
                OpenFinalRedirectLinkUrl();
        });
    });
}

// Opens the last address that redirected, not the one that ended the chain: with A to B to C and C
// answering 200, B is opened. If the start address never redirects, nothing opens, yet completion
// still runs.
void LMRedirectViewController::OpenFinalRedirectLinkUrl()
{
    const std::string url = redirectUrl_;
    redirectUrl_.clear();
    if (!url.empty()) {
        openedUrl_ = url;
        UrlOpener::OpenURL(url);
    }
    Complete();
}

void LMRedirectViewController::Complete()
{
    if (!redirectDidComplete_)
        return;
    std::function<void()> done = std::move(redirectDidComplete_);
    // The callback is captured by value, so it can run after this controller is gone.
    MainQueue::Shared().Post([done] { done(); });
}
