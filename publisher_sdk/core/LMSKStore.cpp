/*
 * Asks the payment queue for the products named in the session's settings, puts their titles and
 * prices in the data store as texts, and turns purchases into receipt posts. Both singletons reach
 * the queue through the private session, so without one they ask for nothing and start no payment.
 * Queue callbacks are copied to the main queue, where the instance is looked up again, so an
 * answer for a released one is dropped. A payment can start only after a product answer, because
 * its id is checked against the received list.
 */
#include "LMSKProductInfo.h"
#include "LMSKTransactionHandler.h"

#include "LMDataStore.h"
#include "LMDebugLog.h"
#include "LMError.h"
#include "LMKeyedArchive.h"
#include "LMPrivateSession.h"
#include "LMSocialHost.h"
#include "records/LMAsyncPostManager.h"
#include "records/LMPlayerData.h"

#include "platform/services/MainQueue.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <mutex>
#include <set>

namespace {

// Each lock guards only its pointer; work on the object after the lookup is not covered.
std::mutex gProductInfoLock;
LMSKProductInfo* gProductInfo = nullptr;
std::mutex gHandlerLock;
LMSKTransactionHandler* gHandler = nullptr;

PaymentQueue* SessionPaymentQueue()
{
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    return session ? session->GetPaymentQueue() : nullptr;
}

// Setting 6: a list of id strings, or one text of ids separated by commas.
std::set<std::string> ProductIdsSetting()
{
    std::set<std::string> ids;
    const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    if (!session)
        return ids;
    const LMValue value = session->ValueForWorkaroundSetting(LMPrivateSession::SETTING_PRODUCT_IDS);
    // Elements that are empty or not strings are skipped, and the set drops duplicates.
    if (value.IsArray()) {
        for (const LMValue& id : *value.ArrayRef())
            if (id.IsString() && !id.AsString().empty())
                ids.insert(id.AsString());
    } else if (value.IsString()) {
        const std::string& text = value.AsString();
        size_t start = 0;
        while (start <= text.size()) {
            // The min turns "no comma found" into the end of the text. For "a,,b" (size 4) the
            // ranges are 0-1, 2-2 and 3-4: "a" and "b" go in, the empty middle is skipped, and
            // start becomes 5, which ends the loop. Spaces are kept, so "a, b" yields " b".
            const size_t end = std::min(text.find(',', start), text.size());
            if (end > start)
                ids.insert(text.substr(start, end - start));
            start = end + 1;
        }
    }
    return ids;
}

}  // namespace

// --- LMSKProductInfo ---------------------------------------------------------------------------------------

LMSKProductInfo& LMSKProductInfo::SharedInstance()
{
    std::lock_guard<std::mutex> hold(gProductInfoLock);
    if (!gProductInfo)
        gProductInfo = new LMSKProductInfo();
    return *gProductInfo;
}

LMSKProductInfo* LMSKProductInfo::SharedInstanceIfExists()
{
    std::lock_guard<std::mutex> hold(gProductInfoLock);
    return gProductInfo;
}

void LMSKProductInfo::ReleaseSharedInstance()
{
    // The pointer is taken out under the lock and deleted after it, so the destructor runs
    // unlocked. A second release deletes null, which does nothing.
    LMSKProductInfo* info = nullptr;
    {
        std::lock_guard<std::mutex> hold(gProductInfoLock);
        info = gProductInfo;
        gProductInfo = nullptr;
    }
    delete info;
}

void LMSKProductInfo::StartUpdating()
{
    const std::set<std::string> ids = ProductIdsSetting();
    PaymentQueue* queue = SessionPaymentQueue();
    if (ids.empty() || !queue)
        return;
    // Numbers the request so that only the newest answer counts: after two calls the number is 2,
    // and a late answer to request 1 is dropped on arrival.
    const uint64_t request = ++currentRequest_;
    updateState_ = UPDATE_REQUESTING;
    queue->RequestProducts(ids, [request](const ProductsAnswer& answer) {
        // The answer is captured by value because this block runs after the callback has returned.
        MainQueue::Shared().Post([request, answer] {
            if (LMSKProductInfo* info = LMSKProductInfo::SharedInstanceIfExists())
                info->ProductsRequestDidReceiveResponse(request, answer);
        });
    });
}

void LMSKProductInfo::ProductsRequestDidReceiveResponse(uint64_t request, const ProductsAnswer& answer)
{
    if (request != currentRequest_)
        return;
    // A failed answer leaves products_ alone, so products of an earlier answer can still be looked
    // up.
    if (answer.failed) {
        LMErrorLog("%s The store's product request failed: %s", kLumeretErrorPrefix, answer.error.c_str());
        return;
    }
    // Replaces the whole list; a product absent from the new answer is no longer found.
    products_ = answer.products;
    updateState_ = UPDATE_RECEIVED;
    for (const StoreProduct& product : answer.products)
        SetReplacementTextForProduct(product);
    if (!answer.invalidIds.empty()) {
        std::string list;
        for (const std::string& id : answer.invalidIds)
            list += (list.empty() ? "" : ", ") + id;
        LMLog(">>> Invalid product identifiers in product request response from Apple!\n%s\nCheck your IDs in the "
              "LumeretSettingEnableVirtualGoods call.",
              list.c_str());
    }
}

// Writes three texts per product: for the id "coins" the tokens are "coins_title", "coins_desc"
// and "coins_curr". An empty id would make products share the bare "_title" token, so it is
// refused.
void LMSKProductInfo::SetReplacementTextForProduct(const StoreProduct& product)
{
    if (product.id.empty()) {
        LMErrorLog("%s %s Failed to obtain product identifier from StoreKit", kLumeretErrorPrefix, __func__);
        return;
    }
    LMDataStore& store = LMDataStore::SharedInstance();
    store.SetTextForToken(product.title.empty() ? "invalid" : product.title, product.id + "_title");
    // The stand-in's catalogue has no description of its own: the title serves.
    store.SetTextForToken(product.title.empty() ? "invalid" : product.title, product.id + "_desc");
    store.SetTextForToken(PriceAsString(product), product.id + "_curr");
}

// Answers a copy, which stays valid when a later answer replaces the list. Nothing is found before
// the first successful answer.
std::optional<StoreProduct> LMSKProductInfo::ProductForProductId(const std::string& productId) const
{
    if (!products_)
        return std::nullopt;
    for (const StoreProduct& product : *products_)
        if (product.id == productId)
            return product;
    return std::nullopt;
}

// Two decimals are printed for every currency: 4.99 in USD gives "$4.99", while 120 in JPY gives
// "120.00 JPY", the code following the number when there is no symbol for it here.
std::string LMSKProductInfo::PriceAsString(const StoreProduct& product)
{
    char number[64];
    std::snprintf(number, sizeof(number), "%.2f", product.price);
    if (product.currencyCode == "USD")
        return std::string("$") + number;
    if (product.currencyCode == "EUR")
        return std::string("\u20ac") + number;
    if (product.currencyCode == "GBP")
        return std::string("\u00a3") + number;
    return std::string(number) + " " + product.currencyCode;
}

// --- LMSKTransactionHandler ------------------------------------------------------------------------------

LMSKTransactionHandler& LMSKTransactionHandler::SharedInstance()
{
    std::lock_guard<std::mutex> hold(gHandlerLock);
    // The constructor runs while gHandlerLock is held, so nothing it calls may come back to
    // SharedInstance on this thread: the mutex is not recursive.
    if (!gHandler)
        gHandler = new LMSKTransactionHandler();
    return *gHandler;
}

LMSKTransactionHandler* LMSKTransactionHandler::SharedInstanceIfExists()
{
    std::lock_guard<std::mutex> hold(gHandlerLock);
    return gHandler;
}

void LMSKTransactionHandler::ReleaseSharedInstance()
{
    // Clearing the pointer first makes updates still waiting on the main queue find null. The
    // delete comes after the lock is released, since removing the observer can wait for a store
    // call.
    LMSKTransactionHandler* handler = nullptr;
    {
        std::lock_guard<std::mutex> hold(gHandlerLock);
        handler = gHandler;
        gHandler = nullptr;
    }
    delete handler;
}

// The queue is looked up once, here. A handler made before the session exists keeps a null queue
// for life, so the session has to come first.
LMSKTransactionHandler::LMSKTransactionHandler() : queue_(SessionPaymentQueue())
{
    if (queue_)
        queue_->AddObserver(this);
}

LMSKTransactionHandler::~LMSKTransactionHandler()
{
    // The queue is not owned and has to outlive the handler, which still uses it here.
    if (queue_)
        queue_->RemoveObserver(this);
}

bool LMSKTransactionHandler::CanMakePayments() const
{
    const LMSKProductInfo* info = LMSKProductInfo::SharedInstanceIfExists();
    return info && info->ProductInfoIsUpToDate() && queue_ && queue_->CanMakePayments();
}

void LMSKTransactionHandler::InitiateTransactionWithId(const std::string& productId)
{
    // Does not test for a payment already in progress; callers ask CanInitiateTransaction for
    // that.
    const LMSKProductInfo* info = LMSKProductInfo::SharedInstanceIfExists();
    if (!queue_ || !info || !info->ProductForProductId(productId))
        return;
    // Remembered only when the queue accepts the payment; a refused one would otherwise block
    // CanInitiateTransaction with no transaction to clear it.
    if (queue_->AddPayment(productId))
        currentPayment_ = productId;
}

void LMSKTransactionHandler::PaymentQueueUpdatedTransactions(const std::vector<PaymentTransaction>& transactions)
{
    // Captures a copy of the batch and not this, since the handler may be gone when the block
    // runs.
    MainQueue::Shared().Post([transactions] {
        if (LMSKTransactionHandler* handler = LMSKTransactionHandler::SharedInstanceIfExists())
            handler->PaymentQueueUpdatedTransactionsOnMain(transactions);
    });
}

std::string LMSKTransactionHandler::Base64ForData(const std::string& bytes)
{
    return LMKeyedArchive::EncodeBase64(bytes);
}

std::string LMSKTransactionHandler::ReceiptReportBody(const std::string& productId, const std::string& base64Receipt)
{
    // The pairs become a JSON object and dump() escapes the texts: "coins" with the bytes 1, 2, 3
    // gives {"productID":"coins","receipt":"AQID"}.
    return nlohmann::json{{"productID", productId}, {"receipt", base64Receipt}}.dump();
}

bool LMSKTransactionHandler::PostReceipt(const PaymentTransaction& transaction, const std::string& base64Receipt)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    LMAsyncPostManager* posts = session ? session->PostManager() : nullptr;
    if (!posts || !LMSocialHost::IsSet()) {
        LMErrorLog("%s No post queue for the receipt of %s; the purchase stays unfinished until there is one",
                   kLumeretErrorPrefix, transaction.productId.c_str());
        return false;
    }
    // A page record posted is not kept across a restart; the host answers
    // the purchase with the player's profile (its new balance), and such a
    // record waits in the queue's file until the host took it.
    auto record = std::make_shared<LMPlayerData>(LMSocialHost::SocialRoot() + kReceiptPath);
    // The body must be set before scheduling, or the queue file would be written without the
    // receipt.
    record->SetPostData(ReceiptReportBody(transaction.productId, base64Receipt));
    // Scheduling writes the queue file before it returns.
    posts->ScheduleDataForPost(record);
    return true;
}

void LMSKTransactionHandler::TransactionFailed(const PaymentTransaction& transaction)
{
    if (!delegate_)
        return;
    // The error lives on this stack frame, so the delegate must copy what it wants to keep after
    // the call.
    const LMError error = LMError::Make("SKErrorDomain", 0, "The payment did not go through");
    delegate_->TransactionFinishedWithError(&error, false, transaction.productId, std::nullopt);
}

void LMSKTransactionHandler::PaymentQueueUpdatedTransactionsOnMain(const std::vector<PaymentTransaction>& transactions)
{
    // For a batch of A purchased, B failed, C purchased: A is posted to the host only, B goes to
    // the delegate, and C is posted and, being last (2 + 1 == 3), also shown to the delegate. A
    // and C are finished if their posts were accepted, B in any case.
    for (size_t i = 0; i < transactions.size(); ++i) {
        const PaymentTransaction& transaction = transactions[i];
        const bool last = i + 1 == transactions.size();
        bool finish = transaction.state != TransactionState::Purchasing;
        if (transaction.state == TransactionState::Purchased) {
            const std::string receipt = Base64ForData(transaction.receipt);
            // Finished only once its receipt is kept: otherwise the store
            // reports it again and nothing is lost.
            finish = PostReceipt(transaction, receipt);
            if (finish && last && delegate_)
                delegate_->TransactionFinishedWithError(nullptr, false, transaction.productId, receipt);
        } else if (transaction.state == TransactionState::Failed) {
            TransactionFailed(transaction);
        }
        if (!finish)
            continue;
        // Runs after the delegate calls above, so the delegate must not release the handler from
        // inside them.
        if (queue_)
            queue_->FinishTransaction(transaction.id);
        // During the delegate call the payment still counts as in progress. A purchase whose
        // receipt was not kept skips this too and remains the current payment.
        if (currentPayment_ && *currentPayment_ == transaction.productId)
            currentPayment_.reset();
    }
}
