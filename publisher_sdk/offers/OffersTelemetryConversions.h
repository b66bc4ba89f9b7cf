#pragma once
// The conversion stream: installs that came from offers in other games of
// the network. Two GETs through the session's fire-and-forget queue to the
// conversion server ("<server>conversionTracker/api-2_0/..."):
//
//   startEvent   once per installation, at the session's start
//                (trackingId, targetBundleId = this game)
//   storeEvent   when an offer's store page opened from this game
//                (trackingId, sourceBundleId = this game, targetBundleId, and
//                imageName, splitGroup, redirectURL when they have a value)
//
// Both need the advertising identifier; both set the store's
// "OffersTelemetryConversions_doneStart", after which no start event goes.
// A start event's answer (status 200, a JSON object with a non-empty
// "sourceId") is reported through the proxy as a purchase conversion.
//
// Main thread.

#include "publisher_sdk/offers/OffersTelemetry.h"

#include <string>

class DataStore;
class FireAndForgetManager;

class OffersTelemetryConversions : public OffersTelemetry {
public:
    static constexpr const char* kDoneStartKey = "OffersTelemetryConversions_doneStart";
    static constexpr const char* kStartEventPath = "conversionTracker/api-2_0/startEvent";
    static constexpr const char* kStoreEventPath = "conversionTracker/api-2_0/storeEvent";
    static constexpr size_t kMaxAnswerBytes = 16 * 1024;

    // proxy: the proxy that holds the stream (conversions are reported through it).
    OffersTelemetryConversions(std::string appId, std::string appName, std::string bundleVersion, DataStore& dataStore,
                               FireAndForgetManager& queue, OffersTelemetry& proxy);
    ~OffersTelemetryConversions() override;

    const std::string& ConversionServerUrl() const { return conversionServerUrl_; }
    // {"conversionServerUrl": non-empty text} replaces the server's address.
    void UpdateConversionServerUrlFromData(const nlohmann::json& data);

    void LogSessionStartEventWithData(const nlohmann::json& data) override;
    void LogAppstoreOpenEventForOffer(const OfferData& offer, const nlohmann::json& data) override;

    // An answer of the start event's request (bounded, JSON, "sourceId").
    void LogConversionWithBody(const std::string& body);

private:
    void MarkStartDone();

    std::string appId_;
    std::string appName_;
    std::string bundleVersion_;
    DataStore& dataStore_;
    FireAndForgetManager& queue_;
    OffersTelemetry& proxy_;
    std::string conversionServerUrl_;
};
