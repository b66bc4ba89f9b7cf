/*
 * Turns the time since the last release into a delay for each new bubble and hands both to the
 * host. One growing list of releases drives the spacing, the number of automatic bubbles still
 * owed and the offers to skip. The limit on active bubbles is checked again before each release,
 * and a released corner bubble holds back the next one until ShowNextOffer clears its flag.
 */
#include "publisher_sdk/offers/bubble/BubbleReleaseScheduler.h"

BubbleReleaseScheduler::BubbleReleaseScheduler(BubbleReleaseHost& host, Settings settings,
                                               std::function<double()> clock)
    : host_(host), settings_(settings), clock_(std::move(clock))
{
}

std::vector<std::string> BubbleReleaseScheduler::OffersReleased() const
{
    std::vector<std::string> offers;
    for (const Release& release : releases_)
        offers.push_back(release.offer);
    return offers;
}

double BubbleReleaseScheduler::CalculateDelayTimeForRelease(double gap) const
{
    if (releases_.empty())
        return 0.0;
    const Release& last = releases_.back();
    const double due = last.delay + gap;
    // With a last release delayed by 2.7 s and 1 s gone since, a gap of 5 falls due at 7.7 s, so
    // the answer is 6.7.
    const double elapsed = clock_() - last.timestamp;
    return elapsed > due ? 0.0 : due - elapsed;
}

void BubbleReleaseScheduler::DetermineIfAnyOffersShouldBeDisplayed()
{
    if (host_.NumberOfBubblesActive() >= settings_.maximumNumberOfOffersToDisplay)
        return;
    // Signed, because corner releases count too and can take the list past the setting: 3 - 4 must
    // give -1, not wrap.
    const int64_t pending = int64_t(settings_.numberOfOffersToAutoRelease) - int64_t(releases_.size());
    if (pending >= 1) {
        if (settings_.releaseOffersInOrder && !host_.OffersReadyInOrder(uint32_t(pending), OffersReleased()))
            return;
        AttemptReleaseOfAutoReleaseOffers(uint32_t(pending));
        host_.DetermineAgainLater();
        return;
    }
    if (settings_.releaseOffersInOrder && !host_.OffersReadyInOrder(1, OffersReleased()))
        return;
    if (CanReleaseOffer(true))
        ReleaseNextOffer(true, CalculateDelayTimeForRelease(5.0));
}

double BubbleReleaseScheduler::AttemptReleaseOfAutoReleaseOffers(uint32_t count)
{
    double delay = CalculateDelayTimeForRelease(1.1) + 0.5;
    for (uint32_t at = 0; at < count; ++at) {
        if (CanReleaseOffer(false))
            ReleaseNextOffer(false, delay);
        // The slot is spent even when nothing was released in it, so the answer depends on count
        // alone.
        delay += 1.1;
    }
    return delay;
}

bool BubbleReleaseScheduler::CanReleaseOffer(bool cornerTap) const
{
    if (host_.NumberOfBubblesActive() >= settings_.maximumNumberOfOffersToDisplay || !host_.OfferDataAvailable())
        return false;
    return !cornerTap || !cornerBubbleVisible_;
}

void BubbleReleaseScheduler::ReleaseNextOffer(bool cornerTap, double delay)
{
    const std::optional<std::string> offer = host_.NextOffer(OffersReleased());
    if (!offer)
        return;
    host_.ReleaseOffer(*offer, delay, cornerTap);
    releases_.push_back(Release{*offer, clock_(), delay});
    if (cornerTap)
        cornerBubbleVisible_ = true;
}

void BubbleReleaseScheduler::ShowNextOffer()
{
    const uint32_t count = settings_.numberOfOffersToReleaseFromTheCorner;
    if (settings_.releaseOffersInOrder && !host_.OffersReadyInOrder(count, OffersReleased()))
        return;
    cornerBubbleVisible_ = false;
    // The test for 0 keeps count - 1 from wrapping. A count of 3 sends two automatic bubbles
    // first, and the corner bubble takes the delay after them.
    const double delay = count != 1 && count > 0 ? AttemptReleaseOfAutoReleaseOffers(count - 1) : 0.0;
    if (CanReleaseOffer(true))
        ReleaseNextOffer(true, delay);
}
