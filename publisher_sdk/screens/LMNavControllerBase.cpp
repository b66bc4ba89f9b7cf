#include "publisher_sdk/screens/LMNavControllerBase.h"

#include "publisher_sdk/screens/LMGenericTableViewController.h"
#include "publisher_sdk/screens/LMPageFields.h"
#include "publisher_sdk/screens/LMSessionUI.h"
#include "publisher_sdk/screens/LMThemeLookups.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMError.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMUrlStrings.h"
#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMImageData.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/UrlOpener.h"

#include "platform/views/ImagePickerController.h"
#include "platform/views/JpegData.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>

using nlohmann::json;

namespace {

std::vector<std::string>& AffiliateClickHosts()
{
    static std::vector<std::string> hosts;
    return hosts;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string RemoveAll(std::string text, const std::string& part)
{
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

// A custom scheme ("lumeret-affiliate://") as the secure web link it stands for.
std::string SecureLinkForScheme(const std::string& url, const std::string& scheme)
{
    return "https://" + url.substr(scheme.size());
}

bool Has(const json& object, const char* key)
{
    return object.is_object() && object.contains(key);
}

std::string UrlEncodedForm(const json& model)
{
    std::string text;
    for (auto it = model.begin(); it != model.end(); ++it) {
        if (!text.empty())
            text += '&';
        const std::string value = it->is_string() ? it->get<std::string>() : it->dump();
        text += LMUrlStrings::EscapeQueryComponent(it.key()) + "=" + LMUrlStrings::EscapeQueryComponent(value);
    }
    return text;
}

std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

void DropFromCaches(const std::string& url)
{
    LMFetchManager::SharedInstance().ClearUrlFromCache(url);
}

void SaveDataStore()
{
    if (LMDataStore* store = LMDataStore::SharedInstanceIfExists())
        store->WriteToFile();
}

}  // namespace

LMNavControllerBase::LMNavControllerBase() = default;

LMNavControllerBase::~LMNavControllerBase()
{
    *alive_ = false;
    if (purchaseTimeout_)
        LMTimer::Invalidate(purchaseTimeout_);
    viewUrlStack_.clear();
    if (LMSKTransactionHandler* handler = LMSKTransactionHandler::SharedInstanceIfExists())
        handler->SetDelegate(nullptr);
    NotificationCenter::Default().RemoveObserver(this);
}

void LMNavControllerBase::SetAffiliateClickHosts(std::vector<std::string> hosts)
{
    AffiliateClickHosts() = std::move(hosts);
}

bool LMNavControllerBase::TakeEarnVCRedirectFetch(const std::string& url)
{
    if (earnVCRedirectUrl_.empty() || earnVCRedirectUrl_ != url)
        return false;
    auto page = LMFetchManager::SharedInstance().ServerDataForURL(url);
    earnVCRedirectUrl_.clear();
    if (page) {
        const std::string affiliate = StringOf(page->MainDataDictionary(), "lumeret-affiliate");
        if (!affiliate.empty())
            InitiateAffiliateRedirect(affiliate);
    }
    return true;
}

bool LMNavControllerBase::TakeStartChallengeFetch(const std::string& url)
{
    if (startChallengeUrl_.empty() || startChallengeUrl_ != url)
        return false;
    auto page = std::dynamic_pointer_cast<LMUIDescription>(LMFetchManager::SharedInstance().ServerDataForURL(url));
    startChallengeUrl_.clear();
    if (page && page->MainDataDictionary().is_object() && !page->MainDataDictionary().empty())
        return false;
    LMSessionUI::SharedInstance().NotifyStartChallengeConfirmed();
    return true;
}

void LMNavControllerBase::PresentAffiliateRedirect(View& host, const std::string& url)
{
    if (redirectViewController_)
        return;
    redirectViewController_ = std::make_shared<LMRedirectViewController>(url, host.Bounds());
    std::weak_ptr<bool> alive = alive_;
    redirectViewController_->SetRedirectDidComplete([this, alive] {
        if (alive.expired())
            return;
        std::shared_ptr<LMRedirectViewController> done = std::move(redirectViewController_);
        if (done)
            MainQueue::Shared().Post([done] {});
        ClearTopTableSelection();
    });
    host.AddSubview(redirectViewController_->GetView());
}

int LMNavControllerBase::FetchStatus(const json& userInfo)
{
    return userInfo.is_object() && userInfo.contains("status") && userInfo["status"].is_number()
               ? userInfo["status"].get<int>()
               : -1;
}

void LMNavControllerBase::ObserveLinks()
{
    NotificationCenter::Default().AddObserver(this, kTableLinkNotification, nullptr,
                                              [this](const Notification& n) { ListItemSelectedNotification(n); });
}

std::shared_ptr<LMUIDescription> LMNavControllerBase::MakePage(const std::string& url)
{
    auto cached = std::dynamic_pointer_cast<LMUIDescription>(LMFetchManager::SharedInstance().ServerDataForURL(url));
    return cached ? cached : std::make_shared<LMUIDescription>(url, 10, 0);
}

void LMNavControllerBase::AddCommonFieldsToFormModel(json& model)
{
    // The location the device reported while the interface is open, rounded
    // to about a kilometre; "unavailable" while location services are off or
    // nothing was reported. The remember-me field is the form's own choice.
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (const std::optional<LocationPosition> location = session ? session->FormLocation() : std::nullopt) {
        model["lumeret-latitude"] = location->latitude;
        model["lumeret-longitude"] = location->longitude;
    } else {
        model["lumeret-latitude"] = "unavailable";
        model["lumeret-longitude"] = "unavailable";
    }
}

// --- the dispatcher ------------------------------------------------------------------------------------------

bool LMNavControllerBase::IsIntendedRecipientOfNotification(const Notification& notification) const
{
    const void* object = notification.object;
    // The table screens and skinned views announce themselves through the registry of live senders.
    if (auto* screen = LMGenericTableViewController::FromSender(object))
        return screen->NavController() == static_cast<const LMMainNavControllerInterface*>(this);
    if (auto* view = LMSkinnedView::FromSender(object)) {
        LMSkinnedViewDelegate* delegate = view->Delegate();
        if (!delegate)
            return false;
        auto* owner = dynamic_cast<LMGenericTableViewController*>(delegate);
        return !owner || owner->NavController() == static_cast<const LMMainNavControllerInterface*>(this);
    }
    return true;
}

void LMNavControllerBase::ListItemSelectedNotification(const Notification& notification)
{
    if (!IsIntendedRecipientOfNotification(notification))
        return;
    const json& link = notification.userInfo;
    std::string url = StringOf(link, "url");
    if (url.empty() && !(Has(link, "url") && link["url"].is_string()))
        return;
    LMDebugLog("[LMNavControllerBase] link %s", url.c_str());
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();

    if (url == "lumeret://activateui") {
        ActivateGlobalNavUiAsGuest(false, "profiletab", std::nullopt);
    } else if (url == "lumeret://activateuiasguest") {
        ActivateGlobalNavUiAsGuest(true, "profiletab", std::nullopt);
    } else if (url.find("lumeret-activateui://") != std::string::npos) {
        ActivateGlobalNavUiAsGuest(false, "profiletab", RemoveAll(url, "lumeret-activateui://"));
    } else if (url.find("lumeret-activateuiasguest://") != std::string::npos) {
        ActivateGlobalNavUiAsGuest(true, "profiletab", RemoveAll(url, "lumeret-activateuiasguest://"));
    } else if (url == "lumeret://deactivateui") {
        ActivateBasicNavUiWithTab(true, std::nullopt);
    } else if (url.find("sign_up_reminder.luid") != std::string::npos) {
        ActivateBasicNavUiWithTab(true, url);
    } else if (url == "lumeret://facebooklogin") {
        DropFromCaches(url);
        InitiateFacebookLogin();
    } else if (url == "lumeret://facebooklogout") {
        DropFromCaches(url);
        InitiateFacebookLogout();
    } else if (url == "lumeret://facebookinvite") {
        InitiateFacebookInvite({{"message", StringOf(link, "invitetext")}});
        ClearTopTableSelection();
    } else if (StartsWith(url, "lumeret://facebookpublish")) {
        InitiateFacebookPublish({{"publishinfo", Has(link, "publishinfo") ? link["publishinfo"] : json()}});
    } else if (url == "lumeret://twitterlogin") {
        DropFromCaches(url);
        InitiateTwitterLogin();
    } else if (StartsWith(url, "lumeret://twitterlogout")) {
        InitiateTwitterLogout(url.substr(std::string("lumeret://twitterlogout").size()));
    } else if (url == "lumeret://twitterpin") {
        std::string pin;
        if (auto page = CurrentDisplayedUiDescription())
            if (LMFormModelRef model = FormModelForUrl(page->Url(), false))
                pin = StringOf(*model, "pinCode");
        InitiateTwitterProcessPin(pin);
    } else if (StartsWith(url, "lumeret://twitterinvite")) {
        NotificationCenter::Default().Post(
            kTwitterInvite, this,
            {{"message", StringOf(link, "invitetext")}, {"viewcontroller", reinterpret_cast<uintptr_t>(this)}});
        ClearTopTableSelection();
    } else if (StartsWith(url, "lumeret://create-sms")) {
        DropFromCaches(url);
        const std::string recipient = RemoveAll(url, "lumeret://create-sms/");
        InitiateSendSMSMessage(StringOf(link, "sms-text"), {recipient});
    } else if (StartsWith(url, "itms://")) {
        SaveDataStore();
        UrlOpener::OpenURL(url);
    } else if (StartsWithNoCase(url, "lumeret-affiliate://")) {
        SaveDataStore();
        InitiateAffiliateRedirect(SecureLinkForScheme(url, "lumeret-affiliate://"));
    } else if (StartsWithNoCase(url, "lumeret-earnvc://")) {
        EarnVirtualCurrency(url, link);
    } else if (StartsWithNoCase(url, "lumeret-http://")) {
        OpenNetworkLink(url);
    } else if (url == "lumeret://gamecenterlogin") {
        if (session) {
            std::weak_ptr<bool> alive = alive_;
            session->AuthenticateLocalPlayerWithCompletionHandler([alive](const std::optional<LMError>& error) {
                if (error)
                    return;
                LMFetchManager::SharedInstance().ClearDataWithCompleteClean(false);
                LMFetchManager::SharedInstance().AttemptToPrefetchTabs();
            });
        }
        ClearTopTableSelection();
    } else if (url == "lumeret://gamecenterachievements") {
        if (session)
            session->DisplayGKAchievementViewController();
        ClearTopTableSelection();
    } else if (StartsWith(url, "lumeret://gamecenterleaderboards")) {
        // One category name behind the prefix and a slash; anything else: no category.
        std::string rest = url.substr(std::string("lumeret://gamecenterleaderboards").size());
        std::string category;
        if (rest.size() > 1 && rest[0] == '/' && rest.find('/', 1) == std::string::npos)
            category = rest.substr(1);
        if (session)
            session->DisplayGKLeaderboardViewControllerWithCategory(category);
        ClearTopTableSelection();
    } else if (url == "lumeret://gamecentersync") {
        if (session)
            session->DoGameCenterSync();
    } else if (StartsWith(url, "lumeret://buyvirtualcurrency")) {
        InitiateInAppPurchaseWithUrlString(url);
    } else if (url.size() < 2) {
        // nothing
    } else {
        if (StartsWith(url, "lumeret://startchallenge")) {
            const std::optional<std::string> start =
                LMSessionUI::SharedInstance().NotifyStartChallengeWithUrlString(url);
            startChallengeUrl_ = start.value_or(std::string());
            url = startChallengeUrl_;
            if (url.empty())
                return;
        }
        // Page names are on the page root.
        if (url.find("://") == std::string::npos)
            url = LMSocialHost::SocialRoot() + url;
        OpenPage(url, link);
    }
}

void LMNavControllerBase::OpenPage(const std::string& url, const json& link)
{
    std::shared_ptr<LMUIDescription> current = CurrentDisplayedUiDescription();
    LMFormModelRef model = current ? FormModelForUrl(current->Url(), false) : nullptr;
    if (current && Has(link, "formsubmit") && model) {
        SubmitForm(url, link, true);
        return;
    }
    if (current && Has(link, "formsubmiturlencoded") && model) {
        SubmitForm(url, link, false);
        return;
    }
    const bool library = Has(link, "imagesubmitlibrary");
    const bool camera = Has(link, "imagesubmitcamera");
    if (library || camera || Has(link, "imagesubmitalbum")) {
        DropFromCaches(url);
        if (current)
            DropFromCaches(current->Url());
        const int type = library ? 0 : camera ? 1 : 2;
        InitiateImagePickerWithType(type, url, Rect(), nullptr);
        return;
    }
    LMFetchManager& fetch = LMFetchManager::SharedInstance();
    auto page = std::dynamic_pointer_cast<LMUIDescription>(fetch.ServerDataForURL(url));
    if (page && page->IsCacheControlNoCache()) {
        fetch.ClearUrlFromCache(url);
        page.reset();
    }
    if (!page)
        page = std::make_shared<LMUIDescription>(url, 10, 0);
    const bool noStackPush = Has(link, "nostackpush");
    PushView(page, std::nullopt, noStackPush ? 0 : 1, noStackPush);
}

void LMNavControllerBase::SubmitForm(const std::string& url, const json& link, bool asJson)
{
    std::shared_ptr<LMUIDescription> current = CurrentDisplayedUiDescription();
    DropFromCaches(url);
    if (current)
        DropFromCaches(current->Url());
    auto page = std::make_shared<LMUIDescription>(url, 10, 0);
    LMFormModelRef model = current ? FormModelForUrl(current->Url(), true) : std::make_shared<json>(json::object());
    AddCommonFieldsToFormModel(*model);
    page->SetPostData(asJson ? model->dump() : UrlEncodedForm(*model));
    const std::string source = StringOf(link, "sourceurl");
    if (!source.empty())
        page->SetSourceUrl(source);
    if (asJson)
        for (const char* marker : {"suggest_friend_contacts.luid?suggest=1", "invite/contacts/send",
                                   "suggest_via_sms.luid?suggest=1", "invite/sms"})
            if (url.find(marker) != std::string::npos)
                createSmsUrl_ = url;
    LMFetchManager::SharedInstance().QueueServerDataForPost(page);
    const bool noStackPush = Has(link, "nostackpush");
    PushView(page, std::nullopt, noStackPush ? 0 : 1, noStackPush);
}

void LMNavControllerBase::EarnVirtualCurrency(const std::string& url, const json& link)
{
    auto page = std::make_shared<LMUIDescription>(SecureLinkForScheme(url, "lumeret-earnvc://"), 500, 0);
    earnVCRedirectUrl_ = page->Url();
    json model = json::object();
    if (auto current = CurrentDisplayedUiDescription())
        if (LMFormModelRef stored = FormModelForUrl(current->Url(), false))
            model = *stored;
    AddCommonFieldsToFormModel(model);
    page->SetPostData(model.dump());
    const std::string source = StringOf(link, "sourceurl");
    if (!source.empty())
        page->SetSourceUrl(source);
    DropFromCaches(page->Url());
    LMFetchManager::SharedInstance().QueueServerDataForPost(page);
}

void LMNavControllerBase::OpenNetworkLink(const std::string& url)
{
    SaveDataStore();
    const std::string rest = url.substr(std::string("lumeret-http://").size());
    const std::string web = "https://" + rest;
    for (const std::string& host : AffiliateClickHosts())
        if (!host.empty() && StartsWithNoCase(rest, host) &&
            (rest.size() == host.size() || rest[host.size()] == '/' || rest[host.size()] == '?' ||
             rest[host.size()] == ':')) {
            InitiateAffiliateRedirect(web);
            return;
        }
    UrlOpener::OpenURL(web);
}

// --- purchases -----------------------------------------------------------------------------------------------

bool LMNavControllerBase::InitiateInAppPurchaseWithUrlString(const std::string& url)
{
    std::string productId;
    if (auto params = LMUrlStrings::ParamDictionaryFromUrlString(url))
        if (auto it = params->find("productID"); it != params->end())
            productId = PercentDecoded(it->second);
    if (productId.empty()) {
        LMErrorLog("%s[LMNavControllerBase] a purchase link without a product id: nothing is bought",
                   kLumeretErrorPrefix);
        ClearTopTableSelection();
        return false;
    }
    LMSKTransactionHandler& handler = LMSKTransactionHandler::SharedInstance();
    handler.SetDelegate(this);
    if (handler.CanInitiateTransaction()) {
        handler.InitiateTransactionWithId(productId);
        if (handler.CurrentPayment() == productId) {
            BlockUserInput(true);
            if (purchaseTimeout_)
                LMTimer::Invalidate(purchaseTimeout_);
            std::weak_ptr<bool> alive = alive_;
            purchaseTimeout_ = LMTimer::ScheduleOnce(kPurchaseTimeoutSeconds, [this, alive] {
                if (alive.expired())
                    return;
                purchaseTimeout_ = 0;
                LMErrorLog("%s[LMNavControllerBase] the store did not answer the purchase in time",
                           kLumeretErrorPrefix);
                EndPurchaseBlock();
            });
            return true;
        }
    }
    ClearTopTableSelection();
    DisplayDialogWithUiDescription(
        LMThemeLookups::UIDescriptionForOneButtonDialog(
            "Unable to Purchase",
            "Your device is not authorized for payments. Please check your device's Store and Parental Controls "
            "settings to ensure that payments are authorized for this application.",
            "OK"),
        nullptr);
    return false;
}

void LMNavControllerBase::EndPurchaseBlock()
{
    if (purchaseTimeout_)
        LMTimer::Invalidate(purchaseTimeout_);
    purchaseTimeout_ = 0;
    BlockUserInput(false);
    ClearTopTableSelection();
}

void LMNavControllerBase::TransactionFinishedWithError(const LMError* error, bool wasCancelled,
                                                       const std::string& productId,
                                                       const std::optional<std::string>& base64Receipt)
{
    EndPurchaseBlock();
    if (error && wasCancelled)
        return;
    json body{{"productID", productId}};
    if (error)
        body["error"] = error->localizedDescription;
    else
        body["receipt"] = base64Receipt.value_or(std::string());
    auto page = std::make_shared<LMUIDescription>(LMSocialHost::SocialRoot() + "buy_virtual_currency.luid", 10, 0);
    page->SetPostData(body.dump());
    DropFromCaches(page->Url());
    PushView(page, std::nullopt, 0, true);
}

// --- history and form models ---------------------------------------------------------------------------------

void LMNavControllerBase::AddUrlHistoryItemWithUrl(const std::string& url)
{
    viewUrlStack_.push_back({url, Point()});
}

void LMNavControllerBase::UpdatePreviousUrlHistoryItemWithOffset(const Point& offset)
{
    if (!viewUrlStack_.empty())
        viewUrlStack_.back().rowOffset = offset;
}

void LMNavControllerBase::RemoveLastUrlHistoryItem()
{
    if (!viewUrlStack_.empty())
        viewUrlStack_.pop_back();
}

const LMViewUrlHistory* LMNavControllerBase::LastUrlHistoryItem() const
{
    return viewUrlStack_.empty() ? nullptr : &viewUrlStack_.back();
}

void LMNavControllerBase::UpdateUrlHistoryForUrl(const std::string& url, const std::string& redirectUrl)
{
    for (LMViewUrlHistory& item : viewUrlStack_)
        if (item.url == url)
            item.url = redirectUrl;
}

LMFormModelRef LMNavControllerBase::FormModelForUrl(const std::string& url, bool create)
{
    auto it = formModelHeap_.find(url);
    if (it != formModelHeap_.end())
        return it->second;
    if (!create)
        return nullptr;
    auto model = std::make_shared<json>(json::object());
    formModelHeap_[url] = model;
    return model;
}

void LMNavControllerBase::RemoveUrlStringFromFormModel(const char* url)
{
    if (url)
        formModelHeap_.erase(url);
}

// --- images --------------------------------------------------------------------------------------------------

std::shared_ptr<Image> LMNavControllerBase::MakeSquareImageFromImage(const std::shared_ptr<Image>& image)
{
    return CentredSquareOfImage(image);
}

std::shared_ptr<Image> LMNavControllerBase::MakeResizedImage(const Size& size, const std::shared_ptr<Image>& image)
{
    if (!image)
        return nullptr;
    const int width = int(std::ceil(size.width)), height = int(std::ceil(size.height));
    if (width <= 0 || height <= 0)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    image->Draw(cr, Rect{0, 0, float(width), float(height)});
    cairo_destroy(cr);
    std::shared_ptr<Image> resized = Image::FromSurface(surface);
    cairo_surface_destroy(surface);
    return resized;
}

std::string LMNavControllerBase::PostedImageData(const std::shared_ptr<Image>& image)
{
    std::shared_ptr<Image> posted =
        MakeResizedImage({kPostedImageSide, kPostedImageSide}, MakeSquareImageFromImage(image));
    return posted ? JpegDataOfImage(*posted, 0.8f) : std::string();
}

std::shared_ptr<LMUIDescription> LMNavControllerBase::QueueImagePost(const std::shared_ptr<Image>& image,
                                                                     const std::string& url)
{
    if (url.empty())
        return nullptr;
    std::string jpeg = PostedImageData(image);
    if (jpeg.empty())
        return nullptr;
    auto page = std::make_shared<LMUIDescription>(url, 10, 0);
    page->SetPostData(std::move(jpeg));
    LMFetchManager::SharedInstance().QueueServerDataForPost(page);
    LMDebugLog("[LMNavControllerBase] picked image posted to %.200s", url.c_str());
    return page;
}

void LMNavControllerBase::RequestSplashScreenBanner()
{
    auto banner = std::make_shared<LMImageData>(LMSocialHost::SocialRoot() + "advert_global.img");
    banner->SetPlaceInPermanentCache(true);
    LMFetchManager::SharedInstance().QueueServerDataForFetch(banner, 10, 0);
}

// --- social add-ons ------------------------------------------------------------------------------------------

void LMNavControllerBase::InitiateFacebookLogin()
{
    NotificationCenter::Default().Post(kFacebookLogin, this);
}

void LMNavControllerBase::InitiateFacebookLogout()
{
    NotificationCenter::Default().Post(kFacebookLogout, this);
}

void LMNavControllerBase::InitiateFacebookPublish(const json& info)
{
    NotificationCenter::Default().Post(kFacebookPublish, this, info);
}

void LMNavControllerBase::InitiateFacebookInvite(const json& info)
{
    NotificationCenter::Default().Post(kFacebookInvite, this, info);
}

void LMNavControllerBase::InitiateTwitterLogin()
{
    NotificationCenter::Default().Post(kTwitterLogin, this);
}

void LMNavControllerBase::InitiateTwitterLogout(const std::string&)
{
    NotificationCenter::Default().Post(kTwitterLogout, this);
}

void LMNavControllerBase::InitiateTwitterProcessPin(const std::string& pin)
{
    NotificationCenter::Default().Post(kTwitterProcessPin, this, {{"pin", pin}});
}
