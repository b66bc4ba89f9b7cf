#pragma once
// The bubble offers GUI: the offers GUI class "OffersGUI" that the session's
// GUI controller makes by name (OffersGUIController.h). It reads the GUI and
// bubble settings of the active offers theme, makes the bubble view
// controller (BubbleViewController.h) and puts its view over the host's,
// and decides when which offer floats out as a bubble (BubbleReleaseScheduler.h:
// a batch released on its own, then one bubble at a time waiting in the
// screen corner for a tap, which lets the next ones out). It reacts to the
// bubbles' notices: "shownextoffer" (the corner bubble was tapped: the badge
// goes, the next offers come), "activateoffer" and "closeoffer" (a place is
// free: the next decision 2.0 s or 0.5 s later), "showBadgeNotification" (a
// bubble reached the corner: the badge counts the new offers).
//
// Theme files, read from "data/ipad" on tablets and "data/iphone" otherwise:
// "offersgui.json" (the switches "backgroundLayerEnabled",
// "enableGreyBackgroundAfterAutoRelease", "runtimeTextureReductionEnabled";
// missing: all false, the configuration's greyBackground and
// enableGreyBackgroundAfterAutoRelease override) and "bubble.json" (the
// bubble settings as a whole; missing: the built-in defaults; unreadable:
// none). Each bubble gets a copy with "tapToRelease" (corner bubble only),
// "introDelayTime", "corner" (when one was given), "sizeScaleFactor" and
// "cornerOffsetScaleFactor".
//
// On a host clock that steps with the host's frames (BubbleClock.h) the
// release timestamps read that clock and the decisions wait for the update
// loop's ticks, not for the main queue's next pass or the wall clock, so the
// same frames release the same bubbles at the same ticks.
//
// The offers come through OffersGUISessionProtocol (the session's GUI view by
// default; tests give their own). Main thread; decisions are queued or
// delayed on the main queue and a removed view cancels the delayed ones.

#include "publisher_sdk/offers/OffersGUIController.h"
#include "publisher_sdk/offers/bubble/BubbleReleaseScheduler.h"
#include "publisher_sdk/offers/bubble/BubbleViewController.h"

#include "publisher_sdk/core/LMTimer.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class View;

// What the bubble GUI asks of the offers session.
class OffersGUISessionProtocol {
public:
    virtual ~OffersGUISessionProtocol() = default;
    virtual OfferDataRef NextOfferDataFromListUsingFilter(const std::vector<std::string>& skip) = 0;
    virtual size_t RemainingNewOffersToDisplay() = 0;
    virtual bool HasOfferBeenDisplayed(const std::string& identifier) = 0;
    virtual bool OfferDataAvailable() = 0;
    virtual bool AreOffersAvailableAndReadyInOrder(size_t count, const std::vector<std::string>& released) = 0;
};

class OffersGUI : public OfferGUIImplBase, private BubbleReleaseHost {
public:
    static constexpr const char* kClassName = "OffersGUI";
    static constexpr double kActivatedDelay = 2.0;
    static constexpr double kClosedDelay = 0.5;
    static constexpr double kFadeOutSeconds = 0.25;

    // Registers "OffersGUI" with the GUI controller and the badge node class
    // with the scene.
    static void Register();
    // The scene's bubble class, the offer bubble (BubbleNode.h): with the
    // bubble picture the settings name when the active theme has it, else
    // with a drawn ring, which needs none. Made GUIs do this.
    static void RegisterBubbleClass(const BubbleDictionary& bubbleSettings);
    // Whether the active theme's images folder holds that plain file name.
    static bool ThemeHasImage(const std::string& name);
    static void Unregister();

    // The theme is made active; its settings files are read.
    static std::unique_ptr<OffersGUI> OfferGUIWithConfig(const OfferConfigRef& config, const std::string& theme);

    // session: null for the offers session's own list.
    OffersGUI(const OfferConfigRef& config, std::unique_ptr<BubbleViewController> controller,
              std::shared_ptr<OffersGUISessionProtocol> session = nullptr);
    ~OffersGUI() override;

    // The built-in bubble settings (phone or tablet values).
    static BubbleDictionary DefaultBubbleSettings(bool tablet);
    // Defaults, then the theme's bubble file, which replaces them as a whole.
    void SetupOfferInitialisationData();
    static std::optional<BubbleDictionary> OfferInitialisationDataFromFile(const std::string& path);
    // A settings file's bytes: a JSON dictionary, or none.
    static std::optional<BubbleDictionary> OfferInitialisationDataFromBytes(const std::string& bytes);
    BubbleDictionary OfferInitialisationData() const;

    // OfferGUIImplBase.
    void SetFrameInterval(int32_t interval) override;
    void SetUpdateMethod(int32_t method) override;
    void SetCornerToDisplayFrom(uint32_t corner) override { cornerToDisplayFrom_ = corner; }
    void StartDrawingOnView(void* view) override;
    void DeactivateUIWithCallback(std::function<void()> callback) override;
    void RemoveView() override;
    void OfferDataUpdatedWithConfig(const OfferConfigRef& config) override;
    void PauseDrawing() override;
    void ResumeDrawing() override;
    ViewController* OfferGUIViewControllerForModalView() override;

    // The decisions (also run by the notices and timers).
    void DetermineIfAnyOffersShouldBeDisplayed();
    void ShowNextOffer();
    void OfferActivated();
    void OfferClosed();
    void UpdateBadgeNotificationForOffer(const std::string& identifier);
    void RemoveBadgeNotification();

    // The settings derived from the configuration.
    uint32_t MaximumNumberOfOffersToDisplay() const;
    uint32_t NumberOfOffersToReleaseFromTheCorner() const;
    uint32_t NumberOfOffersToAutoRelease() const;
    bool ReleaseOffersInOrder() const;
    double SizeScaleFactor() const;
    double CornerOffsetScaleFactor() const;

    BubbleViewController* ViewControllerForBubbles() const { return controller_.get(); }
    const BubbleReleaseScheduler& Scheduler() const { return scheduler_; }
    // Replaces the clock of the release timestamps (tests).
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

private:
    // BubbleReleaseHost.
    uint32_t NumberOfBubblesActive() const override;
    bool OfferDataAvailable() const override;
    std::optional<std::string> NextOffer(const std::vector<std::string>& skip) override;
    bool OffersReadyInOrder(uint32_t count, const std::vector<std::string>& released) override;
    void ReleaseOffer(const std::string& offer, double delay, bool cornerTap) override;
    void DetermineAgainLater() override;

    BubbleReleaseScheduler::Settings SchedulerSettings() const;
    void DetermineLater(double seconds);
    // A decision seconds from now: on the paced loop's ticks, else on the
    // main queue (0) or a timer.
    void Decide(double seconds);

    OfferConfigRef offerConfig_;
    std::unique_ptr<BubbleViewController> controller_;
    std::shared_ptr<OffersGUISessionProtocol> session_;
    std::function<double()> clock_;
    BubbleReleaseScheduler scheduler_;
    mutable std::mutex lock_;
    BubbleDictionary offerInitialisationData_ = BubbleDictionary::object();
    std::optional<uint32_t> cornerToDisplayFrom_;
    // The offers handed out by NextOffer, until released.
    std::map<std::string, OfferDataRef> nextOffers_;
    View* host_ = nullptr;
    std::vector<LMTimer::Id> timers_;
    // Decisions waiting on the paced loop run only while this is the same.
    uint32_t decisionGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
