#include "Engine/loop/GameDelegate.h"
#include "net/OnlineServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingAnalytics : public AnalyticsClient {
public:
    std::vector<std::string> events;
    // Filled together with events, so the same index in both lists belongs to one LogEvent call.
    // Only the number of parameters is kept, not their values.
    std::vector<int> parameterCounts;
    void EndSession() override {}
    void RestartSession() override {}
    void LogEvent(const char* name, const DynArray<AnalyticsParameter>& parameters) override
    {
        events.push_back(name);
        parameterCounts.push_back(parameters.Count());
    }
};

class OneProductStore : public InGameStoreCatalogue {
public:
    bool FindProductPrice(const NameString& productId, float& price) const override
    {
        // For an unknown product the price is left untouched, so a caller has to check the return
        // value before using it.
        if (productId != NameString("gold"))
            return false;
        price = 1.99f;
        return true;
    }
    void AppendItemImageFiles(DynArray<NameString>& files) const override { files.Add(NameString("Gold.png")); }
};

// A store whose every frame finishes one purchase of "gold".
class OnePurchaseStore : public StoreBridge {
public:
    void Init() override {}
    void Shutdown() override {}
    void ProcessTransactions(PurchaseResultReceiver& receiver) override
    {
        // Keeps what the receiver answered, so a test can tell accepted purchases from refused
        // ones.
        answers.push_back(receiver.OnInAppPurchaseResult("gold", true));
    }
    bool CanMakePayments() override { return true; }
    void DownloadProductInfo(const DynArray<NameString>&) override {}
    bool IsProductInfoReady() override { return false; }
    bool GetProductPrice(const NameString&, float&, NameString&) override { return false; }
    void RestorePurchases(int) override {}
    void Purchase(const NameString&) override {}
    std::vector<bool> answers;
};

// Replaces only the game's decision; the handling of the result around it remains that of
// GameDelegate.
class RefusingDelegate : public GameDelegate {
public:
    bool OnPurchaseCompleted(const NameString&, bool) override { return false; }
};

class GameDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gOnlineServices.analytics = &analytics_;
        gOnlineServices.inGameStore = &store_;
    }
    // Assigning a fresh object clears every entry, including a storeBridge that a test pointed at
    // one of its own local variables.
    void TearDown() override { gOnlineServices = OnlineServices(); }
    RecordingAnalytics analytics_;
    OneProductStore store_;
};

}  // namespace

TEST_F(GameDelegateTest, PurchaseResultIsReportedWithThePriceWhenKnown)
{
    GameDelegate delegate;
    EXPECT_TRUE(delegate.OnInAppPurchaseResult("gold", true));
    EXPECT_TRUE(delegate.OnInAppPurchaseResult("silver", false));
    EXPECT_EQ(analytics_.events, (std::vector<std::string>{"InAppSuccess", "InAppFailure"}));
    // The store knows a price for "gold", which is logged with two parameters; it knows none for
    // "silver", which gets one.
    EXPECT_EQ(analytics_.parameterCounts, (std::vector<int>{2, 1}));
}

TEST_F(GameDelegateTest, PurchaseRefusedByTheGameIsNotReported)
{
    RefusingDelegate delegate;
    EXPECT_FALSE(delegate.OnInAppPurchaseResult("gold", true));
    // A refusal is returned to the caller and logs nothing at all, not even a failure event.
    EXPECT_TRUE(analytics_.events.empty());
}

// The per-frame step hands the store's finished purchases to the delegate's
// result slot, which reports them.
TEST_F(GameDelegateTest, FrameStepDeliversPurchaseResultsToTheDelegate)
{
    OnePurchaseStore store;
    gOnlineServices.storeBridge = &store;
    GameDelegate delegate;
    EXPECT_TRUE(delegate.BeginFrame());
    RefusingDelegate refusing;
    // BeginFrame returns true although the purchase was refused, so its result says nothing about
    // the purchases of that frame.
    EXPECT_TRUE(refusing.BeginFrame());
    EXPECT_EQ(store.answers, (std::vector<bool>{true, false}));
    // Two purchases were delivered but only the accepted one is logged.
    EXPECT_EQ(analytics_.events, std::vector<std::string>{"InAppSuccess"});
}

TEST_F(GameDelegateTest, DefaultsWithoutAStoreBridge)
{
    // The fixture sets no storeBridge, so these calls have to manage without one.
    GameDelegate delegate;
    EXPECT_TRUE(delegate.BeginFrame());
    EXPECT_FALSE(delegate.CanMakePayments());
    EXPECT_TRUE(delegate.UsesFixedTimeStep(0.05f));
    // Starts at a value other than zero so that the check below proves the call wrote to it.
    int out = 7;
    EXPECT_EQ(delegate.ReservedQueryM(3, out), 0);
    EXPECT_EQ(out, 0);
    DynArray<NameString> files;
    delegate.CollectExtraFiles(0, files);
    ASSERT_EQ(files.Count(), 1);
    // The name comes from the in-game store's AppendItemImageFiles, which shows that the delegate
    // passes the list on to it.
    EXPECT_STREQ(files[0].c_str(), "Gold.png");
    // Class 4 counts as high-end and class 2 does not; where the limit lies between them is not
    // fixed here.
    delegate.SetDeviceClass(4);
    EXPECT_TRUE(delegate.IsHighEndDevice());
    delegate.SetDeviceClass(2);
    EXPECT_FALSE(delegate.IsHighEndDevice());
}
