/*
 * Turns the session's calls into work on a pluggable GUI object: ActivateUI builds it through a
 * factory table shared by all controllers, and settings made earlier are stored and replayed onto
 * it. Interstitials and web views go up from the view controller that GUI supplies, so without an
 * active GUI neither starts. TakeOverScreen and ResignScreen pause and resume the GUI's drawing
 * around a presentation and pass the change on to the delegate. Closures that may outlive the
 * controller hold a weak copy of alive_ and test it before touching a member.
 */
#include "publisher_sdk/offers/OffersGUIController.h"

#include "publisher_sdk/offers/OffersTelemetry.h"

#include "publisher_sdk/core/LMDebugLog.h"

#include "platform/services/MainQueue.h"
#include "platform/services/UrlOpener.h"
#include "platform/views/View.h"
#include "platform/views/ViewLayer.h"

#include <map>

namespace {

// The table is a function-local static, built on first use, so a registration made during another
// file's static initialization still finds it constructed.
std::map<std::string, OffersGUIController::GUIFactory>& GUIClasses()
{
    static std::map<std::string, OffersGUIController::GUIFactory> classes;
    return classes;
}

bool gEmbeddedAppStore = true;

constexpr const char* kGUIClassName = "OffersGUI";

}  // namespace

// A second registration under the same name replaces the first. ActivateUI calls the factory
// without testing it, so it must hold a callable.
void OffersGUIController::RegisterGUIClass(const std::string& className, GUIFactory factory)
{
    GUIClasses()[className] = std::move(factory);
}

// Removing a name that is not registered does nothing. A GUI already built stays in use, because
// the controller owns the object and not the table entry.
void OffersGUIController::UnregisterGUIClass(const std::string& className)
{
    GUIClasses().erase(className);
}

bool OffersGUIController::IsEmbeddedAppStoreSupported()
{
    return gEmbeddedAppStore;
}

void OffersGUIController::SetEmbeddedAppStoreSupported(bool supported)
{
    gEmbeddedAppStore = supported;
}

// The handler gets this controller twice, as its delegate and as its external opener. It must only
// store the pointers during construction: interstitial_ and the members declared after urlHandler_
// do not exist yet.
OffersGUIController::OffersGUIController(const std::string& bundleName)
    : bundleName_(bundleName), urlHandler_(this, bundleName, this)
{
}

// The presentations and the dialog are shared, so others may keep them alive after this object.
// Each one held has its delegate cleared first, so that none calls back into a destroyed
// controller.
OffersGUIController::~OffersGUIController()
{
    *alive_ = false;
    urlHandler_.SetDelegate(nullptr);
    if (leavingDialog_)
        leavingDialog_->SetDelegate(nullptr);
    if (interstitial_)
        interstitial_->SetDelegate(nullptr);
    if (embedded_)
        embedded_->SetDelegate(nullptr);
    if (productSheet_)
        productSheet_->SetDelegate(nullptr);
    if (offerGUI_)
        offerGUI_->RemoveView();
}

// The value is stored even with no GUI, and ActivateUI hands it to the next one built.
// SetUpdateMethod works the same way.
void OffersGUIController::SetFrameInterval(int32_t interval)
{
    if (offerGUI_)
        offerGUI_->SetFrameInterval(interval);
    frameInterval_ = interval;
}

void OffersGUIController::SetUpdateMethod(int32_t method)
{
    if (offerGUI_)
        offerGUI_->SetUpdateMethod(method);
    updateMethod_ = method;
}

// --- The GUI ------------------------------------------------------------------------------------------------------

void OffersGUIController::ActivateUI(void* view, const OfferConfigRef& config, const std::string& theme,
                                     uint32_t corner)
{
    // Stored before the factory lookup, so DisplayModalAppStoreForId can use the configuration
    // even when no GUI gets built.
    offerConfig_ = config;
    const auto factory = GUIClasses().find(kGUIClassName);
    if (factory == GUIClasses().end()) {
        LMLog("[OffersAPI] No offers GUI class \"%s\" is registered; nothing is shown", kGUIClassName);
        return;
    }
    offerGUI_ = factory->second(config, theme);
    if (!offerGUI_)
        return;
    // The stored settings and the corner go in before StartDrawingOnView, so the first frame
    // already uses them.
    offerGUI_->SetFrameInterval(frameInterval_);
    offerGUI_->SetUpdateMethod(updateMethod_);
    offerGUI_->SetCornerToDisplayFrom(corner);
    offerGUI_->StartDrawingOnView(view);
    if (telemetry_)
        telemetry_->LogDisplayEventForGUI();
}

// Without a GUI, or when asked for at once, the teardown runs directly; otherwise it waits for the
// GUI's callback. The close event is logged when this call is made and does not wait for a fade to
// end.
void OffersGUIController::DeactivateUI(bool immediately)
{
    if (immediately || !offerGUI_) {
        DeactivateUIComplete();
    } else {
        std::weak_ptr<bool> alive = alive_;
        offerGUI_->DeactivateUIWithCallback([this, alive] {
            if (!alive.expired())
                DeactivateUIComplete();
        });
    }
    if (telemetry_)
        telemetry_->LogCloseEventForGUI();
}

// Does nothing when the GUI is already gone, so an immediate deactivation during a fade may be
// followed by the fade's own callback.
void OffersGUIController::DeactivateUIComplete()
{
    if (!offerGUI_)
        return;
    offerGUI_->RemoveView();
    offerGUI_.reset();
}

// A null config means that only an image or a package changed. The stored configuration then
// stays, while the GUI still receives the null as its sign to refresh.
void OffersGUIController::OfferDataUpdatedWithConfig(const OfferConfigRef& config)
{
    if (config)
        offerConfig_ = config;
    if (offerGUI_)
        offerGUI_->OfferDataUpdatedWithConfig(config);
}

ViewController* OffersGUIController::Presenter() const
{
    return offerGUI_ ? offerGUI_->OfferGUIViewControllerForModalView() : nullptr;
}

// --- Links --------------------------------------------------------------------------------------------------------

void OffersGUIController::OpenURL(const std::string& url, bool embedded, int32_t orientationMask,
                                  const nlohmann::json& activationData)
{
    urlHandler_.OpenURL(url, embedded, uint32_t(orientationMask), activationData);
}

bool OffersGUIController::ApplicationOpenURL(const std::string& url)
{
    // The web view is asked first when both are held, and its answer is final: the interstitial is
    // not tried after a false.
    if (embedded_)
        return embedded_->ApplicationOpenURL(url);
    if (interstitial_)
        return interstitial_->ApplicationOpenURL(url);
    return false;
}

void OffersGUIController::ShowLeavingApplicationDialog(const std::string& title, const std::string& message,
                                                       const std::string& cancel, const std::string& okay)
{
    // Both the view controller and its view may be missing, and either case leaves layer null. The
    // old dialog is still removed before that is acted on.
    ViewController* presenter = Presenter();
    ViewLayer* layer = presenter && presenter->GetView() ? presenter->GetView()->Layer() : nullptr;
    if (leavingDialog_) {
        // A second link replaces the first: the first dialog goes without an answer.
        leavingDialog_->SetDelegate(nullptr);
        leavingDialog_->RemoveFromSuperview();
        leavingDialog_.reset();
    }
    if (!layer) {
        // Nobody to ask: the link stays in the game.
        urlHandler_.DialogAnswered(0);
        return;
    }
    leavingDialog_ = std::make_shared<AlertView>(title, message, static_cast<AlertViewDelegate*>(this), cancel,
                                                 std::vector<std::string>{okay});
    leavingDialog_->Show(*layer);
}

void OffersGUIController::AlertViewDidDismissWithButtonIndex(AlertView& alert, int buttonIndex)
{
    // A dialog that was replaced, or dropped without an answer, no longer matches and must not
    // decide the current link.
    if (&alert != leavingDialog_.get())
        return;
    // Cleared before the answer goes out, so a dialog opened from within DialogAnswered is kept
    // and not wiped here. The alert reference must not be used after this line, as this may have
    // been its last owner.
    leavingDialog_.reset();
    urlHandler_.DialogAnswered(buttonIndex);
}

bool OffersGUIController::OpenExternalURL(const std::string& url)
{
    return UrlOpener::OpenURL(url);
}

// --- Presentations ------------------------------------------------------------------------------------------------

void OffersGUIController::Retire(std::shared_ptr<ViewController> controller)
{
    // The posted closure is empty on purpose. Its captured pointer keeps the controller alive
    // until the queue has run and dropped the closure, by which time the calling callback has
    // returned.
    if (controller)
        MainQueue::Shared().Post([controller] {});
}

void OffersGUIController::TakeOverScreen()
{
    if (offerGUI_)
        offerGUI_->PauseDrawing();
    if (delegate_)
        delegate_->GuiControllerWillTakeOverScreen();
}

void OffersGUIController::ResignScreen()
{
    if (offerGUI_)
        offerGUI_->ResumeDrawing();
    if (delegate_)
        delegate_->GuiControllerWillResignScreen();
}

void OffersGUIController::PresentInterstitialAdsForOffer(OfferData& offer, int32_t orientationMask,
                                                         const nlohmann::json& activationData)
{
    if (interstitial_)
        return;
    ViewController* presenter = Presenter();
    if (!presenter)
        return;
    // The session's record (the interstitial keeps it while it shows).
    std::shared_ptr<OfferData> record;
    // The caller passes a plain reference, but the interstitial needs shared ownership. The owning
    // pointer is found by address in the session's list, so an equal copy of an offer does not
    // match and nothing is shown.
    if (OffersPrivateSession::HasSharedInstance())
        for (const OfferDataRef& listed : OffersPrivateSession::SharedInstance().OffersList())
            if (listed.get() == &offer)
                record = listed;
    if (!record)
        return;
    interstitial_ = std::make_shared<InterstitialAdViewController>(record, this, telemetry_, &urlHandler_,
                                                                   uint32_t(orientationMask), activationData);
    presenter->PresentViewController(interstitial_, true, nullptr);
}

void OffersGUIController::PresentEmbeddedWebViewForUrlString(const std::string& url, uint32_t orientationMask,
                                                             const nlohmann::json& activationData)
{
    if (embedded_)
        return;
    ViewController* presenter = Presenter();
    if (!presenter)
        return;
    embedded_ = std::make_shared<EmbeddedWebViewController>(url, this, telemetry_, bundleName_, &urlHandler_,
                                                            orientationMask, activationData);
    presenter->PresentViewController(embedded_, true, nullptr);
}

bool OffersGUIController::DisplayEmbeddedWebViewForUrlString(const std::string& url, uint32_t orientationMask,
                                                             const nlohmann::json& activationData)
{
    PresentEmbeddedWebViewForUrlString(url, orientationMask, activationData);
    // Opened only when the view is there.
    return embedded_ != nullptr;
}

void OffersGUIController::InterstitialAdsWillDisplay()
{
    TakeOverScreen();
}

void OffersGUIController::EmbeddedWebViewWillDisplay()
{
    TakeOverScreen();
}

void OffersGUIController::DismissInterstitialAds()
{
    ResignScreen();
    if (!interstitial_)
        return;
    // Moving the pointer out empties the member first, so a new interstitial can be accepted from
    // here on. With the delegate cleared, the dismissal cannot report back and enter this method
    // again. DismissEmbeddedWebView follows the same steps.
    std::shared_ptr<InterstitialAdViewController> leaving = std::move(interstitial_);
    leaving->SetDelegate(nullptr);
    leaving->DismissViewController(false, nullptr);
    Retire(std::move(leaving));
}

void OffersGUIController::DismissEmbeddedWebView()
{
    ResignScreen();
    if (!embedded_)
        return;
    std::shared_ptr<EmbeddedWebViewController> leaving = std::move(embedded_);
    leaving->SetDelegate(nullptr);
    leaving->DismissViewController(false, nullptr);
    Retire(std::move(leaving));
}

bool OffersGUIController::DisplayModalAppStoreForId(const std::string& storeId)
{
    if (storeId.empty())
        return false;
    // A configuration without the setting counts as not disabled. False tells the URL handler that
    // no sheet was shown.
    if ((offerConfig_ && offerConfig_->disableEmbeddedAppStore.value_or(false)) || !IsEmbeddedAppStoreSupported())
        return false;
    if (productSheet_) {
        // The delegate is set only after a successful presentation, so finding this controller
        // there means the sheet is up and the request counts as served. Any other delegate marks a
        // leftover, which is retired and replaced.
        if (productSheet_->Delegate() == this)
            return true;
        LMLog("[OffersAPI] WARNING: Detected previous SKStoreProductViewController that failed to display correctly.");
        Retire(std::move(productSheet_));
    }
    // An open web view already covers the GUI's view controller, so the sheet goes up from the web
    // view to appear on top.
    ViewController* presenter = embedded_ ? static_cast<ViewController*>(embedded_.get()) : Presenter();
    if (!presenter)
        return false;
    std::map<std::string, std::string> parameters = {
        {StoreProductViewController::kItemIdentifierParameter, storeId},
        {"at", offerConfig_ && offerConfig_->affiliateToken ? *offerConfig_->affiliateToken : std::string()},
        {"ct", OffersBundleIdentifier()}};
    productSheet_ = std::make_shared<StoreProductViewController>();
    // The screen is taken over only after this succeeds. On failure the GUI was never paused, so
    // no ResignScreen is owed.
    if (!presenter->PresentViewController(productSheet_, true, nullptr)) {
        productSheet_.reset();
        return false;
    }
    TakeOverScreen();
    productSheet_->SetDelegate(this);
    // The closure captures nothing, so it may run after the controller is gone. A failed load is
    // only logged; the sheet stays up until the player closes it.
    productSheet_->LoadProductWithParameters(parameters, [](bool ok, const std::string& error) {
        if (!ok)
            LMLog("[OffersAPI] ERROR: Failed to load products into modal store: %s", error.c_str());
    });
    return true;
}

void OffersGUIController::ProductViewControllerDidFinish(StoreProductViewController& controller)
{
    if (&controller != productSheet_.get())
        return;
    std::weak_ptr<bool> alive = alive_;
    // The screen is handed back once the dismissal has finished, not when it starts. Moving
    // productSheet_ into Retire leaves it null, which lets the next request build a new sheet.
    productSheet_->DismissViewController(true, [this, alive] {
        if (alive.expired())
            return;
        ResignScreen();
        Retire(std::move(productSheet_));
    });
}
