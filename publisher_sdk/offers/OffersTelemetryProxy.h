#pragma once
// The session's telemetry: built from each configuration the feed brings, it
// holds the streams the configuration switches on, in this order: web
// analytics ("e" events, "v" page views), affiliate ("a"), conversions ("o").
// Every OffersTelemetry operation is forwarded, with the same arguments, to
// each stream in order, synchronously; without a stream nothing happens.
//
// The affiliate and conversion streams send through the session's one
// fire-and-forget queue, which the proxy borrows (it must outlive the proxy).
//
// Main thread.

#include "publisher_sdk/offers/OfferRecords.h"
#include "publisher_sdk/offers/OffersTelemetry.h"

#include <memory>
#include <string>
#include <vector>

class DataStore;
class FireAndForgetManager;

class OffersTelemetryProxy : public OffersTelemetry {
public:
    // clientId: the anonymous user id the web analytics hits carry.
    OffersTelemetryProxy(const OfferConfigRef& config, const std::string& applicationId, DataStore& dataStore,
                         FireAndForgetManager& queue, const std::string& clientId);
    ~OffersTelemetryProxy() override;

    const OfferConfigRef& GetOfferConfig() const { return offerConfig_; }
    const std::vector<std::unique_ptr<OffersTelemetry>>& Streams() const { return streams_; }
    std::string BundleVersion() const { return OffersBundleVersion(); }

    void LogDisplayEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogReleaseEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogCloseEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogActivateEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogAppstoreOpenEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogWebpageOpenEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogInterstitialOpenEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogInterstitialCloseEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogInterstitialClickThruEventForOffer(const OfferData& offer, const nlohmann::json& data) override;
    void LogDisplayEventForGUI() override;
    void LogCloseEventForGUI() override;
    void LogEmbedOpenForUrl(const std::string& url) override;
    void LogEmbedCloseForUrl(const std::string& url) override;
    void LogEmbedActivateForGameId(const std::string& storeId) override;
    void LogEmbedActivateForUrl(const std::string& url) override;
    void LogEmbedActivateForFacebook() override;
    void LogEmbedActivateForTwitter() override;
    void LogSessionStartEventWithData(const nlohmann::json& data) override;
    void LogPurchaseConversionEventWithData(const nlohmann::json& conversion) override;
    void LogAdvertisingIdAvailabilityEvent() override;
    void FlushEvents() override;

private:
    template <typename Call>
    void Forward(Call call);

    OfferConfigRef offerConfig_;
    std::vector<std::unique_ptr<OffersTelemetry>> streams_;
};
using OffersTelemetryProxyRef = std::shared_ptr<OffersTelemetryProxy>;
