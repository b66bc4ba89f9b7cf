/*
 * Supplies the telemetry streams with their server addresses and the application's identity. The
 * addresses live in one shared record, which the session overwrites when it is configured; the
 * version and identifier are read from the main bundle on each call and fall back to "unknown".
 */
#include "publisher_sdk/offers/OffersTelemetry.h"

#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMHttpClient.h"

#include "platform/services/AdvertisingIdentifier.h"
#include "platform/services/BundleInfo.h"

OffersTelemetryHosts& OffersTelemetryHosts::Current()
{
    static OffersTelemetryHosts hosts;
    return hosts;
}

OffersTelemetryHosts OffersTelemetryHosts::OnHost(const std::string& baseUrl)
{
    OffersTelemetryHosts hosts;
    hosts.appsBaseUrl = baseUrl;
    hosts.analyticsBaseUrl = baseUrl;
    hosts.conversionServerUrl = baseUrl + "/ConversionTracker/";
    return hosts;
}

std::string OffersTelemetryHosts::AppsHost() const
{
    LMUrlParts parts;
    return LMUrl::Parse(appsBaseUrl, parts) ? parts.host : std::string();
}

namespace OffersTelemetryAddress {

std::optional<std::string> Secure(const std::string& address)
{
    LMUrlParts parts;
    if (!LMUrl::Parse(address, parts))
        return std::nullopt;
    if (parts.scheme == "http" && !LMUrl::IsLoopbackHost(parts.host))
        return "https" + address.substr(address.find(':'));
    return address;
}

}  // namespace OffersTelemetryAddress

std::string OffersBundleVersion()
{
    const BundleInfo& bundle = BundleInfo::Main();
    if (auto shortVersion = bundle.ObjectForInfoDictionaryKey(BundleInfo::kShortVersionKey))
        return *shortVersion;
    if (auto version = bundle.ObjectForInfoDictionaryKey(BundleInfo::kVersionKey))
        return *version;
    LMLog("[DodeviDOR] Error: Failed to find either the CFBundleShortVersionString or CFBundleVersion properties.  "
          "Please add the CFBundleShortVersionString and/or CFBundleVersion key and appropriate value(s) to the "
          "applications info.plist file.");
    return "unknown";
}

std::string OffersBundleIdentifier()
{
    return BundleInfo::Main().ObjectForInfoDictionaryKey(BundleInfo::kIdentifierKey).value_or("unknown");
}

std::optional<std::string> OffersAdvertisingIdentifier()
{
    return AdvertisingIdentifier::Current();
}
