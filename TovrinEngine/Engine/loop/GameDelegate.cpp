/*
 * Default behaviour of the game delegate for purchases, prices and the leaderboard viewer. Store
 * requests pass through to the bridge in gOnlineServices, and its finished purchases come back
 * through BeginFrame, which lets the game judge each result before analytics hears of it. The
 * services are optional: without a bridge, requests do nothing and queries answer false.
 */
#include "Engine/loop/GameDelegate.h"

#include "Engine/loop/LeaderboardViewer.h"
#include "net/OnlineServices.h"

GameDelegate::~GameDelegate()
{
    // The delegate owns the viewer made in OnInit; it outlives OnClose and goes only here.
    delete leaderboardViewer_;
}

bool GameDelegate::OnInAppPurchaseResult(const char* productId, bool success)
{
    const NameString product(productId);
    // The game's answer decides, not success: a failed purchase it accepts is still logged, as
    // InAppFailure, while a false answer skips analytics and goes back to the caller.
    const bool answer = OnPurchaseCompleted(product, success);
    if (!answer)
        return answer;
    DynArray<AnalyticsParameter> parameters;
    AnalyticsParameter& id = parameters.AddDefault();
    id.name = "ProductId";
    id.text = product;
    float price = 0.0f;
    // Without a known price the event is still sent, with ProductId alone.
    if (gOnlineServices.inGameStore && gOnlineServices.inGameStore->FindProductPrice(product, price)) {
        AnalyticsParameter& priceParameter = parameters.AddDefault();
        priceParameter.name = "Price";
        priceParameter.number = double(price);
        priceParameter.isNumber = true;
    }
    if (gOnlineServices.analytics)
        gOnlineServices.analytics->LogEvent(success ? "InAppSuccess" : "InAppFailure", parameters);
    return true;
}

void GameDelegate::OnInit()
{
    // A repeated OnInit keeps the existing viewer. The factory is virtual, so it is called here,
    // where a derived class's override is reached, and not from a constructor.
    if (!leaderboardViewer_)
        leaderboardViewer_ = CreateLeaderboardViewer();
    if (gOnlineServices.storeBridge)
        gOnlineServices.storeBridge->Init();
}

void GameDelegate::OnClose()
{
    if (gOnlineServices.storeBridge)
        gOnlineServices.storeBridge->Shutdown();
}

namespace {

// The delegate as the store bridge's receiver of purchase results.
class DelegateReceiver : public PurchaseResultReceiver {
public:
    explicit DelegateReceiver(GameDelegate& delegate) : delegate_(delegate) {}
    bool OnInAppPurchaseResult(const char* productId, bool success) override
    {
        return delegate_.OnInAppPurchaseResult(productId, success);
    }

private:
    GameDelegate& delegate_;
};

}  // namespace

// The per-frame transaction step: the store's finished purchases reach
// OnInAppPurchaseResult, once each.
bool GameDelegate::BeginFrame()
{
    if (gOnlineServices.storeBridge) {
        // The receiver lives only for this call and holds a plain reference to the delegate. An
        // override of BeginFrame that does not call this one leaves finished purchases
        // undelivered.
        DelegateReceiver receiver(*this);
        gOnlineServices.storeBridge->ProcessTransactions(receiver);
    }
    return true;
}

void GameDelegate::CollectExtraFiles(int, DynArray<NameString>& fileNames)
{
    if (gOnlineServices.inGameStore)
        gOnlineServices.inGameStore->AppendItemImageFiles(fileNames);
}

bool GameDelegate::CanMakePayments()
{
    return gOnlineServices.storeBridge && gOnlineServices.storeBridge->CanMakePayments();
}

void GameDelegate::DownloadProductInfo(const DynArray<NameString>& productIds)
{
    if (gOnlineServices.storeBridge)
        gOnlineServices.storeBridge->DownloadProductInfo(productIds);
}

bool GameDelegate::IsProductInfoReady()
{
    return gOnlineServices.storeBridge && gOnlineServices.storeBridge->IsProductInfoReady();
}

bool GameDelegate::GetProductPrice(const char* productId, float& price, NameString& priceText)
{
    // Without a bridge, price and priceText stay as the caller set them.
    return gOnlineServices.storeBridge &&
           gOnlineServices.storeBridge->GetProductPrice(NameString(productId), price, priceText);
}

void GameDelegate::RestorePurchases(int value)
{
    if (gOnlineServices.storeBridge)
        gOnlineServices.storeBridge->RestorePurchases(value);
}

void GameDelegate::Purchase(const char* productId)
{
    if (gOnlineServices.storeBridge)
        gOnlineServices.storeBridge->Purchase(NameString(productId));
}
