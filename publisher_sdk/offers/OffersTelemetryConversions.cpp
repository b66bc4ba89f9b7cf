/*
 * Tells the conversion server that this game started or opened an offer's store page, and turns
 * the answer to a start into a purchase conversion. Requests leave through the queue without a
 * callback; answers come back as notifications, which the constructor's observer filters and
 * passes to LogConversionWithBody, and that calls the proxy. Both requests share one server
 * address, which session data can replace, so a store event logged before the session start uses
 * the address from construction.
 */
#include "publisher_sdk/offers/OffersTelemetryConversions.h"

#include "publisher_sdk/offers/FireAndForget.h"
#include "publisher_sdk/offers/OfferRecords.h"

#include "publisher_sdk/core/terms/DataStore.h"

#include "platform/services/NotificationCenter.h"

OffersTelemetryConversions::OffersTelemetryConversions(std::string appId, std::string appName,
                                                       std::string bundleVersion, DataStore& dataStore,
                                                       FireAndForgetManager& queue, OffersTelemetry& proxy)
    : appId_(std::move(appId)), appName_(std::move(appName)), bundleVersion_(std::move(bundleVersion)),
      dataStore_(dataStore), queue_(queue), proxy_(proxy),
      conversionServerUrl_(OffersTelemetryHosts::Current().conversionServerUrl)
{
    // The observer is registered under this and its lambda captures this, so the destructor has to
    // remove it before the object is gone.
    NotificationCenter::Default().AddObserver(this, std::string(), &queue_, [this](const Notification& notification) {
        const nlohmann::json& info = notification.userInfo;
        if (!info.is_object())
            return;
        const auto url = info.find("url");
        const auto status = info.find("status");
        const auto body = info.find("body");
        // The path is matched as a substring, so host and query may vary; the answer to a store
        // event falls out here.
        if (url == info.end() || !url->is_string() ||
            url->get<std::string>().find(kStartEventPath) == std::string::npos)
            return;
        if (status == info.end() || !status->is_number_integer() || status->get<int>() != 200)
            return;
        if (body == info.end() || !body->is_string() || body->get<std::string>().empty())
            return;
        LogConversionWithBody(body->get<std::string>());
    });
}

OffersTelemetryConversions::~OffersTelemetryConversions()
{
    NotificationCenter::Default().RemoveObserver(this);
}

void OffersTelemetryConversions::UpdateConversionServerUrlFromData(const nlohmann::json& data)
{
    if (!data.is_object())
        return;
    const auto url = data.find("conversionServerUrl");
    if (url != data.end() && url->is_string() && !url->get<std::string>().empty())
        conversionServerUrl_ = url->get<std::string>();
}

void OffersTelemetryConversions::MarkStartDone()
{
    dataStore_.Set(kDoneStartKey, LMValue::Bool(true));
    dataStore_.WriteToFileAndWait(false);
}

void OffersTelemetryConversions::LogSessionStartEventWithData(const nlohmann::json& data)
{
    // Done before the early returns, so a new address also serves later store events when no start
    // event is due.
    UpdateConversionServerUrlFromData(data);
    // Without an identifier the method leaves before the flag is set, so a later session can still
    // send the start event.
    const auto trackingId = OffersAdvertisingIdentifier();
    if (!trackingId)
        return;
    const LMValue done = dataStore_.Get(kDoneStartKey);
    if (done.IsNumber() && done.AsBool())
        return;
    if (const auto server = OffersTelemetryAddress::Secure(conversionServerUrl_))
        queue_.GetUrl(*server + kStartEventPath, {{"trackingId", *trackingId}, {"targetBundleId", appId_}});
    MarkStartDone();
}

void OffersTelemetryConversions::LogAppstoreOpenEventForOffer(const OfferData& offer, const nlohmann::json& data)
{
    const auto trackingId = OffersAdvertisingIdentifier();
    if (!trackingId)
        return;
    // An iconIndex that is absent, negative or not an integer becomes 0. An index of 2 with two
    // bundles fails the bounds check below, and imageName is left out.
    uint64_t icon = 0;
    if (data.is_object() && data.contains("iconIndex") && data["iconIndex"].is_number_integer() &&
        data["iconIndex"].get<int64_t>() >= 0)
        icon = data["iconIndex"].get<uint64_t>();
    std::map<std::string, std::string> params = {
        {"trackingId", *trackingId}, {"sourceBundleId", appId_}, {"targetBundleId", offer.targetBundleId.value_or("")}};
    if (icon < offer.imageBundles.size() && offer.imageBundles[icon]->imageName)
        params["imageName"] = *offer.imageBundles[icon]->imageName;
    if (offer.splitGroup)
        params["splitGroup"] = *offer.splitGroup;
    if (offer.affiliateRedirectUrl)
        params["redirectURL"] = *offer.affiliateRedirectUrl;
    if (const auto server = OffersTelemetryAddress::Secure(conversionServerUrl_))
        queue_.GetUrl(*server + kStoreEventPath, params);
    MarkStartDone();
}

void OffersTelemetryConversions::LogConversionWithBody(const std::string& body)
{
    // Checked before parsing: a body of 16384 bytes passes, one of 16385 is dropped.
    if (body.size() > kMaxAnswerBytes)
        return;
    // With exceptions turned off, malformed text gives a discarded value instead of a throw.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        return;
    const auto source = answer.find("sourceId");
    if (source == answer.end() || !source->is_string() || source->get<std::string>().empty())
        return;
    // The whole answer is passed on, so optional keys such as splitGroup and imageName reach the
    // streams too.
    proxy_.LogPurchaseConversionEventWithData(answer);
}
