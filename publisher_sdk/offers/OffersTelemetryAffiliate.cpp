/*
 * Turns store, click-through and embed events into affiliate GETs. A logging method has a static
 * builder make the parameter map and hands it to Send, which joins the server address and the path
 * and passes the request to the queue. No event leaves anything behind for the next; the one
 * changeable setting is a flag shared by all instances in the process, which decides whether
 * embedded store activations are sent.
 */
#include "publisher_sdk/offers/OffersTelemetryAffiliate.h"

#include "publisher_sdk/offers/FireAndForget.h"
#include "publisher_sdk/offers/OfferRecords.h"
#include "publisher_sdk/offers/OfferURLHandler.h"

namespace {

bool gEmbeddedAppStore = true;

}  // namespace

OffersTelemetryAffiliate::OffersTelemetryAffiliate(const std::string&, const std::string&, FireAndForgetManager& queue)
    : queue_(queue)
{
}

bool OffersTelemetryAffiliate::DeviceSupportsEmbeddedAppStore()
{
    return gEmbeddedAppStore;
}

void OffersTelemetryAffiliate::SetDeviceSupportsEmbeddedAppStore(bool supported)
{
    gEmbeddedAppStore = supported;
}

std::optional<OffersTelemetryAffiliate::Params> OffersTelemetryAffiliate::UrlParamsForOfferData(const OfferData& offer)
{
    // Both start without a value, so an offer type that matches neither branch ends in nullopt.
    std::optional<std::string> tracker3, appId;
    if (offer.type == "apple" || offer.type == "weblink") {
        tracker3 = offer.identifier;
        appId = OfferURLHandler::AnyStoreIdFromAffiliateServerUrl(offer.href.value_or(""));
    } else if (offer.type == "interstitial") {
        tracker3 = offer.interstitialPackage;
        // The same field fills both parameters, so the check below passes or fails for both at
        // once.
        appId = offer.interstitialPackage;
    }
    if (!tracker3 || !appId)
        return std::nullopt;
    return Params{{"storeId", "a"},
                  {"tracker1", "kelvaro"},
                  {"tracker2", OffersBundleIdentifier()},
                  {"tracker3", *tracker3},
                  {"appId", *appId}};
}

OffersTelemetryAffiliate::Params OffersTelemetryAffiliate::UrlParamsForEmbedStoreId(const std::string& storeId)
{
    return Params{{"storeId", "a"},
                  {"tracker1", "kelvaroembed"},
                  {"tracker2", OffersBundleIdentifier()},
                  {"tracker3", "null"},
                  {"appId", storeId}};
}

OffersTelemetryAffiliate::Params OffersTelemetryAffiliate::UrlParamsForEmbedUrl(const std::string& url)
{
    return Params{{"storeId", "r"},
                  {"tracker1", "kelvaroembed"},
                  {"tracker2", OffersBundleIdentifier()},
                  {"tracker3", "null"},
                  {"appId", url}};
}

void OffersTelemetryAffiliate::Send(const std::optional<Params>& params)
{
    // The hosts are asked on each send, not stored at construction; without a usable address the
    // event is dropped.
    const auto base = OffersTelemetryAddress::Secure(OffersTelemetryHosts::Current().appsBaseUrl);
    if (!base)
        return;
    queue_.GetUrl(*base + kPath, params.value_or(Params()));
}

void OffersTelemetryAffiliate::LogAppstoreOpenEventForOffer(const OfferData& offer, const nlohmann::json&)
{
    Send(UrlParamsForOfferData(offer));
}

void OffersTelemetryAffiliate::LogInterstitialClickThruEventForOffer(const OfferData& offer, const nlohmann::json&)
{
    Send(UrlParamsForOfferData(offer));
}

void OffersTelemetryAffiliate::LogEmbedActivateForGameId(const std::string& storeId)
{
    // Only the store id form depends on the flag; the URL form below is sent whatever its value.
    if (DeviceSupportsEmbeddedAppStore())
        Send(UrlParamsForEmbedStoreId(storeId));
}

void OffersTelemetryAffiliate::LogEmbedActivateForUrl(const std::string& url)
{
    Send(UrlParamsForEmbedUrl(url));
}
