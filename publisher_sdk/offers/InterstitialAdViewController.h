#pragma once
// The interstitial: an offer's packaged HTML page shown full screen over the
// game in the platform's web view (litehtml, nothing fetched, no script),
// read from "<Caches>/<offer id>/index.html" and made safe by
// InterstitialPage. The page talks back through its links:
//
//   offers:...activate   opens the offer's own link (store sheet when it
//                        carries a store id, else the leave-the-game dialog)
//   offers:...close      closes the interstitial
//   offers-http:<link>   opens that link the same way
//   anything else        refused (logged): nothing outside the package loads
//
// The page loads on the main queue after creation; once it has loaded the
// delegate hears InterstitialAdsWillDisplay (every finished load logs the
// interstitial open event). A page that does not load shows the "Error"
// alert; closing it dismisses the interstitial.
//
// Main thread.

#include "platform/views/AlertView.h"
#include "platform/views/ViewController.h"
#include "platform/views/WebView.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

class OfferData;
class OffersTelemetry;
class OfferURLHandler;

class InterstitialAdViewControllerDelegate {
public:
    virtual ~InterstitialAdViewControllerDelegate() = default;
    virtual void DismissInterstitialAds() = 0;
    virtual void InterstitialAdsWillDisplay() = 0;
};

class InterstitialAdViewController : public ViewController, private WebViewDelegate, private AlertViewDelegate {
public:
    InterstitialAdViewController(std::shared_ptr<OfferData> offer, InterstitialAdViewControllerDelegate* delegate,
                                 std::shared_ptr<OffersTelemetry> telemetry, OfferURLHandler* handler,
                                 uint32_t orientationMask, nlohmann::json activationData);
    ~InterstitialAdViewController() override;

    void SetDelegate(InterstitialAdViewControllerDelegate* delegate) { delegate_ = delegate; }
    int SupportedInterfaceOrientations() const override { return int(orientationMask_); }
    bool ApplicationOpenURL(const std::string&) { return false; }

    const std::shared_ptr<WebView>& GetWebView() const { return webView_; }
    const std::shared_ptr<OfferData>& Offer() const { return offer_; }
    // The error alert while it is up.
    AlertView* ErrorAlert() const { return errorAlert_.get(); }
    // The link handling of one address (what a tap on it does); false: refused.
    bool ShouldStartLoad(const std::string& url);

protected:
    void LoadView() override;

private:
    void LoadPage();
    void DisplayErrorDialogWithMessage(const std::string& message);
    void OpenLater(const std::string& url, bool embedded);

    bool ShouldStartLoadWithRequest(WebView&, const std::string& url, NavigationType type) override;
    void DidFinishLoad(WebView&) override;
    void AlertViewDidDismissWithButtonIndex(AlertView&, int) override;

    std::shared_ptr<OfferData> offer_;
    InterstitialAdViewControllerDelegate* delegate_;
    std::shared_ptr<OffersTelemetry> telemetry_;
    OfferURLHandler* handler_;
    uint32_t orientationMask_;
    nlohmann::json activationData_;
    std::shared_ptr<WebView> webView_;
    std::shared_ptr<AlertView> errorAlert_;
    bool loading_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
