#pragma once
// What the offers module reports about offers: one interface, OffersTelemetry,
// whose operations the offer records, the GUI controller, the interstitial
// and the embedded web view call on the session's OffersTelemetryProxy
// (OffersTelemetryProxy.h), which forwards each to the streams the feed's
// configuration switches on: web analytics (OffersTelemetryGoogle.h),
// affiliate (OffersTelemetryAffiliate.h) and conversions
// (OffersTelemetryConversions.h). Every operation does nothing unless a
// stream overrides it; OffersTelemetryNull is the interface doing nothing.
//
// "data" is the activation dictionary of a bubble: {"index", "iconIndex"}
// (the display event carries "index" only); it travels unchanged.
//
// Where the streams send: OffersTelemetryHosts, settings of the session. A
// stream's address keeps https; an http address is used as it is only for
// this machine (127.0.0.1, localhost), any other becomes https.
//
// Main thread.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

class OfferData;

class OffersTelemetry {
public:
    virtual ~OffersTelemetry() = default;

    virtual void LogDisplayEventForOffer(const OfferData&, const nlohmann::json& /*data*/) {}
    virtual void LogReleaseEventForOffer(const OfferData&, const nlohmann::json&) {}
    virtual void LogCloseEventForOffer(const OfferData&, const nlohmann::json&) {}
    virtual void LogActivateEventForOffer(const OfferData&, const nlohmann::json&) {}
    virtual void LogAppstoreOpenEventForOffer(const OfferData&, const nlohmann::json&) {}
    virtual void LogWebpageOpenEventForOffer(const OfferData&, const nlohmann::json&) {}
    virtual void LogInterstitialOpenEventForOffer(const OfferData&, const nlohmann::json&) {}
    virtual void LogInterstitialCloseEventForOffer(const OfferData&, const nlohmann::json&) {}
    virtual void LogInterstitialClickThruEventForOffer(const OfferData&, const nlohmann::json&) {}
    virtual void LogDisplayEventForGUI() {}
    virtual void LogCloseEventForGUI() {}
    virtual void LogEmbedOpenForUrl(const std::string& /*url*/) {}
    virtual void LogEmbedCloseForUrl(const std::string&) {}
    virtual void LogEmbedActivateForGameId(const std::string& /*storeId*/) {}
    virtual void LogEmbedActivateForUrl(const std::string&) {}
    virtual void LogEmbedActivateForFacebook() {}
    virtual void LogEmbedActivateForTwitter() {}
    // data: {"conversionServerUrl"} or null.
    virtual void LogSessionStartEventWithData(const nlohmann::json& /*data*/) {}
    virtual void LogPurchaseConversionEventWithData(const nlohmann::json& /*conversion*/) {}
    virtual void LogAdvertisingIdAvailabilityEvent() {}
    virtual void FlushEvents() {}
};

class OffersTelemetryNull : public OffersTelemetry {};

// The streams' servers (settings; defaults for a session not told).
struct OffersTelemetryHosts {
    // The publisher's apps host: the affiliate endpoint and offers links.
    std::string appsBaseUrl = "https://apps.lumeret.test";
    // The web analytics collector (hits go to "<base>/collect").
    std::string analyticsBaseUrl = "https://analytics.lumeret.test";
    // The tracking id when the configuration names none.
    std::string defaultTrackingId = "LM-10000000-1";
    // The conversion server's root, ending in "/".
    std::string conversionServerUrl = "https://conversions.lumeret.test:8080/ConversionTracker/";
    // The public web host of the store's application pages (offer links).
    std::string appStoreWebHost = "apps.store.test";

    // Every stream to one host ("https://host[:port]", or http to this
    // machine): its affiliate endpoint, "/collect" and "/ConversionTracker/".
    static OffersTelemetryHosts OnHost(const std::string& baseUrl);
    // The module's hosts (main thread; set before the session starts).
    static OffersTelemetryHosts& Current();
    // The host of appsBaseUrl.
    std::string AppsHost() const;
};

namespace OffersTelemetryAddress {

// The address as it is sent: an http address to another machine than this
// one becomes https; anything that is no http(s) address is none.
std::optional<std::string> Secure(const std::string& address);

}  // namespace OffersTelemetryAddress

// The application's version: the main bundle's short version, else its
// version, else "unknown" (with one console line).
std::string OffersBundleVersion();
// The application's identifier, "unknown" when the bundle has none.
std::string OffersBundleIdentifier();
// The platform's advertising identifier; none when there is none or the
// user limits ad tracking.
std::optional<std::string> OffersAdvertisingIdentifier();
