/*
 * Shows one offer's packaged page and turns what happens on it into delegate calls and queued link
 * openings. The constructor builds the web view and posts LoadPage, which either hands the page to
 * the view or raises the error alert. Each navigation the view asks about is answered no, except
 * the page's own address while LoadPage is running. Links and the closed alert end in the same
 * delegate dismissal. Work put on the main queue holds a weak token, so it is skipped when its
 * target is gone.
 */
#include "publisher_sdk/offers/InterstitialAdViewController.h"

#include "publisher_sdk/offers/InterstitialPage.h"
#include "publisher_sdk/offers/OfferRecords.h"
#include "publisher_sdk/offers/OfferURLHandler.h"
#include "publisher_sdk/offers/OffersTelemetry.h"

#include "publisher_sdk/core/LMDebugLog.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/MainQueue.h"
#include "platform/views/ViewLayer.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length test comes first because the sizes are unsigned: a text shorter than the ending
    // would make the subtraction wrap.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// LoadPage loads under this address and ShouldStartLoadWithRequest compares with it, so both must
// use the same constant. It begins with neither "offers:" nor "offers-http:", so it can't be taken
// for a page link.
constexpr const char* kPageBase = "offers-package:index.html";

}  // namespace

InterstitialAdViewController::InterstitialAdViewController(std::shared_ptr<OfferData> offer,
                                                           InterstitialAdViewControllerDelegate* delegate,
                                                           std::shared_ptr<OffersTelemetry> telemetry,
                                                           OfferURLHandler* handler, uint32_t orientationMask,
                                                           nlohmann::json activationData)
    : offer_(std::move(offer)), delegate_(delegate), telemetry_(std::move(telemetry)), handler_(handler),
      orientationMask_(orientationMask), activationData_(std::move(activationData))
{
    webView_ = std::make_shared<WebView>(Rect{0, 0, 480, 320});
    webView_->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH | View::AUTORESIZE_FLEXIBLE_HEIGHT);
    webView_->SetBackgroundColor(Color::White(1.0f));
    webView_->SetDelegate(this);
    std::weak_ptr<bool> alive = alive_;
    // A failed load can reach the delegate at once, so loading is put off until the creator has
    // the finished object. The token expires with the controller, and the load is then skipped.
    MainQueue::Shared().Post([this, alive] {
        if (!alive.expired())
            LoadPage();
    });
}

InterstitialAdViewController::~InterstitialAdViewController()
{
    *alive_ = false;
    // GetWebView shares the view, so it can outlive this object; its raw delegate pointer has to
    // be cleared, and likewise the alert's.
    webView_->SetDelegate(nullptr);
    if (errorAlert_)
        errorAlert_->SetDelegate(nullptr);
}

void InterstitialAdViewController::LoadView()
{
    SetView(webView_);
}

void InterstitialAdViewController::LoadPage()
{
    const std::string identifier = offer_ ? offer_->Identifier() : std::string();
    std::optional<std::string> page;
    // The identifier becomes a folder name below the caches folder, so it is checked before it
    // enters the path. When refused, page stays empty and the error branch below runs.
    if (OffersFeed::IsSafeIdentifier(identifier))
        page = InterstitialPage::Load(ApplicationFolders::Caches() + "/" + identifier);
    // The flag is up just for the duration of LoadHTMLString. A later request for the same
    // address, such as a link on the page, is treated as a tap.
    loading_ = true;
    const bool loaded = page && webView_->LoadHTMLString(*page, kPageBase);
    loading_ = false;
    if (!loaded) {
        const std::string message = "The page of the offer " + identifier + " could not be read";
        LMLog("[DodeviDOR] Failed to load interstitial webview: %s", message.c_str());
        DisplayErrorDialogWithMessage(message);
    }
}

void InterstitialAdViewController::DidFinishLoad(WebView& view)
{
    if (telemetry_ && offer_)
        telemetry_->LogInterstitialOpenEventForOffer(*offer_, activationData_);
    view.SetScrollEnabled(false);
    if (delegate_)
        delegate_->InterstitialAdsWillDisplay();
}

void InterstitialAdViewController::DisplayErrorDialogWithMessage(const std::string& message)
{
    // The alert is kept in the member before it is shown, as it reports back to this object.
    // Without a layer there is nothing to show it on, so the dismissal is called directly and the
    // delegate still hears of the failure.
    errorAlert_ = std::make_shared<AlertView>("Error", message, static_cast<AlertViewDelegate*>(this), "Close");
    ViewLayer* layer = GetView()->Layer();
    if (layer)
        errorAlert_->Show(*layer);
    else
        AlertViewDidDismissWithButtonIndex(*errorAlert_, 0);
}

void InterstitialAdViewController::AlertViewDidDismissWithButtonIndex(AlertView&, int)
{
    // This may destroy the alert passed in, which is why the parameter has no name and must not be
    // read afterwards.
    errorAlert_.reset();
    if (delegate_)
        delegate_->DismissInterstitialAds();
}

void InterstitialAdViewController::OpenLater(const std::string& url, bool embedded)
{
    if (!handler_)
        return;
    const nlohmann::json dictionary = {{"url", url},
                                       {"embedded", embedded},
                                       {"orientationMask", orientationMask_},
                                       {"activationData", activationData_}};
    // The task captures the handler and its token, not this controller: callers dismiss the
    // interstitial right after queuing, so the controller may be gone when the task runs.
    OfferURLHandler* handler = handler_;
    std::weak_ptr<bool> handlerAlive = handler_->AliveToken();
    MainQueue::Shared().Post([handler, handlerAlive, dictionary] {
        if (!handlerAlive.expired())
            handler->OpenURLWithDictionary(dictionary);
    });
}

bool InterstitialAdViewController::ShouldStartLoad(const std::string& url)
{
    if (url.rfind("offers:", 0) == 0) {
        // Only the ending counts: "offers:page/activate" activates. An "offers:" address with
        // neither ending does nothing and is refused without a log line.
        if (EndsWith(url, "activate")) {
            const std::string link = offer_ ? offer_->href.value_or("") : std::string();
            const bool storeLink = OfferURLHandler::UrlHasAppStoreId(link);
            if (storeLink && offer_)
                offer_->RegisterForOpenAppstoreUrlViaInterstitialComplete();
            OpenLater(link, storeLink);
            if (delegate_)
                delegate_->DismissInterstitialAds();
        } else if (EndsWith(url, "close")) {
            if (telemetry_ && offer_)
                telemetry_->LogInterstitialCloseEventForOffer(*offer_, activationData_);
            if (delegate_)
                delegate_->DismissInterstitialAds();
        }
        return false;
    }
    if (url.rfind("offers-http:", 0) == 0) {
        const bool storeLink = OfferURLHandler::UrlHasAppStoreId(url);
        if (storeLink && offer_)
            offer_->RegisterForOpenAppstoreUrlViaInterstitialComplete();
        // The address is passed on whole, with "offers-http:" still in front.
        OpenLater(url, storeLink);
        if (delegate_)
            delegate_->DismissInterstitialAds();
        return false;
    }
    LMLog("[DodeviDOR] The interstitial shows only its package; not following %.200s", url.c_str());
    return false;
}

bool InterstitialAdViewController::ShouldStartLoadWithRequest(WebView&, const std::string& url, NavigationType type)
{
    // The package's own page; every other address is a link of it.
    if (type == NAVIGATION_OTHER && loading_ && url == kPageBase)
        return true;
    // ShouldStartLoad returns false on each path, so the view itself never follows a link.
    return ShouldStartLoad(url);
}
