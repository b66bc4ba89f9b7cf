/*
 * Simulates a store whose catalogue and answers are set beforehand. Calls change the state under
 * lock_ in the caller's thread, while reports to observers and products answers are posted to
 * queue_. A payment posts two jobs, the purchasing report and then the outcome, and its
 * transaction stays in transactions_ until FinishTransaction. Two mutexes are used: notifyLock_ is
 * held while observers are called, lock_ only for the data, and where both are needed notifyLock_
 * is taken first.
 */
#include "platform/services/PaymentQueue.h"

#include "platform/services/PlatformCallLog.h"

#include <algorithm>
#include <utility>

// For an unknown text out keeps its old value. "purchasing" is refused too, since it is not a way
// a purchase can end.
bool ParsePurchaseOutcome(const std::string& text, TransactionState& out)
{
    if (text == "purchased")
        out = TransactionState::Purchased;
    else if (text == "failed")
        out = TransactionState::Failed;
    else if (text == "restored")
        out = TransactionState::Restored;
    else
        return false;
    return true;
}

const char* TransactionStateName(TransactionState state)
{
    switch (state) {
    case TransactionState::Purchasing: return "purchasing";
    case TransactionState::Purchased: return "purchased";
    case TransactionState::Failed: return "failed";
    case TransactionState::Restored: return "restored";
    }
    return "?";
}

PaymentQueue::PaymentQueue() : queue_("StoreKit")
{
}

PaymentQueue::~PaymentQueue()
{
    // Posted jobs hold this pointer, so they must have run before the members go.
    queue_.Sync();
}

void PaymentQueue::Record(const std::string& call) const
{
    if (log_)
        log_->Record(call);
}

void PaymentQueue::SetProducts(std::vector<StoreProduct> products)
{
    std::lock_guard<std::mutex> hold(lock_);
    products_ = std::move(products);
}

void PaymentQueue::SetCanMakePayments(bool allowed)
{
    std::lock_guard<std::mutex> hold(lock_);
    canMakePayments_ = allowed;
}

void PaymentQueue::SetDefaultOutcome(TransactionState outcome)
{
    std::lock_guard<std::mutex> hold(lock_);
    defaultOutcome_ = outcome;
}

// Outcomes are used up in the order queued, one for each accepted payment.
void PaymentQueue::QueueOutcome(TransactionState outcome)
{
    std::lock_guard<std::mutex> hold(lock_);
    nextOutcomes_.push_back(outcome);
}

void PaymentQueue::SetProductsRequestError(const std::string& error)
{
    std::lock_guard<std::mutex> hold(lock_);
    productsError_ = error;
}

// Only stores the transaction: observers already registered are not told, those added later are.
// It does not count as bought for a later restore.
void PaymentQueue::AddUnfinishedTransaction(const std::string& productId, TransactionState state)
{
    std::lock_guard<std::mutex> hold(lock_);
    transactions_.push_back(PaymentTransaction{nextId_++, productId, state, std::string()});
}

bool PaymentQueue::CanMakePayments() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return canMakePayments_;
}

void PaymentQueue::AddObserver(PaymentTransactionObserver* observer)
{
    std::vector<PaymentTransaction> unfinished;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A second registration of the same observer does nothing, so the unfinished transactions
        // are not reported to it again.
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
            return;
        observers_.push_back(observer);
        // Copied under the same lock as the registration: a payment added later is not in this
        // copy and reaches the observer through its own Notify.
        unfinished = transactions_;
    }
    if (!unfinished.empty())
        Notify(std::move(unfinished), observer);
}

void PaymentQueue::RemoveObserver(PaymentTransactionObserver* observer)
{
    // Waits for a delivery in progress to end. For that reason it must not be called from within
    // an observer's callback: that thread already holds notifyLock_, which is not recursive.
    std::lock_guard<std::mutex> notifying(notifyLock_);
    std::lock_guard<std::mutex> hold(lock_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void PaymentQueue::Notify(std::vector<PaymentTransaction> transactions, PaymentTransactionObserver* only)
{
    // The job owns a copy, so observers see the states as they were when it was posted, whatever
    // happens to the queue meanwhile.
    queue_.Post([this, transactions = std::move(transactions), only]() { Deliver(transactions, only); });
}

void PaymentQueue::Deliver(const std::vector<PaymentTransaction>& transactions, PaymentTransactionObserver* only)
{
    // Receipts are put on the delivered copies only; GetTransactions returns them empty.
    // Transaction 7 for "gems", once purchased, is delivered with "receipt 7 gems".
    std::vector<PaymentTransaction> withReceipts = transactions;
    for (PaymentTransaction& transaction : withReceipts)
        if (transaction.state == TransactionState::Purchased || transaction.state == TransactionState::Restored)
            transaction.receipt = "receipt " + std::to_string(transaction.id) + " " + transaction.productId;
    std::lock_guard<std::mutex> notifying(notifyLock_);
    std::vector<PaymentTransactionObserver*> observers;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The list is copied so that lock_ is free during the calls and an observer can call
        // FinishTransaction or AddPayment from its callback.
        observers = observers_;
    }
    for (PaymentTransactionObserver* observer : observers)
        if (!only || observer == only)
            observer->PaymentQueueUpdatedTransactions(withReceipts);
}

void PaymentQueue::RequestProducts(const std::set<std::string>& ids, std::function<void(const ProductsAnswer&)> done)
{
    // The answer is settled now, from the present catalogue and error; only the callback waits for
    // the store's thread. A set error replaces the whole answer, even for known ids.
    ProductsAnswer answer;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!productsError_.empty()) {
            answer.failed = true;
            answer.error = productsError_;
        } else {
            for (const std::string& id : ids) {
                const auto found = std::find_if(products_.begin(), products_.end(),
                                                [&](const StoreProduct& product) { return product.id == id; });
                if (found != products_.end())
                    answer.products.push_back(*found);
                else
                    answer.invalidIds.push_back(id);
            }
        }
    }
    Record(std::string("Store.RequestProducts ") + std::to_string(ids.size()) + (answer.failed ? " failed" : ""));
    queue_.Post([answer = std::move(answer), done = std::move(done)]() { done(answer); });
}

bool PaymentQueue::AddPayment(const std::string& productId)
{
    PaymentTransaction transaction;
    TransactionState outcome;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const bool known = std::any_of(products_.begin(), products_.end(),
                                       [&](const StoreProduct& product) { return product.id == productId; });
        // A refused payment takes neither an id nor a queued outcome, and leaves no log line.
        if (!known || !canMakePayments_)
            return false;
        transaction = PaymentTransaction{nextId_++, productId, TransactionState::Purchasing, std::string()};
        transactions_.push_back(transaction);
        if (!nextOutcomes_.empty()) {
            outcome = nextOutcomes_.front();
            nextOutcomes_.erase(nextOutcomes_.begin());
        } else {
            outcome = defaultOutcome_;
        }
    }
    Record("Store.AddPayment " + productId);
    // Posted before the outcome job, so observers see purchasing first.
    Notify({transaction});
    queue_.Post([this, id = transaction.id, outcome]() {
        PaymentTransaction done;
        {
            std::lock_guard<std::mutex> hold(lock_);
            const auto found = std::find_if(transactions_.begin(), transactions_.end(),
                                            [&](const PaymentTransaction& t) { return t.id == id; });
            // An observer may have finished the transaction while it was still purchasing; then no
            // outcome is reported and nothing counts as bought.
            if (found == transactions_.end())
                return;
            found->state = outcome;
            // Any outcome but failed makes the product restorable later.
            if (outcome != TransactionState::Failed)
                bought_.insert(found->productId);
            done = *found;
        }
        Record(std::string("Store.Transaction ") + done.productId + " " + TransactionStateName(outcome));
        Deliver({done}, nullptr);
    });
    return true;
}

void PaymentQueue::FinishTransaction(uint64_t id)
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = std::find_if(transactions_.begin(), transactions_.end(),
                                    [&](const PaymentTransaction& t) { return t.id == id; });
    // An unknown id, or one finished already, is ignored.
    if (found == transactions_.end())
        return;
    Record("Store.FinishTransaction " + found->productId);
    transactions_.erase(found);
}

// Each call makes new transactions with new ids, which must be finished like others. With "a" and
// "b" bought and nextId_ at 5, it adds 5 for "a" and 6 for "b"; a product bought twice comes back
// once, because bought_ is a set.
void PaymentQueue::RestoreCompletedTransactions()
{
    std::vector<PaymentTransaction> restored;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const std::string& id : bought_) {
            restored.push_back(PaymentTransaction{nextId_++, id, TransactionState::Restored, std::string()});
            transactions_.push_back(restored.back());
        }
    }
    Record("Store.RestoreCompletedTransactions " + std::to_string(restored.size()));
    if (!restored.empty())
        Notify(std::move(restored));
}

std::vector<PaymentTransaction> PaymentQueue::GetTransactions() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return transactions_;
}
