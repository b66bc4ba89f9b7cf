/*
 * Sells products through the platform's payment queue and hands the results to the game. Engine
 * calls enter the facade, which adds the suffix and has nothing to forward to until Create has
 * made the interface. The interface guards its product entries, request state and collected
 * updates with one lock, because answers arrive on another thread. Product information must have
 * arrived before a price or a purchase works, since both look the product up first.
 */
#include "game/online/InAppStore.h"

#include "core/base/GameConsole.h"

#include <cstdio>
#include <utility>

namespace {

// The price as the store's currency shows it; dollars, euros and pounds by
// their sign, other currencies by their code.
std::string FormatPrice(double price, const std::string& currency)
{
    // At most 63 bytes and the ending zero fit, and an unlisted currency adds at most eight bytes
    // of its code: 1.99 in "CHF" gives "1.99 CHF".
    char text[64];
    if (currency == "USD")
        std::snprintf(text, sizeof(text), "$%.2f", price);
    else if (currency == "EUR")
        std::snprintf(text, sizeof(text), "%.2f \xE2\x82\xAC", price);
    else if (currency == "GBP")
        std::snprintf(text, sizeof(text), "\xC2\xA3%.2f", price);
    else
        std::snprintf(text, sizeof(text), "%.2f %.8s", price, currency.c_str());
    return text;
}

}  // namespace

// --- InAppStoreProductEntry -----------------------------------------------------------------------------------

InAppStoreProductEntry::InAppStoreProductEntry(const StoreProduct& product)
    : product_(product), localizedPrice_(FormatPrice(product.price, product.currencyCode))
{
}

// --- InAppStoreInterface --------------------------------------------------------------------------------------

InAppStoreInterface::InAppStoreInterface(PaymentQueue& queue) : queue_(queue)
{
    // Done last in the construction: updates may arrive from here on, and they need the lock and
    // the array, which are built by now.
    queue_.AddObserver(this);
}

InAppStoreInterface::~InAppStoreInterface()
{
    queue_.RemoveObserver(this);
    // A products answer may still be on its way: it must not reach a gone interface.
    queue_.Sync();
}

bool InAppStoreInterface::CanMakePayments() const
{
    return queue_.CanMakePayments();
}

bool InAppStoreInterface::ProductInfoReady() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return productInfoReadyFlag_ == PRODUCT_INFO_READY;
}

uint32_t InAppStoreInterface::GetProductInfoState() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return productInfoReadyFlag_;
}

void InAppStoreInterface::DownloadProductInfo(const std::set<std::string>& ids)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Testing and setting under one lock lets a single request through. Once the state is
        // ready, calls return here too, so a later set with other ids is not requested.
        if (productInfoReadyFlag_ != PRODUCT_INFO_NONE)
            return;
        productInfoReadyFlag_ = PRODUCT_INFO_REQUESTED;
    }
    // Called with the lock released, because the answer handlers take it themselves and a
    // std::mutex must not be locked twice by one thread. The captured this stays valid because the
    // destructor waits for the queue.
    queue_.RequestProducts(ids, [this](const ProductsAnswer& answer) {
        if (answer.failed)
            RequestDidFailWithError(answer.error);
        else
            ProductsRequestDidReceiveResponse(answer);
        RequestDidFinish();
    });
}

void InAppStoreInterface::ProductsRequestDidReceiveResponse(const ProductsAnswer& answer)
{
    std::lock_guard<std::mutex> hold(lock_);
    // An entry already held is kept, so a repeated id keeps its first price. The state becomes
    // ready even when the answer lists no products.
    for (const StoreProduct& product : answer.products)
        if (products_.find(product.id) == products_.end())
            products_.emplace(product.id, InAppStoreProductEntry(product));
    productInfoReadyFlag_ = PRODUCT_INFO_READY;
}

void InAppStoreInterface::RequestDidFailWithError(const std::string& error)
{
    gConsole.PrintWarningf(CHANNEL_ENGINE, "InAppStore: the product information request failed: %s", error.c_str());
    // The request is over: the game may ask again.
    std::lock_guard<std::mutex> hold(lock_);
    productInfoReadyFlag_ = PRODUCT_INFO_NONE;
}

void InAppStoreInterface::RequestDidFinish()
{
    gConsole.Printf(SEVERITY_DEBUG, CHANNEL_ENGINE, "InAppStore: requestDidFinish");
}

bool InAppStoreInterface::GetProductPrice(const std::string& id, float& price, std::string& text) const
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = products_.find(id);
    // An unknown id clears the text but leaves price as the caller had it.
    if (found == products_.end()) {
        text.clear();
        return false;
    }
    price = float(found->second.GetProduct().price);
    text = found->second.GetLocalizedPrice();
    return true;
}

bool InAppStoreInterface::Purchase(const std::string& id)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Entries are added but never removed one by one, so a product found here is still known
        // after the lock is released.
        if (products_.find(id) == products_.end())
            return false;
    }
    return queue_.AddPayment(id);
}

void InAppStoreInterface::RestoreCompletedTransactions()
{
    queue_.RestoreCompletedTransactions();
}

void InAppStoreInterface::PaymentQueueUpdatedTransactions(const std::vector<PaymentTransaction>& transactions)
{
    std::lock_guard<std::mutex> hold(lock_);
    transactionArray_.insert(transactionArray_.end(), transactions.begin(), transactions.end());
}

void InAppStoreInterface::ProcessTransactionCallbacks(PurchaseResultReceiver& receiver, const std::string& suffix)
{
    std::vector<PaymentTransaction> updates;
    {
        // The swap leaves an empty array for updates that arrive while the receiver runs; they
        // wait for the next call.
        std::lock_guard<std::mutex> hold(lock_);
        updates.swap(transactionArray_);
    }
    // The receiver runs outside the lock: it may call back into the store.
    for (const PaymentTransaction& transaction : updates) {
        std::string id = transaction.productId.substr(0, InAppStore::kMaxProductIdBytes);
        // With the suffix ".x", "coins.x" becomes "coins". An id that is no longer than the suffix
        // is left whole, so this cut never produces an empty id.
        if (!suffix.empty() && id.size() > suffix.size() &&
            id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
            id.resize(id.size() - suffix.size());
        bool success = false;
        switch (transaction.state) {
        case TransactionState::Purchased:
        case TransactionState::Restored: success = true; break;
        case TransactionState::Failed: success = false; break;
        // This continue belongs to the for loop, so the receiver is not called and the transaction
        // is not finished.
        case TransactionState::Purchasing: continue;
        }
        const bool handled = receiver.OnInAppPurchaseResult(id.c_str(), success);
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "InAppStore: %s %s; %s", id.c_str(),
                        TransactionStateName(transaction.state),
                        handled ? "the game took it, the transaction is finished" : "the game did not take it");
        // A failed transaction is finished as well once the receiver has taken it; success plays
        // no part here.
        if (handled)
            queue_.FinishTransaction(transaction.id);
    }
}

// --- InAppStore -----------------------------------------------------------------------------------------------------

InAppStore::InAppStore(PaymentQueue* queue, std::string productIdSuffix, Catalogue catalogue)
    : queue_(queue), suffix_(std::move(productIdSuffix)), catalogue_(std::move(catalogue))
{
}

InAppStore::~InAppStore()
{
    Destroy();
}

void InAppStore::Create()
{
    if (!queue_ || interface_)
        return;
    // The catalogue is set before the interface exists, so the queue has its products before the
    // interface can request them.
    if (catalogue_)
        queue_->SetProducts(catalogue_());
    interface_ = std::make_unique<InAppStoreInterface>(*queue_);
}

void InAppStore::Destroy()
{
    // The interface's destructor leaves the queue and waits for it. Unprocessed updates and
    // downloaded product entries go with it, so a later Create starts with none.
    interface_.reset();
}

void InAppStore::ProcessTransactions(PurchaseResultReceiver& receiver)
{
    if (interface_)
        interface_->ProcessTransactionCallbacks(receiver, suffix_);
}

bool InAppStore::CanMakePayments()
{
    return interface_ && interface_->CanMakePayments();
}

void InAppStore::DownloadProductInfo(const DynArray<NameString>& productIds)
{
    if (!interface_)
        return;
    // The set merges ids that are listed twice.
    std::set<std::string> ids;
    for (const NameString& id : productIds)
        ids.insert(std::string(id.Get()) + suffix_);
    interface_->DownloadProductInfo(ids);
}

bool InAppStore::IsProductInfoReady()
{
    return interface_ && interface_->ProductInfoReady();
}

bool InAppStore::GetProductPrice(const NameString& productId, float& price, NameString& priceText)
{
    // The text stays empty without an interface or for an unknown product, so priceText is
    // overwritten in either case while price keeps the caller's value.
    std::string text;
    const bool known = interface_ && interface_->GetProductPrice(std::string(productId.Get()) + suffix_, price, text);
    priceText = NameString(text.c_str());
    return known;
}

void InAppStore::RestorePurchases(int /*value*/)
{
    // The store's restore is not offered to the game.
}

void InAppStore::Purchase(const NameString& productId)
{
    if (interface_ && !interface_->Purchase(std::string(productId.Get()) + suffix_))
        gConsole.PrintWarningf(CHANNEL_ENGINE,
                               "InAppStore: %s cannot be bought (unknown product or payments not allowed)",
                               productId.Get());
}
