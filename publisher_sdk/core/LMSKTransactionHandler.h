#pragma once
// LMSKTransactionHandler: the SDK's observer of the store's payment queue.
// It starts a payment for a product of LMSKProductInfo and passes each
// completed purchase's receipt, in base64, to the social host: a POST of
// {"productID": ..., "receipt": ...} to "<social root>buy_virtual_currency.luid"
// on the session's post queue. The queue keeps the report in its file at
// once, so the transaction is finished on the store only after its receipt
// is safe on disk; a report the host does not take is sent again, also
// after a restart. Every transaction of a batch is reported: each purchase
// to the host (the last one of a batch also to the observer, which shows
// it and must not post it again), each failure to the observer.
//
// The observer is not retained. Store callbacks arrive on the store's thread
// and are handed to the main queue. Main thread.

#include "platform/services/PaymentQueue.h"

#include <optional>
#include <string>
#include <vector>

struct LMError;

// The screen that follows a purchase.
class LMSKTransactionObserver {
public:
    virtual ~LMSKTransactionObserver() = default;
    // error: the failure or null; base64Receipt: the receipt of a purchase.
    virtual void TransactionFinishedWithError(const LMError* error, bool wasCancelled, const std::string& productId,
                                              const std::optional<std::string>& base64Receipt) = 0;
};

class LMSKTransactionHandler : private PaymentTransactionObserver {
public:
    static constexpr const char* kReceiptPath = "buy_virtual_currency.luid";

    // Made on first use; observes the session's payment queue from then on.
    static LMSKTransactionHandler& SharedInstance();
    static LMSKTransactionHandler* SharedInstanceIfExists();
    static bool CheckForSharedInstance() { return SharedInstanceIfExists() != nullptr; }
    // Stops observing (waiting for a call in progress) and forgets it.
    static void ReleaseSharedInstance();

    void SetDelegate(LMSKTransactionObserver* observer) { delegate_ = observer; }
    // The products are known and the store allows payments.
    bool CanMakePayments() const;
    // CanMakePayments and no payment of this handler in progress.
    bool CanInitiateTransaction() const { return CanMakePayments() && !currentPayment_; }
    // Nothing for an unknown product id.
    void InitiateTransactionWithId(const std::string& productId);
    const std::optional<std::string>& CurrentPayment() const { return currentPayment_; }

    // Main thread: a batch of updated transactions, in the store's order.
    void PaymentQueueUpdatedTransactionsOnMain(const std::vector<PaymentTransaction>& transactions);
    // Standard base64 with padding.
    static std::string Base64ForData(const std::string& bytes);
    // The receipt report's body.
    static std::string ReceiptReportBody(const std::string& productId, const std::string& base64Receipt);

private:
    LMSKTransactionHandler();
    ~LMSKTransactionHandler() override;
    // Store thread.
    void PaymentQueueUpdatedTransactions(const std::vector<PaymentTransaction>& transactions) override;
    // The receipt report on the post queue (in its file); false without a queue.
    bool PostReceipt(const PaymentTransaction& transaction, const std::string& base64Receipt);
    void TransactionFailed(const PaymentTransaction& transaction);

    LMSKTransactionObserver* delegate_ = nullptr;
    std::optional<std::string> currentPayment_;
    PaymentQueue* queue_ = nullptr;
};
