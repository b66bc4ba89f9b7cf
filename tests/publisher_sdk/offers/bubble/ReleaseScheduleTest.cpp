/*
 * Runs the bubble release scheduler against a scripted host and a clock kept in a local variable,
 * so due times can be checked as plain numbers of seconds. The tests set the host's offers,
 * readiness and active count, call the scheduler, then read back which offers were released, with
 * what delay and whether as corner bubbles. Moving the clock between calls shows how a fixed due
 * time turns into a shorter delay.
 */
#include "publisher_sdk/offers/bubble/BubbleReleaseScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Offers "o1".."o9"; bubbles are counted as the test says.
class FakeHost : public BubbleReleaseHost {
public:
    uint32_t NumberOfBubblesActive() const override { return active; }
    bool OfferDataAvailable() const override { return true; }
    // Gives the lowest-numbered offer not in skip, so an offer comes up again unless the scheduler
    // passes the ones it has used: with o1 to o4 skipped the answer is o5.
    std::optional<std::string> NextOffer(const std::vector<std::string>& skip) override
    {
        for (int at = 1; at <= offers; ++at) {
            const std::string id = "o" + std::to_string(at);
            if (std::find(skip.begin(), skip.end(), id) == skip.end())
                return id;
        }
        return std::nullopt;
    }
    bool OffersReadyInOrder(uint32_t, const std::vector<std::string>&) override { return ready; }
    void ReleaseOffer(const std::string& offer, double delay, bool cornerTap) override
    {
        released.push_back({offer, delay, cornerTap});
        // The count rises at release, before the delay has run out. The tests lower it by hand to
        // stand for a closed bubble.
        ++active;
    }
    void DetermineAgainLater() override { ++reruns; }

    struct Released {
        std::string offer;
        double delay;
        bool cornerTap;
    };
    std::vector<Released> released;
    uint32_t active = 0;
    int offers = 9;
    bool ready = true;
    int reruns = 0;
};

TEST(ReleaseScheduleTest, ThreeBubblesFloatOutThenOneWaitsInTheCorner)
{
    FakeHost host;
    double now = 100.0;
    // The clock reads now by reference, so now must outlive the scheduler.
    BubbleReleaseScheduler scheduler(host, {}, [&now] { return now; });
    scheduler.DetermineIfAnyOffersShouldBeDisplayed();
    ASSERT_EQ(host.released.size(), 3u);
    const double delays[] = {0.5, 1.6, 2.7};
    for (size_t at = 0; at < 3; ++at) {
        EXPECT_NEAR(host.released[at].delay, delays[at], 1e-9);
        EXPECT_FALSE(host.released[at].cornerTap);
        EXPECT_EQ(host.released[at].offer, "o" + std::to_string(at + 1));
    }
    EXPECT_EQ(host.reruns, 1);
    scheduler.DetermineIfAnyOffersShouldBeDisplayed();
    EXPECT_EQ(host.released.size(), 3u) << "the maximum is on screen";

    // One bubble closes 1 s later: a corner bubble, due 5 s after the last release's due time.
    now += 1.0;
    host.active = 2;
    scheduler.DetermineIfAnyOffersShouldBeDisplayed();
    ASSERT_EQ(host.released.size(), 4u);
    EXPECT_TRUE(host.released[3].cornerTap);
    EXPECT_NEAR(host.released[3].delay, 2.7 + 5.0 - 1.0, 1e-9);
    EXPECT_TRUE(scheduler.CornerBubbleVisible());
    // Brings the count back below the maximum after the release raised it to 3, so the waiting
    // corner bubble alone holds back a fifth release.
    host.active = 2;
    scheduler.DetermineIfAnyOffersShouldBeDisplayed();
    EXPECT_EQ(host.released.size(), 4u) << "one corner bubble at a time";

    // The corner bubble is tapped long after: the next one comes at once, from a new offer.
    now += 60.0;
    scheduler.ShowNextOffer();
    ASSERT_EQ(host.released.size(), 5u);
    EXPECT_TRUE(host.released[4].cornerTap);
    // The last release was due at 107.7 and the clock reads 161, so even a further 5 s gap is
    // over; the delay is zero, not negative.
    EXPECT_EQ(host.released[4].delay, 0.0);
    EXPECT_EQ(host.released[4].offer, "o5");
}

TEST(ReleaseScheduleTest, OffersNotReadyInOrderOrUsedUpWait)
{
    FakeHost host;
    double now = 0.0;
    BubbleReleaseScheduler::Settings inOrder;
    inOrder.releaseOffersInOrder = true;
    BubbleReleaseScheduler scheduler(host, inOrder, [&now] { return now; });
    host.ready = false;
    scheduler.DetermineIfAnyOffersShouldBeDisplayed();
    EXPECT_TRUE(host.released.empty());
    host.ready = true;
    host.offers = 2;
    scheduler.DetermineIfAnyOffersShouldBeDisplayed();
    EXPECT_EQ(host.released.size(), 2u) << "no third offer to show";
    EXPECT_EQ(scheduler.ReleaseList().size(), 2u);
}

TEST(ReleaseScheduleTest, ACornerTapReleasingSeveralSendsABatchFirst)
{
    FakeHost host;
    double now = 0.0;
    BubbleReleaseScheduler::Settings settings;
    settings.numberOfOffersToAutoRelease = 0;
    settings.numberOfOffersToReleaseFromTheCorner = 3;
    settings.maximumNumberOfOffersToDisplay = 5;
    BubbleReleaseScheduler scheduler(host, settings, [&now] { return now; });
    scheduler.DetermineIfAnyOffersShouldBeDisplayed();
    ASSERT_EQ(host.released.size(), 1u);
    EXPECT_TRUE(host.released[0].cornerTap);
    EXPECT_EQ(host.released[0].delay, 0.0) << "nothing released before";
    now += 10.0;
    scheduler.ShowNextOffer();
    // The tap releases three: two floating bubbles at 0.5 and 0.5 + 1.1 = 1.6, then the corner one
    // at 1.6 + 1.1 = 2.7, using the batch's spacing instead of the 5 s gap.
    ASSERT_EQ(host.released.size(), 4u);
    EXPECT_NEAR(host.released[1].delay, 0.5, 1e-9);
    EXPECT_NEAR(host.released[2].delay, 1.6, 1e-9);
    EXPECT_TRUE(host.released[3].cornerTap);
    EXPECT_NEAR(host.released[3].delay, 2.7, 1e-9) << "the next corner bubble follows the batch";
}

}  // namespace
