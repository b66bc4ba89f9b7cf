#pragma once
// The session's GUI controller on the platform's views: it owns the active
// offers GUI (made by the factory registered under the GUI's class name,
// "OffersGUI"), presents the three full-screen offer presentations over the
// game - the store's product sheet (StoreProductViewController), the
// interstitial (InterstitialAdViewController.h) and the embedded web view
// (EmbeddedWebViewController.h) - and tells the session when one of them
// takes the screen and when it hands it back. It owns the session's
// OfferURLHandler and answers its questions (sheet? web view?), and asks the
// player with an alert before a link leaves the game.
//
// At most one interstitial, one embedded web view and one product sheet at a
// time; a second request while one is held is ignored. A presentation is
// dropped on the main queue's next pass after its dismissal, never inside
// its own callback.
//
// Main thread.

#include "publisher_sdk/offers/EmbeddedWebViewController.h"
#include "publisher_sdk/offers/InterstitialAdViewController.h"
#include "publisher_sdk/offers/OfferURLHandler.h"
#include "publisher_sdk/offers/OffersPrivateSession.h"

#include "platform/views/AlertView.h"
#include "platform/views/StoreProductViewController.h"

#include <functional>
#include <memory>
#include <string>

class View;
class ViewController;

// What the controller asks of the offers GUI (the bubble GUI, or a host's own).
class OfferGUIImplBase {
public:
    virtual ~OfferGUIImplBase() = default;
    virtual void SetFrameInterval(int32_t) {}
    virtual void SetUpdateMethod(int32_t) {}
    virtual void SetCornerToDisplayFrom(uint32_t) {}
    virtual void StartDrawingOnView(void* view) = 0;
    // Fades out, then runs the callback (at once when there is nothing to fade).
    virtual void DeactivateUIWithCallback(std::function<void()> callback) { callback(); }
    virtual void RemoveView() = 0;
    virtual void OfferDataUpdatedWithConfig(const OfferConfigRef&) {}
    virtual void PauseDrawing() {}
    virtual void ResumeDrawing() {}
    // Where the presentations are shown from; null: none can be.
    virtual ViewController* OfferGUIViewControllerForModalView() = 0;
};

class OffersGUIController : public OfferGUIController,
                            public OfferURLHandlerDelegate,
                            public OfferExternalOpener,
                            public InterstitialAdViewControllerDelegate,
                            public EmbeddedWebViewControllerDelegate,
                            public StoreProductViewControllerDelegate,
                            public AlertViewDelegate {
public:
    using GUIFactory =
        std::function<std::unique_ptr<OfferGUIImplBase>(const OfferConfigRef&, const std::string& theme)>;

    // The GUI class a host registers (looked up by name at activation).
    static void RegisterGUIClass(const std::string& className, GUIFactory factory);
    static void UnregisterGUIClass(const std::string& className);
    // Whether the platform has the store's product sheet (settable for tests).
    static bool IsEmbeddedAppStoreSupported();
    static void SetEmbeddedAppStoreSupported(bool supported);

    // bundleName: the offers theme (the dialog texts).
    explicit OffersGUIController(const std::string& bundleName);
    ~OffersGUIController() override;

    int32_t FrameInterval() const { return frameInterval_; }
    void SetFrameInterval(int32_t interval);
    int32_t UpdateMethod() const { return updateMethod_; }
    void SetUpdateMethod(int32_t method);

    // OfferGUIController (the session's side).
    void SetDelegate(OfferGUIControllerDelegate* delegate) override { delegate_ = delegate; }
    void SetTelemetryProxy(std::shared_ptr<OffersTelemetry> proxy) override { telemetry_ = std::move(proxy); }
    void ActivateUI(void* view, const OfferConfigRef& config, const std::string& theme, uint32_t corner) override;
    void DeactivateUI(bool immediately) override;
    bool IsUIActive() const override { return offerGUI_ != nullptr; }
    void OfferDataUpdatedWithConfig(const OfferConfigRef& config) override;
    void OpenURL(const std::string& url, bool embedded, int32_t orientationMask,
                 const nlohmann::json& activationData) override;
    void PresentInterstitialAdsForOffer(OfferData& offer, int32_t orientationMask,
                                        const nlohmann::json& activationData) override;

    void PresentEmbeddedWebViewForUrlString(const std::string& url, uint32_t orientationMask,
                                            const nlohmann::json& activationData);
    // The application's open-URL callback: false (neither presentation takes one).
    bool ApplicationOpenURL(const std::string& url);

    // OfferURLHandlerDelegate.
    bool DisplayModalAppStoreForId(const std::string& storeId) override;
    bool DisplayEmbeddedWebViewForUrlString(const std::string& url, uint32_t orientationMask,
                                            const nlohmann::json& activationData) override;

    // What is held (tests and scripted runs).
    OfferURLHandler& UrlHandler() { return urlHandler_; }
    OfferGUIImplBase* OfferGUI() const { return offerGUI_.get(); }
    InterstitialAdViewController* Interstitial() const { return interstitial_.get(); }
    EmbeddedWebViewController* EmbeddedWebView() const { return embedded_.get(); }
    StoreProductViewController* ProductSheet() const { return productSheet_.get(); }
    AlertView* LeavingDialog() const { return leavingDialog_.get(); }

private:
    void DeactivateUIComplete();
    void TakeOverScreen();
    void ResignScreen();
    void Retire(std::shared_ptr<ViewController> controller);
    ViewController* Presenter() const;

    // OfferExternalOpener.
    void ShowLeavingApplicationDialog(const std::string& title, const std::string& message, const std::string& cancel,
                                      const std::string& okay) override;
    bool OpenExternalURL(const std::string& url) override;
    // InterstitialAdViewControllerDelegate, EmbeddedWebViewControllerDelegate.
    void DismissInterstitialAds() override;
    void InterstitialAdsWillDisplay() override;
    void DismissEmbeddedWebView() override;
    void EmbeddedWebViewWillDisplay() override;
    // StoreProductViewControllerDelegate.
    void ProductViewControllerDidFinish(StoreProductViewController& controller) override;
    // AlertViewDelegate (the leave-the-game dialog).
    void AlertViewDidDismissWithButtonIndex(AlertView& alert, int buttonIndex) override;

    int32_t frameInterval_ = 2;
    int32_t updateMethod_ = 0;
    std::unique_ptr<OfferGUIImplBase> offerGUI_;
    OfferGUIControllerDelegate* delegate_ = nullptr;
    OfferConfigRef offerConfig_;
    std::shared_ptr<OffersTelemetry> telemetry_;
    std::string bundleName_;
    OfferURLHandler urlHandler_;
    std::shared_ptr<InterstitialAdViewController> interstitial_;
    std::shared_ptr<EmbeddedWebViewController> embedded_;
    std::shared_ptr<StoreProductViewController> productSheet_;
    std::shared_ptr<AlertView> leavingDialog_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
