#pragma once
// LMSKProductInfo: the store's product information for the virtual currency
// sold on the SDK's pages. StartUpdating asks the store for the product ids
// of the session's setting 6 (a list of id strings); each product that
// arrives publishes its localized title, description and price as the page
// tokens "<id>_title", "<id>_desc" and "<id>_curr" ("invalid" when the
// store gave none). Only the answer to the latest request counts.
//
// The store is the platform's payment queue the session was given
// (LMPrivateSession::SetPaymentQueue); its answers arrive on the store's
// thread and are handed to the main queue. Main thread.

#include "platform/services/PaymentQueue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LMSKProductInfo {
public:
    enum UpdateState { UPDATE_NONE = 0, UPDATE_REQUESTING = 2, UPDATE_RECEIVED = 3 };

    static LMSKProductInfo& SharedInstance();
    static LMSKProductInfo* SharedInstanceIfExists();
    static void ReleaseSharedInstance();

    // Nothing without product ids in setting 6 or without a store.
    void StartUpdating();
    bool ProductInfoIsUpToDate() const { return updateState_ == UPDATE_RECEIVED; }
    int GetUpdateState() const { return updateState_; }
    const std::optional<std::vector<StoreProduct>>& Products() const { return products_; }
    // The first product of that id (exact), or nothing.
    std::optional<StoreProduct> ProductForProductId(const std::string& productId) const;
    // The answer to request number `request` (older requests are ignored).
    void ProductsRequestDidReceiveResponse(uint64_t request, const ProductsAnswer& answer);
    void SetReplacementTextForProduct(const StoreProduct& product);

    // The price in the product's currency ("$0.99", "€1.99", "1.99 CHF").
    static std::string PriceAsString(const StoreProduct& product);

private:
    LMSKProductInfo() = default;

    std::optional<std::vector<StoreProduct>> products_;
    int updateState_ = UPDATE_NONE;
    uint64_t currentRequest_ = 0;
};
