/*
 * Drives the in-app store against a scripted payment queue, then checks the analytics wrapper and
 * the rating prompt delegate on their own. In the store tests the outcomes, prices and errors are
 * set on the queue first, then the store is created, asked for products and told to buy. A
 * purchase is settled on the store's thread, Sync waits for that, and ProcessTransactions hands
 * the result to the receiver, whose answer decides whether the transaction leaves the queue. The
 * two later tests share no state with the store fixture.
 */
#include "game/online/InAppStore.h"
#include "game/online/Analytics.h"
#include "game/online/RateDelegate.h"

#include "platform/services/AnalyticsService.h"
#include "platform/services/PaymentQueue.h"
#include "platform/services/PlatformCallLog.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/UserDefaults.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

const char* const kSupplyDrop = "com.dravensol.tessary.supplydrop";
const char* const kVeteranSquad = "com.dravensol.tessary.veteransquad";

// Keeps each result as one string, "<product id> ok" or "<product id> failed", so a test can
// compare the whole sequence at once. The callback runs inside the report, before the answer is
// returned.
class Receiver : public PurchaseResultReceiver {
public:
    bool OnInAppPurchaseResult(const char* productId, bool success) override
    {
        results.push_back(std::string(productId) + (success ? " ok" : " failed"));
        // Calling an empty std::function throws, and most tests set no callback.
        if (callback)
            callback(productId);
        return answer;
    }
    std::vector<std::string> results;
    // True takes the transaction, so the store finishes it; false leaves it in the queue.
    bool answer = true;
    std::function<void(const char*)> callback;
};

class InAppStoreTest : public ::testing::Test {
protected:
    // The store is not created here, because some tests must first put transactions or errors into
    // the queue.
    void SetUp() override
    {
        queue_.SetCallLog(&log_);
        queue_.SetProducts({{kSupplyDrop, "Supply drop", 0.99, "USD"}, {kVeteranSquad, "Veteran squad", 2.99, "USD"}});
    }
    // One frame of the game: what the store's thread delivered reaches the receiver.
    void Frame()
    {
        // Waiting first makes the frame independent of thread timing: a purchase made before it is
        // settled by the time the store looks.
        queue_.Sync();
        store_.ProcessTransactions(receiver_);
    }
    // Asks for both products and waits for the reply. It does not check that the request worked,
    // since the failure test uses it too.
    void DownloadProducts()
    {
        DynArray<NameString> ids;
        ids.Add(NameString(kSupplyDrop));
        ids.Add(NameString(kVeteranSquad));
        store_.DownloadProductInfo(ids);
        queue_.Sync();
    }
    int Count(const std::string& prefix) const
    {
        int n = 0;
        // rfind with position 0 can match only at the start of the call, so this counts calls that
        // begin with the prefix.
        for (const std::string& call : log_.Calls())
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    ConsoleCapture console_;
    // Members are destroyed in reverse order: the store goes before the queue it points to, and
    // the queue before the log it writes to.
    PlatformCallLog log_;
    PaymentQueue queue_;
    InAppStore store_{&queue_};
    Receiver receiver_;
};

}  // namespace

// Each outcome reaches the receiver once, at the first frame after the
// store's thread settled it; a handled transaction is finished, one the
// receiver does not take stays in the queue.
TEST_F(InAppStoreTest, PurchaseOutcomes)
{
    // The last row repeats the first with a receiver that answers false: the result is still "
    // ok", but one transaction stays unfinished instead of none.
    const struct {
        TransactionState outcome;
        bool answer;
        const char* result;
        size_t unfinished;
    } cases[] = {
        {TransactionState::Purchased, true, " ok", 0},
        {TransactionState::Failed, true, " failed", 0},
        {TransactionState::Restored, true, " ok", 0},
        {TransactionState::Purchased, false, " ok", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(TransactionStateName(c.outcome));
        // Each row has its own queue and store, so the transactions counted below are this row's
        // alone.
        PaymentQueue queue;
        InAppStore store(&queue);
        queue.SetProducts({{kSupplyDrop, "Supply drop", 0.99, "USD"}});
        // Queued ahead of the purchase, so the outcome is already there when the store's thread
        // settles it.
        queue.QueueOutcome(c.outcome);
        store.Create();
        DynArray<NameString> ids;
        ids.Add(NameString(kSupplyDrop));
        store.DownloadProductInfo(ids);
        queue.Sync();
        ASSERT_TRUE(store.IsProductInfoReady());
        store.Purchase(NameString(kSupplyDrop));
        queue.Sync();
        Receiver receiver;
        receiver.answer = c.answer;
        store.ProcessTransactions(receiver);
        EXPECT_EQ(receiver.results, std::vector<std::string>{std::string(kSupplyDrop) + c.result});
        EXPECT_EQ(queue.GetTransactions().size(), c.unfinished);
        // In the last row the transaction is still in the queue at this second pass, yet it must
        // not be reported again.
        store.ProcessTransactions(receiver);
        EXPECT_EQ(receiver.results.size(), 1u);  // once only
    }
}

// A receiver that buys again from inside its result does not lock the store
// up; the second purchase arrives at a later frame.
TEST_F(InAppStoreTest, ReceiverMayCallBackIntoTheStore)
{
    store_.Create();
    DownloadProducts();
    bool boughtAgain = false;
    // This runs inside ProcessTransactions. If the store held a lock while reporting, the price
    // lookup and the purchase below would block on it.
    receiver_.callback = [&](const char* productId) {
        float price = 0.0f;
        NameString text;
        EXPECT_TRUE(store_.GetProductPrice(NameString(productId), price, text));
        // The second result runs this callback too; without the flag every result would start
        // another purchase.
        if (!boughtAgain) {
            boughtAgain = true;
            store_.Purchase(NameString(kVeteranSquad));
        }
    };
    store_.Purchase(NameString(kSupplyDrop));
    // The first frame reports the supply drop and buys the veteran squad from inside that report;
    // the second frame waits for the new purchase and reports it.
    Frame();
    Frame();
    EXPECT_EQ(receiver_.results,
              (std::vector<std::string>{std::string(kSupplyDrop) + " ok", std::string(kVeteranSquad) + " ok"}));
    EXPECT_TRUE(queue_.GetTransactions().empty());
}

// Only one products request runs at a time; one that fails lets the game ask again.
TEST_F(InAppStoreTest, FailedProductRequestCanBeMadeAgain)
{
    store_.Create();
    queue_.SetProductsRequestError("The network connection was lost.");
    DownloadProducts();
    EXPECT_FALSE(store_.IsProductInfoReady());
    EXPECT_TRUE(console_.Contains("The network connection was lost."));
    // The failure puts the state back to none, which is what lets the next download send a
    // request.
    EXPECT_EQ(store_.GetInterface()->GetProductInfoState(), uint32_t(InAppStoreInterface::PRODUCT_INFO_NONE));

    queue_.SetProductsRequestError("");
    DownloadProducts();
    DownloadProducts();  // answered already: no new request
    EXPECT_TRUE(store_.IsProductInfoReady());
    // Three downloads, two requests: the one that failed and the one that succeeded.
    EXPECT_EQ(Count("Store.RequestProducts"), 2);
    float price = 0.0f;
    NameString text;
    EXPECT_TRUE(store_.GetProductPrice(NameString(kVeteranSquad), price, text));
    EXPECT_FLOAT_EQ(price, 2.99f);
    EXPECT_STREQ(text.c_str(), "$2.99");
    // The text still holds "$2.99" from the lookup before, so this also shows that a failed lookup
    // empties it.
    EXPECT_FALSE(store_.GetProductPrice(NameString("com.dravensol.tessary.unknown"), price, text));
    EXPECT_STREQ(text.c_str(), "");
}

// A transaction left unfinished by an earlier run is reported at the first
// frame; one still purchasing is passed over and its later outcome comes once.
TEST_F(InAppStoreTest, UnfinishedAndPurchasingTransactions)
{
    // Both are added before the store exists, as they would be when left over from an earlier run.
    queue_.AddUnfinishedTransaction(kVeteranSquad, TransactionState::Purchased);
    queue_.AddUnfinishedTransaction(kSupplyDrop, TransactionState::Purchasing);
    store_.Create();
    Frame();
    EXPECT_EQ(receiver_.results, std::vector<std::string>{std::string(kVeteranSquad) + " ok"});
    EXPECT_EQ(queue_.GetTransactions().size(), 1u);  // the purchasing one
    Frame();
    EXPECT_EQ(receiver_.results.size(), 1u);
}

// The product id suffix is cut off identifiers that end with it and are longer.
TEST_F(InAppStoreTest, SuffixIsCutOnlyFromLongerIdentifiers)
{
    // Three identifiers cover the rule: one ending with the suffix loses it, one that is nothing
    // but the suffix is kept whole because cutting would leave no id, and one without it passes
    // unchanged.
    PaymentQueue queue;
    InAppStore store(&queue, ".hd");
    queue.AddUnfinishedTransaction(std::string(kSupplyDrop) + ".hd", TransactionState::Purchased);
    queue.AddUnfinishedTransaction(".hd", TransactionState::Failed);
    queue.AddUnfinishedTransaction(kVeteranSquad, TransactionState::Restored);
    store.Create();
    queue.Sync();
    Receiver receiver;
    store.ProcessTransactions(receiver);
    EXPECT_EQ(receiver.results, (std::vector<std::string>{std::string(kSupplyDrop) + " ok", ".hd failed",
                                                          std::string(kVeteranSquad) + " ok"}));
}

// With a null queue there is no interface behind the store, and each call must still be harmless:
// no payments, and no result from the purchase.
TEST_F(InAppStoreTest, NoStoreOnThePlatform)
{
    InAppStore store(nullptr);
    store.Create();
    EXPECT_FALSE(store.HasInterface());
    EXPECT_FALSE(store.CanMakePayments());
    store.Purchase(NameString(kSupplyDrop));
    store.ProcessTransactions(receiver_);
    EXPECT_TRUE(receiver_.results.empty());
}

// --- analytics ---------------------------------------------------------------------------------------------------

TEST(AnalyticsTest, SessionsAndEventsReachTheServiceOnlyWhenEnabled)
{
    AnalyticsService service;
    Analytics analytics;
    analytics.Configure(&service, "tessary", "k3y5ecr7");
    DynArray<AnalyticsArg> arguments;
    analytics.LogEvent("InAppSuccess", arguments);
    analytics.EndSession();
    EXPECT_TRUE(service.GetEvents().empty());  // off: nothing
    EXPECT_EQ(service.GetSessionEnds(), 0);

    // Started on the service directly; this is the single start counted below, before the wrapper
    // restarts anything.
    ASSERT_TRUE(service.StartSession("tessary", "k3y5ecr7"));
    analytics.SetEnabled(true);
    analytics.RestartSession();  // not ended: nothing
    EXPECT_EQ(service.GetSessionStarts(), 1);
    AnalyticsArg::MakeText(arguments.AddDefault(), "ProductId", kSupplyDrop);
    AnalyticsArg::MakeFloat(arguments.AddDefault(), "Price", 0.99f);
    AnalyticsArg::MakeText(arguments.AddDefault(), "ProductId", std::string(300, 'x').c_str());  // replaces, cut
    analytics.LogEvent("InAppSuccess", arguments);
    analytics.LogEvent("Empty", DynArray<AnalyticsArg>());
    analytics.EndSession();
    // A second end without a restart is not counted, and the event logged after it is lost. That
    // leaves one end, two starts and two events.
    analytics.EndSession();
    analytics.LogEvent("Dropped", arguments);
    analytics.RestartSession();
    EXPECT_EQ(service.GetSessionEnds(), 1);
    EXPECT_EQ(service.GetSessionStarts(), 2);
    const auto events = service.GetEvents();
    ASSERT_EQ(events.size(), 2u);
    // Two arguments share the name ProductId and the later one wins; of its 300 characters the
    // first 127 arrive.
    EXPECT_EQ(std::get<std::string>(events[0].arguments.at("ProductId")), std::string(127, 'x'));
    EXPECT_FLOAT_EQ(std::get<float>(events[0].arguments.at("Price")), 0.99f);
    EXPECT_TRUE(events[1].arguments.empty());
    EXPECT_FALSE(service.StartSession("TESSARY", "k3y5ecr7"));
}

// --- rating prompt delegate --------------------------------------------------------------------------------------

TEST(RateDelegateTest, HoldsThePromptBackWhileInactive)
{
    ScratchFolder scratch;
    UserDefaults defaults("Tessary", scratch / "Defaults");
    RatingPrompt prompt(defaults);
    RatingPromptSettings settings;
    // No days to wait, one use and no reminder period make a single launch enough, so only the
    // inactive delegate can hold the prompt back.
    settings.daysUntilPrompt = 0;
    settings.usesUntilPrompt = 1;
    settings.remindPeriodDays = 0.0;
    prompt.Configure(settings);
    RateDelegate* delegate = InstallRateDelegate(prompt);
    ASSERT_TRUE(delegate->IsActive());
    delegate->SetActive(false);
    prompt.AppLaunched();
    EXPECT_EQ(prompt.GetPromptCount(), 0);
    delegate->SetActive(true);
    prompt.AppLaunched();
    EXPECT_EQ(prompt.GetPromptCount(), 1);
    prompt.SetDelegate(nullptr);
}
