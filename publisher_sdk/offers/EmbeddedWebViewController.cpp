/*
 * Fetches an offer page through the SDK's HTTP client, hands its sanitised text to a web view and
 * decides what each link does. The constructor builds the views and starts the first fetch; the
 * answer goes to ShowDocument, whose load passes the navigation check because showing_ is set.
 * Other navigations reach ShouldStartLoad, which hands them to the offer handler or the tweet
 * sheet, or calls Fetch again. A pending answer is tied to the controller's lifetime by exchange_
 * and alive_.
 */
#include "publisher_sdk/offers/EmbeddedWebViewController.h"

#include "publisher_sdk/offers/InterstitialPage.h"
#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/OfferURLHandler.h"
#include "publisher_sdk/offers/OffersTelemetry.h"

#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMPrivateSession.h"

#include "platform/services/DeviceInfo.h"
#include "platform/services/NotificationCenter.h"

#include "platform/views/Button.h"
#include "platform/views/Image.h"
#include "platform/views/ImageView.h"
#include "platform/views/ViewLayer.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr float kInset = 28.0f;
constexpr float kCloseSize = 30.0f;
constexpr float kCloseMargin = 18.0f;

// The interface orientation: the session's once it has one, else the status bar's.
bool InterfaceIsLandscape()
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    const int orientation = session ? session->CurrentDeviceOrientation() : DeviceInfo::Current().statusBarOrientation;
    return orientation == 3 || orientation == 4;
}

}  // namespace

std::string StringWithCommaSeparatedHashtags(const std::string& text, const std::string& tags)
{
    std::string out = text;
    size_t start = 0;
    // A start equal to the size is still valid for substr, so a trailing comma ends cleanly:
    // "a,,b," gives the pieces "a", "", "b" and "", of which two are added.
    while (start <= tags.size()) {
        const size_t comma = tags.find(',', start);
        const std::string piece = tags.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!piece.empty())
            out += " #" + piece;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

TweetFromLink TweetFromLink::Read(const std::string& link)
{
    std::string decoded;
    for (size_t i = 0; i < link.size(); ++i) {
        // Both hex digits must lie inside the string, so a "%4" at the end or a "%zz" is copied as
        // it stands; "%20" becomes one blank and skips two further characters.
        if (link[i] == '%' && i + 2 < link.size() && std::isxdigit(static_cast<unsigned char>(link[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(link[i + 2]))) {
            decoded += char(std::stoi(link.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += link[i];
        }
    }
    TweetFromLink tweet;
    std::string tags;
    bool haveTags = false;
    size_t start = 0;
    while (start <= decoded.size()) {
        const size_t end = decoded.find_first_of("?&", start);
        const std::string part = decoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.rfind("text=", 0) == 0) {
            tweet.text = part;
            // The search resumes where the last match was erased, so "text=a text=b" becomes "a
            // b".
            for (size_t at = tweet.text.find("text="); at != std::string::npos; at = tweet.text.find("text=", at))
                tweet.text.erase(at, 5);
        } else if (part.rfind("url=", 0) == 0) {
            tweet.url = part.substr(4);
        } else if (part.rfind("hashtags=", 0) == 0) {
            tags = part.substr(9);
            haveTags = true;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Tags are added after the loop, so the result is the same whether they came before or after
    // the text.
    if (haveTags)
        tweet.text = StringWithCommaSeparatedHashtags(tweet.text, tags);
    return tweet;
}

EmbeddedWebViewController::EmbeddedWebViewController(std::string url, EmbeddedWebViewControllerDelegate* delegate,
                                                     std::shared_ptr<OffersTelemetry> telemetry, std::string bundleName,
                                                     OfferURLHandler* handler, uint32_t orientationMask,
                                                     nlohmann::json activationData)
    : startUrl_(std::move(url)), delegate_(delegate), telemetry_(std::move(telemetry)),
      bundleName_(std::move(bundleName)), handler_(handler), orientationMask_(orientationMask),
      activationData_(std::move(activationData)), twitterHandler_(std::make_unique<TwitterHandler>())
{
    // The page area starts as 424 x 264 points inside 480 x 320.
    webView_ = std::make_shared<WebView>(Rect{kInset, kInset, 480 - 2 * kInset, 320 - 2 * kInset});
    webView_->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH | View::AUTORESIZE_FLEXIBLE_HEIGHT);
    webView_->SetBackgroundColor(Color::White(1.0f));
    webView_->SetDelegate(this);
    // The overlay is settled before CreateCloseButton runs, since that method titles the button
    // only when overlayView_ is null.
    if (const auto overlay = OfferTheme(bundleName_).PathForResource("embeddedwebview_fg", "png", "images")) {
        if (std::shared_ptr<Image> image = Image::FromPngFile(*overlay)) {
            overlayView_ = std::make_shared<ImageView>(Rect{0, 0, 480, 320});
            overlayView_->SetImage(NinePatchImageFromImage(image, kOverlayInset, kOverlayInset));
            overlayView_->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH | View::AUTORESIZE_FLEXIBLE_HEIGHT);
        }
    }
    CreateCloseButton();
    NotificationCenter::Default().AddObserver(this, LMPrivateSession::kDidChangeOrientation, nullptr,
                                              [this](const Notification&) { DidRotateFromInterfaceOrientation(0); });
    // The fetch starts before LoadView has run; the web view exists already, so an early answer
    // has a place to go.
    Fetch(startUrl_);
}

Rect EmbeddedWebViewController::CloseSpotRect(bool landscape, float shortSide, float longSide)
{
    // Landscape puts the long side across: 480 - 30 - 18 gives x = 432, while portrait gives 320 -
    // 30 - 18 = 272.
    const float x = landscape ? longSide : shortSide;
    return {x - kCloseSize - kCloseMargin, 0, kCloseSize, kCloseSize};
}

void EmbeddedWebViewController::CreateCloseButton()
{
    // The screen's sides: the layer's when the view is shown, else the phone's 320 x 480.
    float shortSide = 320.0f;
    float longSide = 480.0f;
    // On the constructor's call no view is loaded, so the defaults hold. A later rotation takes
    // the sides from the layer, sorted by length because CloseSpotRect expects the short one first
    // in both orientations.
    if (IsViewLoaded())
        if (ViewLayer* layer = GetView()->Layer()) {
            const Size size = layer->PointSize();
            shortSide = std::min(size.width, size.height);
            longSide = std::max(size.width, size.height);
        }
    closeButton_ = std::make_shared<Button>(CloseSpotRect(InterfaceIsLandscape(), shortSide, longSide));
    closeButton_->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_LEFT_MARGIN);
    closeButton_->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [this](Control&) { CloseEmbeddedWebView(); });
    // The theme's overlay draws the close spot; without one the spot shows itself.
    if (!overlayView_)
        closeButton_->SetTitle("X", Control::STATE_NORMAL);
}

void EmbeddedWebViewController::DidRotateFromInterfaceOrientation(int)
{
    if (!IsViewLoaded())
        return;
    // The old button must leave the view tree before CreateCloseButton replaces the member, or it
    // would stay on screen beside the new one.
    closeButton_->RemoveFromSuperview();
    CreateCloseButton();
    GetView()->AddSubview(closeButton_);
}

EmbeddedWebViewController::~EmbeddedWebViewController()
{
    *alive_ = false;
    NotificationCenter::Default().RemoveObserver(this);
    if (exchange_ != 0)
        LMHttpClient::Shared().Cancel(exchange_);
    // GetWebView shares the web view, which may outlive this object; clearing the delegate keeps
    // it from calling a destroyed controller.
    webView_->SetDelegate(nullptr);
}

void EmbeddedWebViewController::LoadView()
{
    auto view = std::make_shared<View>(Rect{0, 0, 480, 320});
    view->SetBackgroundColor(Color::White(0.0f, 0.5f));
    // The order sets the stacking: overlay beneath the page, close button above both.
    if (overlayView_)
        view->AddSubview(overlayView_);
    view->AddSubview(webView_);
    view->AddSubview(closeButton_);
    SetView(view);
}

void EmbeddedWebViewController::Fetch(const std::string& url)
{
    LMUrlParts parts;
    if (!LMUrl::Parse(url, parts) || !LMUrl::IsAllowedTransport(parts)) {
        LMLog("[DodeviDOR] Failed to load embedded webview: %.200s is no https address", url.c_str());
        return;
    }
    // One exchange at a time: a newly chosen link drops the pending page, so a late answer cannot
    // replace the newer document.
    if (exchange_ != 0)
        LMHttpClient::Shared().Cancel(exchange_);
    LMHttpRequest request;
    request.url = url;
    std::weak_ptr<bool> alive = alive_;
    exchange_ = LMHttpClient::Shared().Start(request, [this, alive, url](const LMHttpResponse& answer) {
        // The controller holds the owning pointer, so the weak one expires with it and no member
        // is touched afterwards.
        if (alive.expired())
            return;
        exchange_ = 0;
        // Any status but 200, or a body above 512 KiB (524288 bytes), is only logged: the document
        // shown before stays.
        if (!answer.completed || answer.status != 200 || answer.body.size() > kMaxPageBytes) {
            LMLog("[DodeviDOR] Failed to load embedded webview: %s",
                  answer.completed ? ("status " + std::to_string(answer.status)).c_str() : answer.error.c_str());
            return;
        }
        ShowDocument(url, answer.body);
    });
}

void EmbeddedWebViewController::ShowDocument(const std::string& url, const std::string& html)
{
    // The flag is true only during this call, so the web view's question about this load has to
    // come within it to be let through.
    showing_ = true;
    webView_->LoadHTMLString(InterstitialPage::Sanitize(html, std::string()), url);
    showing_ = false;
}

void EmbeddedWebViewController::DidFinishLoad(WebView&)
{
    if (didPostEmbedOpenTelemetry_)
        return;
    // Set before the delegate is called; documents that links load in place later belong to the
    // same opening and are not reported again.
    didPostEmbedOpenTelemetry_ = true;
    if (delegate_)
        delegate_->EmbeddedWebViewWillDisplay();
    if (telemetry_)
        telemetry_->LogEmbedOpenForUrl(startUrl_);
}

void EmbeddedWebViewController::HandleTwitterUrl(const std::string& url)
{
    const TweetFromLink tweet = TweetFromLink::Read(url);
    twitterHandler_->Tweet(tweet.text, tweet.url, nullptr, this);
}

void EmbeddedWebViewController::CloseEmbeddedWebView()
{
    // The event is logged first, as the delegate's dismissal may release this controller.
    if (telemetry_)
        telemetry_->LogEmbedCloseForUrl(startUrl_);
    if (delegate_)
        delegate_->DismissEmbeddedWebView();
}

bool EmbeddedWebViewController::ShouldStartLoad(const std::string& url)
{
    // The first match wins, so a store id outranks the other two kinds. Each path returns false
    // because the web view must not navigate by itself; a replacement document comes in through
    // Fetch.
    if (OfferURLHandler::UrlHasAppStoreId(url)) {
        if (telemetry_)
            telemetry_->LogEmbedActivateForGameId(OfferURLHandler::AppStoreIdFromUrl(url).value_or(""));
        if (handler_)
            handler_->OpenURLWithDictionary({{"url", url},
                                             {"embedded", true},
                                             {"orientationMask", orientationMask_},
                                             {"activationData", activationData_}});
        return false;
    }
    if (url.rfind("embed-external", 0) == 0) {
        // 14 is the length of "embed-external"; whatever follows it is kept and joined to "http".
        const std::string converted = "http" + url.substr(14);
        if (telemetry_)
            telemetry_->LogEmbedActivateForUrl(converted);
        if (handler_)
            handler_->OpenURLWithDictionary({{"url", converted},
                                             {"embedded", false},
                                             {"orientationMask", orientationMask_},
                                             {"activationData", activationData_}});
        return false;
    }
    if (url.find(kTwitterSecureAddress) != std::string::npos) {
        if (telemetry_)
            telemetry_->LogEmbedActivateForTwitter();
        // Without Twitter support the link has been logged but is then loaded in place like an
        // ordinary one.
        if (TwitterHandler::IsTwitterSupportAvailable()) {
            HandleTwitterUrl(url);
            return false;
        }
    }
    // In place: the linked document replaces this one.
    Fetch(url);
    return false;
}

bool EmbeddedWebViewController::ShouldStartLoadWithRequest(WebView&, const std::string& url, NavigationType type)
{
    // Both conditions are needed: a navigation of another type during the load, or one the page
    // starts later, is sorted as a link.
    if (type == NAVIGATION_OTHER && showing_)
        return true;
    return ShouldStartLoad(url);
}
