// The StoreKit bridge over the platform's payment queue and a local social
// host: product tokens, the reports of each transaction of a batch, a
// purchase finished only once its receipt is kept, and a receipt the host
// refused twice delivered after a restart.

#include "RecordsTestSupport.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMError.h"
#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSKProductInfo.h"
#include "publisher_sdk/core/LMSKTransactionHandler.h"
#include "publisher_sdk/core/records/LMAsyncPostManager.h"

#include "platform/services/PaymentQueue.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Turns each report into one line of text, so a test can compare both the order and the content of
// the calls with a plain list.
class RecordingObserver : public LMSKTransactionObserver {
public:
    void TransactionFinishedWithError(const LMError* error, bool, const std::string& productId,
                                      const std::optional<std::string>& base64Receipt) override
    {
        // A null error means the purchase went through. The suffix shows whether a receipt was
        // passed along, without comparing its bytes.
        calls.push_back((error ? "failed " : "bought ") + productId + (base64Receipt ? " with receipt" : ""));
    }
    std::vector<std::string> calls;
};

class StoreKitTest : public RecordsTest {
protected:
    void SetUp() override
    {
        store_.SetProducts({{"gems_small", "Small gems", 0.99, "USD"}, {"gems_large", "Large gems", 4.99, "EUR"}});
        Start();
    }
    // TearDown runs before the fixture's members are destroyed, so the handler is released while
    // the payment queue and the observer, both handed out as pointers, still exist.
    void TearDown() override { LMSKTransactionHandler::ReleaseSharedInstance(); }

    // Brings the shop up in order: the session, its payment queue, the product ids, and then a
    // wait until their product details have arrived. The tests rely on that last step, since
    // tokens and payments need known products.
    void Start()
    {
        ASSERT_TRUE(StartSession());
        LMPrivateSession* session = LMPrivateSession::SharedInstance();
        session->SetPaymentQueue(&store_);
        // The third id is missing from the products given to the store, which gives the tests an
        // id the shop asks for but never gets details of.
        session->ActivateLumeretSetting(LMPrivateSession::SETTING_PRODUCT_IDS,
                                        LMValue::String("gems_small,gems_large,gems_none"));
        ASSERT_TRUE(RunMainQueueUntil([] { return LMSKProductInfo::SharedInstance().ProductInfoIsUpToDate(); }));
        LMSKTransactionHandler::SharedInstance().SetDelegate(&observer_);
    }

    // The receipt reports the host got: product ids, in order.
    std::vector<std::string> Receipts(int status = 0) const
    {
        // Walks the server's whole request log, which grows for the life of the fixture, so
        // callers compare counts or skip what was there before.
        std::vector<std::string> out;
        for (const RecordedRequest& request : server_.Requests()) {
            if (request.path != "/lite/buy_virtual_currency.luid")
                continue;
            // Parsing with exceptions turned off gives a discarded value for a bad body. The
            // object check below then reports it as unreadable instead of ending the test with an
            // exception.
            const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
            std::string receipt;
            if (!body.is_object() || !LMKeyedArchive::DecodeBase64(body.value("receipt", ""), receipt))
                out.push_back("<unreadable>");
            else if (status == 0 || receipt.rfind("receipt ", 0) == 0)
                out.push_back(body.value("productID", ""));
        }
        return out;
    }

    // Waits until no post is running. A missing session counts as not idle, so the wait then runs
    // to its time limit and returns false.
    static bool QueueIdle()
    {
        return RunMainQueueUntil([] {
            const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
            return session && !session->PostManager()->IsPostInProgress();
        });
    }

    PaymentQueue store_;
    RecordingObserver observer_;
};

}  // namespace

TEST_F(StoreKitTest, ProductsPublishTheirTokensAndUnknownIdsGetNone)
{
    const LMDataStore& store = LMDataStore::SharedInstance();
    // Token names are the product id plus a suffix. The price text puts the currency's sign before
    // the amount, so 0.99 in USD gives $0.99 and 4.99 in EUR gives the euro sign and 4.99.
    EXPECT_EQ(store.TextForToken("gems_small_title").AsString(), "Small gems");
    EXPECT_EQ(store.TextForToken("gems_small_curr").AsString(), "$0.99");
    EXPECT_EQ(store.TextForToken("gems_large_curr").AsString(), "\u20ac4.99");
    EXPECT_TRUE(store.TextForToken("gems_none_title").IsNil());
    EXPECT_TRUE(LMSKTransactionHandler::SharedInstance().CanInitiateTransaction());
    // An id without product details starts nothing: no current payment is left behind that could
    // block a later one.
    LMSKTransactionHandler::SharedInstance().InitiateTransactionWithId("gems_none");
    EXPECT_FALSE(LMSKTransactionHandler::SharedInstance().CurrentPayment().has_value());
}

// Hands whole batches to the handler and checks four results for each: the receipts posted, the
// observer's calls, their order, and the number of transactions the store still holds.
TEST_F(StoreKitTest, EveryTransactionOfABatchIsReportedAndFinishedOnceItsReceiptIsKept)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, TransactionState>> batch;
        std::vector<std::string> receipts;
        std::vector<std::string> observer;
        size_t unfinished;
    };
    // Three purchases send three receipts, but the observer hears of the first alone. A failure
    // ahead of a purchase does not use up that call, so both are reported. A restored transaction
    // is finished without a receipt or a call, while one still purchasing stays with the store,
    // which leaves 1 unfinished.
    const Case cases[] = {
        {"three purchases",
         {{"gems_small", TransactionState::Purchased},
          {"gems_large", TransactionState::Purchased},
          {"gems_small", TransactionState::Purchased}},
         {"gems_small", "gems_large", "gems_small"},
         {"bought gems_small with receipt"},
         0},
        {"a failure before a purchase",
         {{"gems_large", TransactionState::Failed}, {"gems_small", TransactionState::Purchased}},
         {"gems_small"},
         {"failed gems_large", "bought gems_small with receipt"},
         0},
        {"a restore and one still purchasing",
         {{"gems_small", TransactionState::Restored}, {"gems_large", TransactionState::Purchasing}},
         {},
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request log carries over from case to case. With three receipts logged by the first
        // case, the second compares from the fourth entry on.
        const size_t before = Receipts().size();
        observer_.calls.clear();
        for (const auto& [product, state] : c.batch)
            store_.AddUnfinishedTransaction(product, state);
        // Receipts are filled in on this copy of the store's list, and the copy is what the
        // handler gets. The id in the text keeps two purchases of the same product apart.
        std::vector<PaymentTransaction> batch = store_.GetTransactions();
        for (PaymentTransaction& transaction : batch)
            if (transaction.state == TransactionState::Purchased)
                transaction.receipt = "receipt " + std::to_string(transaction.id) + " " + transaction.productId;
        LMSKTransactionHandler::SharedInstance().PaymentQueueUpdatedTransactionsOnMain(batch);
        ASSERT_TRUE(QueueIdle());
        // The posts of one batch travel at once: the host may take them in any order.
        const std::vector<std::string> all = Receipts();
        std::vector<std::string> received(all.begin() + long(before), all.end());
        std::vector<std::string> expected = c.receipts;
        std::sort(received.begin(), received.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(received, expected);
        EXPECT_EQ(observer_.calls, c.observer);
        EXPECT_EQ(store_.GetTransactions().size(), c.unfinished);
        // The last case leaves a transaction behind. Finishing leftovers here gives each case an
        // empty store to start from, which the unfinished count depends on.
        for (const PaymentTransaction& left : store_.GetTransactions())
            store_.FinishTransaction(left.id);
    }
}

TEST_F(StoreKitTest, APurchaseWithoutAPostQueueStaysUnfinished)
{
    // The handler is fetched while the session still exists and used after the session is
    // released, so it has to cope with finding no post queue.
    LMSKTransactionHandler& handler = LMSKTransactionHandler::SharedInstance();
    LMPrivateSession::ReleaseSharedInstance();
    store_.AddUnfinishedTransaction("gems_small", TransactionState::Purchased);
    // With nowhere to keep the receipt the handler must not finish the transaction, as finishing
    // would drop the only record of a paid purchase.
    handler.PaymentQueueUpdatedTransactionsOnMain(store_.GetTransactions());
    EXPECT_EQ(store_.GetTransactions().size(), 1u) << "the store reports it again at the next start";
    EXPECT_TRUE(observer_.calls.empty());
}

TEST_F(StoreKitTest, AReceiptTheHostRefusedTwiceIsDeliveredAfterARestart)
{
    // The answer stays in force for each request to this path, so the first attempt and its retry
    // both fail.
    server_.SetAnswer("/lite/buy_virtual_currency.luid", 503);
    LMSKTransactionHandler::SharedInstance().InitiateTransactionWithId("gems_large");
    store_.Sync();
    // Two requests are the first attempt and one retry. The idle check that follows gives a third
    // attempt the chance to show up before the count is compared with exactly 2.
    ASSERT_TRUE(RunMainQueueUntil([this] { return Receipts().size() >= 2; }));
    ASSERT_TRUE(QueueIdle());
    EXPECT_TRUE(store_.GetTransactions().empty()) << "finished: the receipt waits in the post queue's file";
    EXPECT_FALSE(LMSKTransactionHandler::SharedInstance().CurrentPayment().has_value());
    EXPECT_EQ(Receipts().size(), 2u) << "the post rests after its second failure";

    // Stands for the app closing. The server belongs to the fixture and lives on, so its log still
    // holds the two refused posts and the next delivery is the third.
    LMSKTransactionHandler::ReleaseSharedInstance();
    SdkEnvironment::ReleaseSdk();
    server_.SetAnswer("/lite/buy_virtual_currency.luid", 200, "{}");
    // The session alone is started, without the payment queue or product ids that Start sets up.
    // The third receipt therefore comes from the saved posts and not from the store reporting its
    // transaction again.
    ASSERT_TRUE(StartSession());
    ASSERT_TRUE(RunMainQueueUntil([this] { return Receipts().size() >= 3; }));
    ASSERT_TRUE(QueueIdle());
    EXPECT_EQ(Receipts(), (std::vector<std::string>{"gems_large", "gems_large", "gems_large"}));
    // A delivered post leaves the queue, so another restart would have nothing left to send.
    EXPECT_TRUE(LMPrivateSession::SharedInstance()->PostManager()->ServerDataArray().empty());
}
