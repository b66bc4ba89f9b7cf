#pragma once
// The affiliate stream: a GET of "<apps host>/analytics/affiliate.php"
// through the session's fire-and-forget queue when an offer's store page or
// its interstitial's click-through opened (rows appstore open and
// click-through), and for the embedded web view's store and outside links.
// Parameters: "storeId", "tracker1", "tracker2" (the bundle identifier),
// "tracker3", "appId" (OfferParams and the two embed forms below). The
// embedded store request goes only where the product sheet exists.
//
// Main thread.

#include "publisher_sdk/offers/OffersTelemetry.h"

#include <map>
#include <optional>
#include <string>

class FireAndForgetManager;

class OffersTelemetryAffiliate : public OffersTelemetry {
public:
    static constexpr const char* kPath = "/analytics/affiliate.php";
    using Params = std::map<std::string, std::string>;

    // The two first arguments are not used.
    OffersTelemetryAffiliate(const std::string& appId, const std::string& bundleVersion, FireAndForgetManager& queue);

    // Whether the platform shows the store's product sheet (settable for tests).
    static bool DeviceSupportsEmbeddedAppStore();
    static void SetDeviceSupportsEmbeddedAppStore(bool supported);

    // None when "tracker3" or "appId" has no value (the request then goes without a query).
    static std::optional<Params> UrlParamsForOfferData(const OfferData& offer);
    static Params UrlParamsForEmbedStoreId(const std::string& storeId);
    static Params UrlParamsForEmbedUrl(const std::string& url);

    void LogAppstoreOpenEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogInterstitialClickThruEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogEmbedActivateForGameId(const std::string& storeId) override;
    void LogEmbedActivateForUrl(const std::string& url) override;

private:
    void Send(const std::optional<Params>& params);

    FireAndForgetManager& queue_;
};
