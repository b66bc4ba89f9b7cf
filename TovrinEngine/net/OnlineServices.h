#pragma once
// The platform's online services as the engine and the game delegate reach
// them: the store bridge (product info and purchases), the analytics client
// and the in-game store's product table (the leaderboard viewer is
// Engine/loop/LeaderboardViewer.h). The game installs the real ones at
// launch; each may be absent, and every caller checks. Application thread
// only unless stated.

#include "core/containers/DynArray.h"
#include "core/text/NameString.h"

#include <cstdint>

// Who is told the result of each finished purchase (the GameDelegate): true
// means handled, and the platform's transaction is then finished.
class PurchaseResultReceiver {
public:
    virtual ~PurchaseResultReceiver() = default;
    virtual bool OnInAppPurchaseResult(const char* productId, bool success) = 0;
};

class StoreBridge {
public:
    virtual ~StoreBridge() = default;
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    // Reports the transactions that finished since the last call to the
    // receiver, each once (the per-frame step).
    virtual void ProcessTransactions(PurchaseResultReceiver& receiver) = 0;
    virtual bool CanMakePayments() = 0;
    virtual void DownloadProductInfo(const DynArray<NameString>& productIds) = 0;
    virtual bool IsProductInfoReady() = 0;
    // The product's price and its text in the store's currency; false when unknown.
    virtual bool GetProductPrice(const NameString& productId, float& price, NameString& priceText) = 0;
    virtual void RestorePurchases(int value) = 0;
    virtual void Purchase(const NameString& productId) = 0;
};

struct AnalyticsParameter {
    NameString name;
    NameString text;
    double number = 0.0;
    bool isNumber = false;
};

class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;
    virtual void EndSession() = 0;
    virtual void RestartSession() = 0;
    virtual void LogEvent(const char* name, const DynArray<AnalyticsParameter>& parameters) = 0;
};

// The game's in-game store: its product table, built from the project's
// store definition file.
class InGameStoreCatalogue {
public:
    virtual ~InGameStoreCatalogue() = default;
    // The product's price; false when the store does not know the product.
    virtual bool FindProductPrice(const NameString& productId, float& price) const = 0;
    // Appends the image file of every store item.
    virtual void AppendItemImageFiles(DynArray<NameString>& fileNames) const = 0;
};

struct OnlineServices {
    StoreBridge* storeBridge = nullptr;
    AnalyticsClient* analytics = nullptr;
    InGameStoreCatalogue* inGameStore = nullptr;
};

// Process-wide; the game fills it in at launch.
extern OnlineServices gOnlineServices;
