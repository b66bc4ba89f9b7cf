#pragma once
// Real-money purchases: the facade InAppStore is the engine's store bridge
// (StoreBridge, net/OnlineServices.h); it forwards to one InAppStoreInterface,
// which talks to the platform's payment queue (PaymentQueue.h), keeps the
// product information it downloaded (one InAppStoreProductEntry per product)
// and collects transaction updates until the game processes them, once per
// frame, on the application thread.
//
// Product information: not requested (0), requested (1), ready (2). Only one
// request runs at a time; a request that fails sets the state back to 0
// (logged), so the game can ask again.
//
// Processing (ProcessTransactionCallbacks): the updates collected since the
// last frame are taken out under the lock; the receiver is then called
// outside it, in arrival order, once per purchased, restored or failed
// transaction (one still purchasing is passed over: its later update comes
// again). A transaction whose receiver answers true is finished; otherwise it
// stays in the payment queue and is reported again at the next start. The
// receiver may call back into the store (a purchase, a price).
//
// The product id suffix, when set, is appended to every identifier sent to
// the platform and cut off identifiers that come back.
//
// Threads: the facade on the application thread; the platform's answers
// arrive on its store thread and only touch the interface under its lock.

#include "net/OnlineServices.h"
#include "platform/services/PaymentQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class InAppStoreProductEntry {
public:
    InAppStoreProductEntry() = default;
    explicit InAppStoreProductEntry(const StoreProduct& product);
    const StoreProduct& GetProduct() const { return product_; }
    // The price as display text in the product's currency ("$1.99").
    const std::string& GetLocalizedPrice() const { return localizedPrice_; }

private:
    StoreProduct product_;
    std::string localizedPrice_;
};

class InAppStoreInterface : public PaymentTransactionObserver {
public:
    enum ProductInfoState : uint32_t { PRODUCT_INFO_NONE = 0, PRODUCT_INFO_REQUESTED = 1, PRODUCT_INFO_READY = 2 };

    // Registers with the queue; its unfinished transactions arrive as updates.
    explicit InAppStoreInterface(PaymentQueue& queue);
    ~InAppStoreInterface() override;

    bool CanMakePayments() const;
    bool ProductInfoReady() const;
    uint32_t GetProductInfoState() const;
    void DownloadProductInfo(const std::set<std::string>& ids);
    bool GetProductPrice(const std::string& id, float& price, std::string& text) const;
    bool Purchase(const std::string& id);
    void RestoreCompletedTransactions();
    void ProcessTransactionCallbacks(PurchaseResultReceiver& receiver, const std::string& suffix);

    // --- the platform's answers (its store thread) ------------------------------------------
    void ProductsRequestDidReceiveResponse(const ProductsAnswer& answer);
    void RequestDidFailWithError(const std::string& error);
    void RequestDidFinish();
    void PaymentQueueUpdatedTransactions(const std::vector<PaymentTransaction>& transactions) override;

private:
    PaymentQueue& queue_;
    mutable std::mutex lock_;
    std::vector<PaymentTransaction> transactionArray_;
    std::map<std::string, InAppStoreProductEntry> products_;
    uint32_t productInfoReadyFlag_ = PRODUCT_INFO_NONE;
};

class InAppStore : public StoreBridge {
public:
    static constexpr size_t kMaxProductIdBytes = 255;

    // What the platform's store sells, asked when the interface is created
    // (the launch makes it from the in-game store's items).
    using Catalogue = std::function<std::vector<StoreProduct>()>;

    // queue: the platform's payment queue (null: no store on this platform).
    explicit InAppStore(PaymentQueue* queue, std::string productIdSuffix = std::string(),
                        Catalogue catalogue = Catalogue());
    ~InAppStore() override;

    void Create();
    void Destroy();
    bool HasInterface() const { return interface_ != nullptr; }
    InAppStoreInterface* GetInterface() const { return interface_.get(); }

    // --- StoreBridge (application thread) ------------------------------------------------------
    void Init() override { Create(); }
    void Shutdown() override { Destroy(); }
    void ProcessTransactions(PurchaseResultReceiver& receiver) override;
    bool CanMakePayments() override;
    void DownloadProductInfo(const DynArray<NameString>& productIds) override;
    bool IsProductInfoReady() override;
    bool GetProductPrice(const NameString& productId, float& price, NameString& priceText) override;
    void RestorePurchases(int value) override;
    void Purchase(const NameString& productId) override;

private:
    PaymentQueue* queue_;
    std::string suffix_;
    Catalogue catalogue_;
    std::unique_ptr<InAppStoreInterface> interface_;
};
