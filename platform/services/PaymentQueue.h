#pragma once
// The phone's store (payment queue and product catalogue) on this platform.
// The device's side says what the store holds and answers: its products (the
// launch makes them from the game's store definition file), whether the user
// may pay, whether a products request fails, and how each purchase ends
// (purchased, failed or restored: a default, the launch setting "Store
// purchase outcome", and a list of next outcomes that a scripted input line
// "store-outcome <outcome>" adds to).
//
// The application's side: products requests, payments, finishing and
// restoring transactions. A payment is reported to the observers twice:
// first as purchasing (at once), then with its outcome (on the store's
// thread). A transaction stays in the queue until it is finished; an
// unfinished one is reported again to every observer that is added (as the
// platform reports unfinished transactions of an earlier run at start-up).
//
// Threads: any thread; observers and products answers are called on the
// store's own thread ("StoreKit"), never under the queue's lock. Sync waits
// for the store's thread (tests).

#include "platform/services/DispatchQueue.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class PlatformCallLog;

enum class TransactionState { Purchasing, Purchased, Failed, Restored };

// "purchased", "failed", "restored"; false for another text.
bool ParsePurchaseOutcome(const std::string& text, TransactionState& out);
const char* TransactionStateName(TransactionState state);

struct PaymentTransaction {
    uint64_t id = 0;
    std::string productId;
    TransactionState state = TransactionState::Purchasing;
    // The store's receipt of a purchased or restored transaction (bytes, as
    // the store signs them; empty before): "receipt <id> <product id>" here.
    std::string receipt;
};

struct StoreProduct {
    std::string id;
    std::string title;
    double price = 0.0;
    std::string currencyCode = "USD";
};

class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void PaymentQueueUpdatedTransactions(const std::vector<PaymentTransaction>& transactions) = 0;
};

struct ProductsAnswer {
    bool failed = false;
    std::string error;  // when failed
    std::vector<StoreProduct> products;
    std::vector<std::string> invalidIds;
};

class PaymentQueue {
public:
    PaymentQueue();
    ~PaymentQueue();

    // --- the device's side ----------------------------------------------------------------
    void SetProducts(std::vector<StoreProduct> products);
    void SetCanMakePayments(bool allowed);
    void SetDefaultOutcome(TransactionState outcome);
    // The outcome of the next payment that has none yet (then the default again).
    void QueueOutcome(TransactionState outcome);
    // Non-empty: products requests fail with this error.
    void SetProductsRequestError(const std::string& error);
    // A transaction left unfinished by an earlier run (reported to observers).
    void AddUnfinishedTransaction(const std::string& productId, TransactionState state);
    void SetCallLog(PlatformCallLog* log) { log_ = log; }

    // --- the application's side -----------------------------------------------------------------
    bool CanMakePayments() const;
    // Reports the unfinished transactions to it on the store's thread.
    void AddObserver(PaymentTransactionObserver* observer);
    // After this returns the observer is not called again.
    void RemoveObserver(PaymentTransactionObserver* observer);
    void RequestProducts(const std::set<std::string>& ids, std::function<void(const ProductsAnswer&)> done);
    // False when the product is not in the catalogue.
    bool AddPayment(const std::string& productId);
    void FinishTransaction(uint64_t id);
    // Every product bought before comes back as a restored transaction.
    void RestoreCompletedTransactions();
    std::vector<PaymentTransaction> GetTransactions() const;

    void Sync() { queue_.Sync(); }

private:
    // Posts the delivery to the store's thread.
    void Notify(std::vector<PaymentTransaction> transactions, PaymentTransactionObserver* only = nullptr);
    // The store's thread: calls the observers (outside the queue's lock).
    void Deliver(const std::vector<PaymentTransaction>& transactions, PaymentTransactionObserver* only);
    void Record(const std::string& call) const;

    mutable std::mutex lock_;
    std::vector<StoreProduct> products_;
    bool canMakePayments_ = true;
    TransactionState defaultOutcome_ = TransactionState::Purchased;
    std::vector<TransactionState> nextOutcomes_;
    std::string productsError_;
    std::vector<PaymentTransaction> transactions_;  // unfinished
    std::set<std::string> bought_;
    std::vector<PaymentTransactionObserver*> observers_;
    uint64_t nextId_ = 1;
    PlatformCallLog* log_ = nullptr;
    std::mutex notifyLock_;  // held while observers are called: RemoveObserver waits for it
    DispatchQueue queue_;
};
