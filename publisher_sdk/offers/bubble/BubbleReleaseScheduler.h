#pragma once
// When the bubble GUI lets offers out: a batch of auto-released bubbles
// 1.1 s apart (the first 0.5 s after the previous release's due time, so
// 0.5, 1.6 and 2.7 s for a first batch of three), then one corner-tap bubble
// at a time, 5 s after the last release, while fewer bubbles than the
// maximum are on screen. A tap on the corner bubble lets the next ones out.
// Every offer is released at most once per scheduler (the release list
// only grows).
//
// The host is the GUI's side: the offers session and the bubble view
// controller. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class BubbleReleaseHost {
public:
    virtual ~BubbleReleaseHost() = default;
    virtual uint32_t NumberOfBubblesActive() const = 0;
    virtual bool OfferDataAvailable() const = 0;
    // The next offer to show, skipping those already released; none when there is none.
    virtual std::optional<std::string> NextOffer(const std::vector<std::string>& skip) = 0;
    // Whether the next count offers in order are ready (images and packages there).
    virtual bool OffersReadyInOrder(uint32_t count, const std::vector<std::string>& released) = 0;
    // Creates the bubble now; it waits delay seconds before it shows.
    virtual void ReleaseOffer(const std::string& offer, double delay, bool cornerTap) = 0;
    // Runs DetermineIfAnyOffersShouldBeDisplayed again on the next main-loop pass.
    virtual void DetermineAgainLater() = 0;
};

class BubbleReleaseScheduler {
public:
    struct Settings {
        uint32_t numberOfOffersToAutoRelease = 3;
        uint32_t maximumNumberOfOffersToDisplay = 3;
        uint32_t numberOfOffersToReleaseFromTheCorner = 1;
        bool releaseOffersInOrder = false;
    };
    struct Release {
        std::string offer;
        double timestamp = 0.0;
        double delay = 0.0;
    };

    // clock: seconds on a steady clock.
    BubbleReleaseScheduler(BubbleReleaseHost& host, Settings settings, std::function<double()> clock);

    // New settings (a new configuration); the release list stays.
    void SetSettings(Settings settings) { settings_ = settings; }

    void DetermineIfAnyOffersShouldBeDisplayed();
    // The delay that puts a release gap seconds after the last one's due time (0 when that passed).
    double CalculateDelayTimeForRelease(double gap) const;
    // Releases up to count auto bubbles 1.1 s apart; answers the delay after the batch.
    double AttemptReleaseOfAutoReleaseOffers(uint32_t count);
    bool CanReleaseOffer(bool cornerTap) const;
    void ReleaseNextOffer(bool cornerTap, double delay);
    // The corner bubble was tapped ("shownextoffer").
    void ShowNextOffer();

    const std::vector<Release>& ReleaseList() const { return releases_; }
    std::vector<std::string> OffersReleased() const;
    bool CornerBubbleVisible() const { return cornerBubbleVisible_; }

private:
    BubbleReleaseHost& host_;
    Settings settings_;
    std::function<double()> clock_;
    std::vector<Release> releases_;
    bool cornerBubbleVisible_ = false;
};
