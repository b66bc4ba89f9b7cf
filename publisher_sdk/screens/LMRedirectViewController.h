#pragma once
// LMRedirectViewController: follows an affiliate link's redirects behind a
// dimmed overlay (alpha 0.8, swallowing every touch) with a spinner, then
// asks the system to open the address that issued the last redirect. Each
// hop is a plain GET without the SDK's headers (the links lead to other
// hosts); at most kMaxHops redirects are followed. A link that answers
// without a redirect opens nothing; a failure is logged
// ("[LMRedirectViewController] ...") and opens nothing. Either way the
// completion runs once, on the main queue; the shell then drops the
// controller, which takes the overlay away.
//
// Main thread.

#include "platform/views/Geometry.h"
#include "platform/views/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class LMRedirectViewController : public ViewController {
public:
    static constexpr int kMaxHops = 10;
    static constexpr float kAlpha = 0.8f;

    // frame: the top window's bounds. The work starts with the view (GetView).
    LMRedirectViewController(const std::string& url, const Rect& frame);
    ~LMRedirectViewController() override;

    void SetRedirectDidComplete(std::function<void()> done) { redirectDidComplete_ = std::move(done); }
    // The address that issued the latest redirect (empty before the first).
    const std::string& RedirectUrl() const { return redirectUrl_; }
    // What the controller opened at its end (empty: nothing).
    const std::string& OpenedUrl() const { return openedUrl_; }

protected:
    void LoadView() override;
    void ViewDidLoad() override;

private:
    void Request(const std::string& url, int hop);
    void OpenFinalRedirectLinkUrl();
    void Complete();

    std::string startUrl_;
    std::string redirectUrl_;
    std::string openedUrl_;
    Rect frame_;
    std::function<void()> redirectDidComplete_;
    uint64_t exchange_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
