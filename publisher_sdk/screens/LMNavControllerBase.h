#pragma once
// LMNavControllerBase: what every navigation shell of the social UI shares.
//
//   the in-page command dispatcher   every activated link of a page arrives
//                  as a "tablelink" notification (a link record: "url" and
//                  the flags the table screen or skinned view set) and
//                  becomes one action: a shell operation, a call into the
//                  session, a request to the social add-ons, a system URL
//                  open, a form or image submission, or a page push;
//   the page history   a stack of (page URL, table offset) entries, the last
//                  one the page on top, and the form model of each page;
//   pending URLs   the start-challenge, earn-currency and SMS-invite pages
//                  whose server answers complete a command;
//   purchases      virtual currency through the store's transaction handler:
//                  the input block goes up only when a payment was really
//                  queued, and comes down at its answer or after
//                  kPurchaseTimeoutSeconds.
//
// Form posts carry the session's common fields: the location the device
// reported while the interface is open, rounded to about a kilometre, or
// "unavailable" while the device's location services are off (the player
// did not allow them), and never a forced remember-me field. The custom link
// schemes become https links.
//
// All addresses are on the page root (LMSocialHost::SocialRoot()).
//
// Main thread.

#include "publisher_sdk/screens/LMMainNavControllerInterface.h"
#include "publisher_sdk/screens/LMModalViewController.h"
#include "publisher_sdk/screens/LMRedirectViewController.h"
#include "publisher_sdk/screens/LMSkinnedView.h"

#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSKTransactionHandler.h"
#include "publisher_sdk/core/LMTimer.h"

#include "platform/views/Image.h"
#include "platform/views/ViewController.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMUIDescription;
struct Notification;

// One entry of a shell's page history.
struct LMViewUrlHistory {
    std::string url;
    Point rowOffset;
};

class LMNavControllerBase : public ViewController,
                            public LMMainNavControllerInterface,
                            public LMInterfaceController,
                            protected LMSKTransactionObserver {
public:
    static constexpr const char* kTableLinkNotification = "tablelink";
    static constexpr double kPurchaseTimeoutSeconds = 120.0;
    // Notifications for the social add-ons (outside this system).
    static constexpr const char* kFacebookLogin = "LumeretFBLogin";
    static constexpr const char* kFacebookLogout = "LumeretFBLogout";
    static constexpr const char* kFacebookPublish = "LumeretFBPublish";
    static constexpr const char* kFacebookInvite = "LumeretFBInvite";
    static constexpr const char* kTwitterLogin = "LumeretTwitterLogin";
    static constexpr const char* kTwitterLogout = "LumeretTwitterLogout";
    static constexpr const char* kTwitterProcessPin = "LumeretTwitterProcessPin";
    static constexpr const char* kTwitterInvite = "LumeretTwitterInvite";

    LMNavControllerBase();
    ~LMNavControllerBase() override;

    // The click hosts of the affiliate networks ("lumeret-http://" links to
    // them go through the redirect controller); none by default.
    static void SetAffiliateClickHosts(std::vector<std::string> hosts);

    // --- the dispatcher ------------------------------------------------------------------------------
    // Several shells may live at once: a link from another shell's table
    // screen (or its skinned views) is not this one's.
    bool IsIntendedRecipientOfNotification(const Notification& notification) const;
    void ListItemSelectedNotification(const Notification& notification);
    // False when nothing was bought: no product id, payments refused (the
    // "Unable to Purchase" dialog), or the store took no payment.
    bool InitiateInAppPurchaseWithUrlString(const std::string& url);
    bool IsPurchaseBlocking() const { return purchaseTimeout_ != 0; }

    // --- page history and form models ------------------------------------------------------------------
    void AddUrlHistoryItemWithUrl(const std::string& url);
    void UpdatePreviousUrlHistoryItemWithOffset(const Point& offset);
    void RemoveLastUrlHistoryItem();
    const LMViewUrlHistory* LastUrlHistoryItem() const;
    void EmptyUrlHistory() { viewUrlStack_.clear(); }
    size_t UrlHistoryCount() const { return viewUrlStack_.size(); }
    const std::vector<LMViewUrlHistory>& UrlHistory() const { return viewUrlStack_; }
    // Every entry of exactly that URL takes the redirect's.
    void UpdateUrlHistoryForUrl(const std::string& url, const std::string& redirectUrl);
    // The page's form model; made when create and there is none (else null).
    LMFormModelRef FormModelForUrl(const std::string& url, bool create);
    void RemoveUrlStringFromFormModel(const char* url) override;
    void RemoveAllFormModels() { formModelHeap_.clear(); }

    // --- pending answers -----------------------------------------------------------------------------
    const std::string& StartChallengeUrl() const { return startChallengeUrl_; }
    const std::string& EarnVCRedirectUrl() const { return earnVCRedirectUrl_; }
    const std::string& CreateSmsUrl() const { return createSmsUrl_; }
    // The affiliate redirect under way; null when none.
    LMRedirectViewController* RedirectController() const { return redirectViewController_.get(); }

    // --- images ---------------------------------------------------------------------------------------
    // The centred square (the image itself when square; null for null).
    static std::shared_ptr<Image> MakeSquareImageFromImage(const std::shared_ptr<Image>& image);
    static std::shared_ptr<Image> MakeResizedImage(const Size& size, const std::shared_ptr<Image>& image);
    // The picked image as the upload address gets it: its centred square,
    // redrawn at kPostedImageSide points square, JPEG data of quality 0.8.
    // Empty when there is no image.
    static std::string PostedImageData(const std::shared_ptr<Image>& image);
    static constexpr float kPostedImageSide = 114.0f;
    // A new page for the upload address (priority 10) with the picked image's
    // JPEG data as its POST body, queued for posting; null (nothing queued)
    // when the image gives no data or there is no address.
    static std::shared_ptr<LMUIDescription> QueueImagePost(const std::shared_ptr<Image>& image, const std::string& url);
    // "advert_global.img" for the permanent cache.
    void RequestSplashScreenBanner();

    // --- requests to the social add-ons (each posted with the shell as object) -----------------------
    void InitiateFacebookLogin();
    void InitiateFacebookLogout();
    void InitiateFacebookPublish(const nlohmann::json& info);
    void InitiateFacebookInvite(const nlohmann::json& info);
    void InitiateTwitterLogin();
    void InitiateTwitterLogout(const std::string& unused);
    void InitiateTwitterProcessPin(const std::string& pin);

    // --- what the session asks of a shown shell ---------------------------------------------------------
    // A further activation while shown (the iPhone shell keeps its page).
    virtual void ActivateWithDefaultTabId(const std::string&, const std::optional<std::string>&, bool) {}
    // The shell's view is on the top window: the first page can be shown.
    virtual void ViewAddedToWindow() {}
    void WillRotateToInterfaceOrientation(int, double) override {}
    void DidRotateFromInterfaceOrientation(int) override {}

    // --- what the dispatcher needs of the concrete shell ------------------------------------------------
    // url nullopt: the shell's own first page.
    virtual void ActivateGlobalNavUiAsGuest(bool guest, const std::string& tabId,
                                            const std::optional<std::string>& url) = 0;
    // url nullopt: "<root>logout".
    virtual void ActivateBasicNavUiWithTab(bool flag, const std::optional<std::string>& url) = 0;
    virtual void PushView(const std::shared_ptr<LMUIDescription>& page, const std::optional<std::string>& tabId,
                          int animation, bool noStackPush) = 0;
    virtual void InitiateImagePickerWithType(int type, const std::string& url, const Rect& rect, View* view) = 0;
    virtual void InitiateSendSMSMessage(const std::string& body, const std::vector<std::string>& recipients) = 0;
    virtual void InitiateAffiliateRedirect(const std::string& url) = 0;
    virtual std::shared_ptr<LMUIDescription> CurrentDisplayedUiDescription() const = 0;
    virtual void ClearTopTableSelection() = 0;
    virtual void BlockUserInput(bool block) = 0;
    virtual void DisplayDialogWithUiDescription(const std::shared_ptr<LMUIDescription>& dialog,
                                                LMModalViewDelegate* delegate) = 0;

    // The session's common fields for a posted form (see the header's notes).
    static void AddCommonFieldsToFormModel(nlohmann::json& model);

protected:
    // The shell's LoadView calls this first: starts observing "tablelink".
    void ObserveLinks();
    void TransactionFinishedWithError(const LMError* error, bool wasCancelled, const std::string& productId,
                                      const std::optional<std::string>& base64Receipt) override;
    void ClearStartChallengeUrl() { startChallengeUrl_.clear(); }
    void ClearEarnVCRedirectUrl() { earnVCRedirectUrl_.clear(); }
    void ClearCreateSmsUrl() { createSmsUrl_.clear(); }
    // For a fetch announcement of the pending earn-currency redirect's URL:
    // clears it and follows the page's "lumeret-affiliate" link, if any.
    // False (nothing done) for any other URL.
    bool TakeEarnVCRedirectFetch(const std::string& url);
    // For a fetch announcement of the pending challenge start's URL: clears
    // it, and when the page came back empty tells the session the challenge
    // was confirmed and answers true (the announcement is handled). False
    // otherwise.
    bool TakeStartChallengeFetch(const std::string& url);
    // Follows an affiliate link's redirects over the host view, one at a
    // time (another asked for meanwhile is ignored); when they end, the
    // redirect's controller goes on the next main-queue pass and the top
    // table's selection is cleared.
    void PresentAffiliateRedirect(View& host, const std::string& url);
    // Lets the redirect under way go at once (the shell is closing).
    void DropAffiliateRedirect() { redirectViewController_.reset(); }
    // The announcement's "status" (-1 when it has none).
    static int FetchStatus(const nlohmann::json& userInfo);
    // A page for the URL: the cached one, else a new one (priority 10).
    static std::shared_ptr<LMUIDescription> MakePage(const std::string& url);

private:
    void OpenPage(const std::string& url, const nlohmann::json& link);
    void SubmitForm(const std::string& url, const nlohmann::json& link, bool json);
    void EarnVirtualCurrency(const std::string& url, const nlohmann::json& link);
    void OpenNetworkLink(const std::string& url);
    void EndPurchaseBlock();

    std::string startChallengeUrl_;
    std::string earnVCRedirectUrl_;
    std::string createSmsUrl_;
    std::map<std::string, LMFormModelRef> formModelHeap_;
    std::vector<LMViewUrlHistory> viewUrlStack_;
    LMTimer::Id purchaseTimeout_ = 0;
    std::shared_ptr<LMRedirectViewController> redirectViewController_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
