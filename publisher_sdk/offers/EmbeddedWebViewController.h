#pragma once
// The embedded web view: an ordinary web page of an offer shown inside the
// game, in the platform's web view, framed by the theme's overlay
// ("images/embeddedwebview_fg.png", when the theme has it, stretched as a
// nine-patch with 64-point caps so its corners keep their size) with a close
// spot at the top right (titled "X" when there is no overlay to draw it),
// placed again for the new orientation after each rotation of the session. The page's document is fetched once through
// the SDK's HTTP client (https, or http to this machine), bounded at kMaxPageBytes, and shown without scripts, frames
// or outside style sheets; nothing else is fetched. Links on it are sorted:
//
//   a link with a store id       embed store event; opened embedded (store sheet)
//   "embed-external..."          "http" in place of "embed-external" (so
//                                "embed-externals://" stays https); embed link
//                                event; opened with embedded false (dialog)
//   the Twitter site (https)     embed Twitter event; the link's text, link and
//                                tags go to the tweet sheet (TwitterHandler.h)
//   anything else                loads in place: fetched and shown the same way
//
// The first finished load tells the delegate EmbeddedWebViewWillDisplay and
// logs the embed open event; the close spot logs the embed close event and
// asks the delegate to dismiss.
//
// Main thread.

#include "publisher_sdk/offers/TwitterHandler.h"

#include "platform/views/ViewController.h"
#include "platform/views/WebView.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

class Button;
class ImageView;
class OffersTelemetry;
class OfferURLHandler;

class EmbeddedWebViewControllerDelegate {
public:
    virtual ~EmbeddedWebViewControllerDelegate() = default;
    virtual void DismissEmbeddedWebView() = 0;
    virtual void EmbeddedWebViewWillDisplay() = 0;
};

class EmbeddedWebViewController : public ViewController, private WebViewDelegate {
public:
    static constexpr size_t kMaxPageBytes = 512 * 1024;
    static constexpr const char* kTwitterSecureAddress = "https://twitter.lumeret.test";
    // The overlay's caps, on all four sides.
    static constexpr float kOverlayInset = 64.0f;

    // bundleName: the offers theme (its overlay image).
    EmbeddedWebViewController(std::string url, EmbeddedWebViewControllerDelegate* delegate,
                              std::shared_ptr<OffersTelemetry> telemetry, std::string bundleName,
                              OfferURLHandler* handler, uint32_t orientationMask, nlohmann::json activationData);
    ~EmbeddedWebViewController() override;

    void SetDelegate(EmbeddedWebViewControllerDelegate* delegate) { delegate_ = delegate; }
    int SupportedInterfaceOrientations() const override { return int(orientationMask_); }
    bool PrefersStatusBarHidden() const override { return true; }
    bool ApplicationOpenURL(const std::string&) { return false; }

    const std::string& StartUrl() const { return startUrl_; }
    const std::shared_ptr<WebView>& GetWebView() const { return webView_; }
    // What a link does; false: the page stays.
    bool ShouldStartLoad(const std::string& url);
    // The close spot's action.
    void CloseEmbeddedWebView();
    // A Twitter share link: its tweet goes to the handler's sheet, presented on this controller.
    void HandleTwitterUrl(const std::string& url);
    TwitterHandler& GetTwitterHandler() const { return *twitterHandler_; }
    // The close spot: 30 x 30 points, 18 from the right edge of a screen
    // whose sides are shortSide x longSide in portrait order.
    static Rect CloseSpotRect(bool landscape, float shortSide = 320.0f, float longSide = 480.0f);
    const std::shared_ptr<Button>& CloseSpot() const { return closeButton_; }
    // Rebuilds the close spot for the session's orientation (3 and 4 are
    // landscape), on top of the others. The session's did-change
    // notification calls it too.
    void DidRotateFromInterfaceOrientation(int fromOrientation);
    // Shows a fetched document (the fetch's end; tests).
    void ShowDocument(const std::string& url, const std::string& html);

protected:
    void LoadView() override;

private:
    void Fetch(const std::string& url);
    void CreateCloseButton();

    bool ShouldStartLoadWithRequest(WebView&, const std::string& url, NavigationType type) override;
    void DidFinishLoad(WebView&) override;

    std::string startUrl_;
    EmbeddedWebViewControllerDelegate* delegate_;
    std::shared_ptr<OffersTelemetry> telemetry_;
    std::string bundleName_;
    OfferURLHandler* handler_;
    uint32_t orientationMask_;
    nlohmann::json activationData_;
    std::shared_ptr<WebView> webView_;
    std::shared_ptr<ImageView> overlayView_;
    std::shared_ptr<Button> closeButton_;
    std::unique_ptr<TwitterHandler> twitterHandler_;
    bool didPostEmbedOpenTelemetry_ = false;
    bool showing_ = false;
    uint64_t exchange_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The tweet text of a link's text and its comma-separated tags: " #tag" for
// every non-empty piece, in order.
std::string StringWithCommaSeparatedHashtags(const std::string& text, const std::string& tags);

// A Twitter share link read as a tweet: percent escapes resolved, split at
// every "?" and "&"; "text=" gives the text (every "text=" removed),
// "url=" the link, "hashtags=" the tags added to the text (a later part of
// a kind replaces an earlier one).
struct TweetFromLink {
    std::string text;
    std::string url;

    static TweetFromLink Read(const std::string& link);
};
