/*
 * Hands every telemetry call to the streams that the offer configuration turns on. The constructor
 * builds at most three of them and the list is not changed afterwards; each log method passes its
 * arguments through Forward, which calls the streams one after another. The conversion stream also
 * gets a reference to the proxy, so an answer it receives comes back in here and goes out to the
 * streams as a purchase conversion. With no stream enabled the calls do nothing.
 */
#include "publisher_sdk/offers/OffersTelemetryProxy.h"

#include "publisher_sdk/offers/OffersTelemetryAffiliate.h"
#include "publisher_sdk/offers/OffersTelemetryConversions.h"
#include "publisher_sdk/offers/OffersTelemetryGoogle.h"

OffersTelemetryProxy::OffersTelemetryProxy(const OfferConfigRef& config, const std::string& applicationId,
                                           DataStore& dataStore, FireAndForgetManager& queue,
                                           const std::string& clientId)
    : offerConfig_(config ? config : std::make_shared<OfferConfig>())
{
    streams_.reserve(3);
    // A null config was replaced by a default OfferConfig above, so this is valid in either case.
    const OfferConfig& c = *offerConfig_;
    // Either setting is enough to build the stream; the two flags copied below then choose which
    // kinds of hit it makes.
    if (c.TelemetryStreamGoogleEventsEnabled() || c.TelemetryStreamGooglePageViewsEnabled()) {
        OffersTelemetryGoogle::Options options;
        options.appId = applicationId;
        // A missing game name goes in as empty text, for which the stream's constructor puts the
        // application id.
        options.appName = c.gameName.value_or("");
        options.bundleVersion = BundleVersion();
        options.webAppVersion = c.webAppVersion;
        options.doEvents = c.TelemetryStreamGoogleEventsEnabled();
        options.doPageViews = c.TelemetryStreamGooglePageViewsEnabled();
        options.sampleRate = int32_t(c.telemetryThrottle.value_or(0));
        options.googleAccount = c.googleAccount.value_or("");
        options.clientId = clientId;
        streams_.push_back(std::make_unique<OffersTelemetryGoogle>(options, queue));
    }
    if (c.TelemetryStreamAffiliateEnabled())
        streams_.push_back(std::make_unique<OffersTelemetryAffiliate>(applicationId, BundleVersion(), queue));
    // The proxy is still under construction here. That works because the stream's constructor only
    // keeps the reference and uses it later, when an answer arrives; a call to the proxy from that
    // constructor would find this stream not yet in the list.
    if (c.TelemetryStreamConversionEnabled())
        streams_.push_back(std::make_unique<OffersTelemetryConversions>(applicationId, c.gameName.value_or(""),
                                                                        BundleVersion(), dataStore, queue, *this));
}

// Destroying the streams can still send: the Google stream flushes its hits into the queue. The
// queue, and the data store the conversion stream refers to, must therefore outlive the proxy.
OffersTelemetryProxy::~OffersTelemetryProxy() = default;

// Calls run at once and in the order the streams were added: Google, affiliate, conversion. The
// lambdas can therefore capture the caller's arguments by reference.
template <typename Call>
void OffersTelemetryProxy::Forward(Call call)
{
    for (const auto& stream : streams_)
        call(*stream);
}

// The method name is used both for the proxy's method and for the call on the stream, so the two
// cannot drift apart. One LogAppstoreOpenEventForOffer can lead to a Google hit, an affiliate GET
// and a store event, since all three streams override it.
#define FORWARD_OFFER(Name)                                                                                            \
    void OffersTelemetryProxy::Name(const OfferData& offer, const nlohmann::json& data)                                \
    {                                                                                                                  \
        Forward([&](OffersTelemetry& stream) { stream.Name(offer, data); });                                           \
    }
FORWARD_OFFER(LogDisplayEventForOffer)
FORWARD_OFFER(LogReleaseEventForOffer)
FORWARD_OFFER(LogCloseEventForOffer)
FORWARD_OFFER(LogActivateEventForOffer)
FORWARD_OFFER(LogAppstoreOpenEventForOffer)
FORWARD_OFFER(LogWebpageOpenEventForOffer)
FORWARD_OFFER(LogInterstitialOpenEventForOffer)
FORWARD_OFFER(LogInterstitialCloseEventForOffer)
FORWARD_OFFER(LogInterstitialClickThruEventForOffer)
#undef FORWARD_OFFER

#define FORWARD_TEXT(Name)                                                                                             \
    void OffersTelemetryProxy::Name(const std::string& text)                                                           \
    {                                                                                                                  \
        Forward([&](OffersTelemetry& stream) { stream.Name(text); });                                                  \
    }
FORWARD_TEXT(LogEmbedOpenForUrl)
FORWARD_TEXT(LogEmbedCloseForUrl)
FORWARD_TEXT(LogEmbedActivateForGameId)
FORWARD_TEXT(LogEmbedActivateForUrl)
#undef FORWARD_TEXT

#define FORWARD_NONE(Name)                                                                                             \
    void OffersTelemetryProxy::Name()                                                                                  \
    {                                                                                                                  \
        Forward([&](OffersTelemetry& stream) { stream.Name(); });                                                      \
    }
FORWARD_NONE(LogDisplayEventForGUI)
FORWARD_NONE(LogCloseEventForGUI)
FORWARD_NONE(LogEmbedActivateForFacebook)
FORWARD_NONE(LogEmbedActivateForTwitter)
FORWARD_NONE(LogAdvertisingIdAvailabilityEvent)
FORWARD_NONE(FlushEvents)
#undef FORWARD_NONE

void OffersTelemetryProxy::LogSessionStartEventWithData(const nlohmann::json& data)
{
    // The conversion stream reads a new server address from this data and may send its start
    // event.
    Forward([&](OffersTelemetry& stream) { stream.LogSessionStartEventWithData(data); });
}

void OffersTelemetryProxy::LogPurchaseConversionEventWithData(const nlohmann::json& conversion)
{
    // A copy: the conversion stream's answer may be what is passed.
    const nlohmann::json kept = conversion;
    // Of the three streams only the Google one overrides this report, so without it a conversion
    // adds no analytics hit.
    Forward([&](OffersTelemetry& stream) { stream.LogPurchaseConversionEventWithData(kept); });
}
