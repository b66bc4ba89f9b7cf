#pragma once
// LMGenericTableViewController: one server-described page (LMUIDescription)
// shown as a table: each group a section (its "title" the header), each
// element a row drawn by a skinned cell (LMSkinnedView) with the skin that
// its "type" names. Until the page has arrived (the fetch queue's
// notification under the page's URL, status 1) a loading view shows.
// Selecting a row opens its "href": after a confirmation dialog when the
// element has "yesnoconfirm", never for an unknown store product;
// "lumeret://selectall" and "lumeret://selectitem" change the form model
// here, every other link becomes a link record posted as "tablelink" (the
// screen as sender) 0.01 seconds later, which the shell carries out.
//
// On a tablet a swipe over the table goes back: to the left the shell's pop
// with animation 5, to the right with animation 4.
//
// Contacts for the contact-submitting actions are read only with the
// address book's permission, and sent only after the player chose, on this
// device, which of them may go (the contacts consent); a refusal or no
// choice sends the link without any.
//
// Main thread.

#include "publisher_sdk/screens/LMModalViewController.h"
#include "publisher_sdk/screens/LMSkinnedView.h"

#include "publisher_sdk/core/LMTimer.h"

#include "platform/views/TableView.h"
#include "platform/views/ViewController.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class LMMainNavControllerInterface;
class SwipeGestureRecognizer;
class LMTabLoadingView;
class LMUIDescription;

// Asks the player which contacts may be sent: all candidates by key; the
// answer is the chosen keys (none: nothing goes).
class LMContactsConsent {
public:
    virtual ~LMContactsConsent() = default;
    virtual void ChooseContactsToShare(const nlohmann::json& contacts,
                                       std::function<void(std::vector<std::string> chosen)> answer) = 0;
};

class LMGenericTableViewController : public ViewController,
                                     public TableViewDataSource,
                                     private LMSkinnedViewDelegate,
                                     private LMModalViewDelegate {
public:
    static constexpr const char* kTableLinkNotification = "tablelink";
    static constexpr double kLinkDelaySeconds = 0.01;
    static constexpr double kRefreshSeconds = 1.0;
    static constexpr double kBannerImageWaitSeconds = 10.0;

    // formModel may be shared with the shell; a new one when null.
    LMGenericTableViewController(std::shared_ptr<LMUIDescription> page, LMFormModelRef formModel,
                                 LMMainNavControllerInterface* navController, std::string progressSkin,
                                 std::string progressSkinNoBack, bool backBar);
    ~LMGenericTableViewController() override;

    // Before the shell lets the screen go: no more calls into the shell.
    void WillDealloc();
    void SetContactsConsent(LMContactsConsent* consent) { contactsConsent_ = consent; }
    // The banner images of the page are asked for first (the pull tab's first
    // opening): the shell hears PrefetchUrlLoaded for each one that arrives,
    // or NoPrefetchUrlsToLoad when there are none, when none of them could be
    // had, or when kBannerImageWaitSeconds (animation clock) passed without one.
    void SetPrefetchImageUrls(bool prefetch);
    bool PrefetchImageUrls() const { return prefetchImageUrls_; }

    // The live table screen that posted a notification with this sender, or null.
    static LMGenericTableViewController* FromSender(const void* sender);
    // The shell that shows the screen (null once it let it go).
    LMMainNavControllerInterface* NavController() const { return navController_; }
    const std::shared_ptr<LMUIDescription>& Page() const { return page_; }
    const LMFormModelRef& FormModel() const { return formModel_; }
    TableView& Table() const { return *table_; }
    bool HasSwipeGestures() const { return leftSwipe_ != nullptr; }
    const std::string& Title() const { return title_; }
    LMModalViewController* Dialog() const { return dialog_.get(); }
    const std::optional<std::string>& PendingConfirmedUrl() const { return pendingUrl_; }
    bool IsShowingLoadingView() const { return tabLoadingView_ != nullptr || progressIndicator_ != nullptr; }
    bool RowReadyForDisplay() const { return rowReadyForDisplay_; }

    void ClearSelection();
    // Shows a dialog over the screen, reporting to delegate (null: to nobody).
    void DisplayDialog(const std::shared_ptr<LMUIDescription>& dialogPage, LMModalViewDelegate* delegate);
    void OpenUrlString(const std::string& url, const nlohmann::json& element, const std::string& flags,
                       const Rect& rect, View* view);
    void FetchUpdateNotification(const nlohmann::json& userInfo);
    float TotalHeight() const;

    // TableViewDataSource
    int NumberOfSections(TableView&) override;
    int NumberOfRows(TableView&, int section) override;
    std::shared_ptr<TableViewCell> CellForRow(TableView& table, const IndexPath& path) override;
    float HeightForRow(TableView& table, const IndexPath& path) override;
    std::optional<std::string> TitleForHeader(TableView&, int section) override;
    void DidSelectRow(TableView& table, const IndexPath& path) override;

protected:
    void LoadView() override;

private:
    static std::set<const void*>& LiveScreens();
    void SkinnedViewButtonPressed(LMSkinnedView& view, const std::string& id, const std::string& itemType,
                                  const std::string& themeUrl) override;
    void DataForRowReady(LMSkinnedView&) override { rowReadyForDisplay_ = true; }
    void ModalViewControllerButtonPressed(LMModalViewController& controller, const std::string& buttonId) override;

    void PageArrived();
    void RemoveUnsupportedElements();
    void ShowProgressIndicator();
    void RemoveProgressIndicator();
    void ApplyTableBackground();
    void CancelRefreshTimer();
    void PostLinkLater(nlohmann::json record);
    void AddContacts(const nlohmann::json& contacts, nlohmann::json record);
    LMElementRef ElementAt(const IndexPath& path) const;
    void InstallSwipeGestures();
    void BannerImageCheck();
    void PrefetchUpdateNotification(const std::string& url, const nlohmann::json& userInfo);
    void StopBannerImageWait();

    std::shared_ptr<LMUIDescription> page_;
    bool shouldHaveBackBar_;
    LMFormModelRef formModel_;
    std::optional<std::string> pendingUrl_;
    nlohmann::json pendingElement_;
    std::string pendingFlags_;
    Rect pendingRect_;
    std::shared_ptr<LMModalViewController> dialog_;
    std::shared_ptr<LMTabLoadingView> tabLoadingView_;
    std::shared_ptr<LMSkinnedView> progressIndicator_;
    std::string progressSkin_;
    std::string progressSkinNoBack_;
    LMTimer::Id refreshTimer_ = 0;
    std::shared_ptr<TableView> table_;
    std::string title_ = "Shouldn't See This";
    LMMainNavControllerInterface* navController_;
    LMContactsConsent* contactsConsent_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool rowReadyForDisplay_ = false;
    // Tablet only: swipes over the table go back (SwipeGestureRecognizer.h).
    std::shared_ptr<SwipeGestureRecognizer> leftSwipe_;
    std::shared_ptr<SwipeGestureRecognizer> rightSwipe_;
    bool prefetchImageUrls_ = false;
    std::set<std::string> bannerImagesWaiting_;
    bool bannerImageLoaded_ = false;
    uint64_t bannerImageTimeout_ = 0;
    // The owner of the banner images' registrations (apart from the page's).
    char bannerImageObserver_ = 0;
};
