/*
 * Builds analytics hits as flat field maps and sends them in batches. The constructor fills the
 * fields common to all hits; a log method works out a path, dimensions and an event, and Report
 * merges them over a copy of those fields into at most two hits. Queue stores a hit and makes sure
 * one timer is running; FlushEvents, run by the timer, the destructor or a caller, hands the batch
 * to the fire-and-forget queue. Embed activations name the URL remembered from the last embed open
 * or close, so one of those calls has to come first.
 */
#include "publisher_sdk/offers/OffersTelemetryGoogle.h"

#include "publisher_sdk/offers/FireAndForget.h"
#include "publisher_sdk/offers/OfferRecords.h"

#include "publisher_sdk/core/terms/ClientFactory.h"

#include "platform/services/DeviceInfo.h"

#include <cstdio>
#include <sys/utsname.h>

namespace {

// Letters, digits, "-", "." and "_" stay; every other byte is escaped.
std::string Escape(const std::string& text)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char would give a negative index into kHex.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_') {
            out += char(c);
        } else {
            // High four bits first, then the low four: "/" is 0x2F and becomes "%2F". A UTF-8
            // character of two bytes gives two such groups.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Dimension(int number)
{
    return "cd" + std::to_string(number);
}

const nlohmann::json* Find(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    // The pointer leads into the caller's object and is valid only while that object lives
    // unchanged.
    return found == object.end() ? nullptr : &*found;
}

// A non-empty string value of the key, none otherwise.
std::optional<std::string> Text(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = Find(object, key);
    if (!value || !value->is_string() || value->get<std::string>().empty())
        return std::nullopt;
    return value->get<std::string>();
}

// A whole number of at least 0 (as JSON reads it, signed or not).
bool IsCount(const nlohmann::json* value)
{
    // The unsigned test comes first because an unsigned value above the int64_t range could look
    // negative when read as signed.
    return value && value->is_number_integer() && (value->is_number_unsigned() || value->get<int64_t>() >= 0);
}

uint64_t Unsigned(const nlohmann::json& object, const char* key, uint64_t otherwise)
{
    const nlohmann::json* value = Find(object, key);
    return IsCount(value) ? value->get<uint64_t>() : otherwise;
}

std::string OperatingSystem()
{
    utsname name{};
    // The zeroed struct is read only when uname succeeds. A sysname of "Darwin" and a system
    // version of "17.0" give "Darwin-17.0".
    const std::string system = uname(&name) == 0 ? name.sysname : "unknown";
    return system + "-" + DeviceInfo::Current().systemVersion;
}

}  // namespace

OffersTelemetryGoogle::OffersTelemetryGoogle(const Options& options, FireAndForgetManager& queue)
    : options_(options), queue_(queue)
{
    // Both fallbacks change the stream's own copy of the options. They must run before the tracker
    // fields below, which take the name twice, and before the first Report, which reads the
    // account.
    if (options_.appName.empty())
        options_.appName = options_.appId;
    if (options_.googleAccount.empty())
        options_.googleAccount = OffersTelemetryHosts::Current().defaultTrackingId;
    tracker_[Dimension(1)] = options_.appName;
    tracker_[Dimension(2)] = options_.bundleVersion;
    tracker_[Dimension(3)] = ClientFactory::UnameForDevice();
    if (options_.webAppVersion)
        tracker_[Dimension(14)] = *options_.webAppVersion;
    tracker_["an"] = options_.appName;
    tracker_["av"] = options_.bundleVersion;
    tracker_["aid"] = options_.appId;
    tracker_["aip"] = "1";
    tracker_[Dimension(4)] = "offers-2.6-443";
    tracker_[Dimension(5)] = OperatingSystem();
    tracker_["sf"] = std::to_string(options_.sampleRate);
}

OffersTelemetryGoogle::~OffersTelemetryGoogle()
{
    // The timer's lambda holds this, so it is cancelled before the object goes. The flush then
    // sends what the timer would have sent.
    if (dispatchTimer_ != 0)
        LMTimer::Invalidate(dispatchTimer_);
    FlushEvents();
}

void OffersTelemetryGoogle::Queue(Fields hit)
{
    queued_.push_back(std::move(hit));
    ScheduleDispatch();
}

void OffersTelemetryGoogle::ScheduleDispatch()
{
    // A running timer is left alone, so the wait counts from the hit that started it: with hits at
    // 0 and 7 seconds, both go at 10. A direct FlushEvents does not stop the timer, so a hit
    // queued after it may wait less than the full time.
    if (dispatchTimer_ != 0)
        return;
    dispatchTimer_ = LMTimer::ScheduleOnce(kDispatchSeconds, [this] {
        // Cleared first, so that a hit queued from here on can start a new timer.
        dispatchTimer_ = 0;
        FlushEvents();
    });
}

void OffersTelemetryGoogle::FlushEvents()
{
    const auto base = OffersTelemetryAddress::Secure(OffersTelemetryHosts::Current().analyticsBaseUrl);
    std::vector<Fields> hits;
    // The swap empties queued_ before anything is sent, so no hit goes twice and a hit added
    // during the loop waits for the next batch. Without a base address the hits taken here are
    // dropped.
    hits.swap(queued_);
    if (!base)
        return;
    for (const Fields& hit : hits)
        queue_.GetUrl(*base + kCollectPath, hit);
}

void OffersTelemetryGoogle::Report(const std::string& path, const std::vector<std::pair<int, std::string>>& dimensions,
                                   const Event& event)
{
    // Starts from the common fields; whatever is set below replaces a common field with the same
    // key.
    Fields hit = tracker_;
    hit["v"] = "1";
    hit["tid"] = options_.googleAccount;
    hit["cid"] = options_.clientId.empty() ? std::string("unknown") : options_.clientId;
    hit["cd"] = path;
    for (const auto& [number, value] : dimensions)
        hit[Dimension(number)] = value;
    if (options_.doPageViews) {
        // The view is a copy, so its "t" does not reach the event, which reuses hit and can then
        // be moved away. With both options on, one report queues two hits, the view first; with
        // both off, none.
        Fields view = hit;
        view["t"] = "screenview";
        Queue(std::move(view));
    }
    if (options_.doEvents) {
        hit["t"] = "event";
        hit["ec"] = event.category;
        hit["ea"] = event.action;
        hit["el"] = event.label;
        if (event.value)
            hit["ev"] = std::to_string(*event.value);
        Queue(std::move(hit));
    }
}

void OffersTelemetryGoogle::LogEventForOffer(const OfferData& offer, const nlohmann::json& data,
                                             const std::string& event, const std::string& category)
{
    const nlohmann::json* index = Find(data, "index");
    // Positions count from 1, and 0 means that no valid index was given: index 2 becomes 3, a
    // missing or negative one 0.
    const uint64_t position = IsCount(index) ? index->get<uint64_t>() + 1 : 0;
    const uint64_t icon = Unsigned(data, "iconIndex", 0);
    const std::string name = offer.name.value_or("unknown");
    std::string image = "unknown";
    // The bounds check comes before the access, so an icon index past the end leaves "unknown".
    if (icon < offer.imageBundles.size() && offer.imageBundles[icon]->imageName)
        image = *offer.imageBundles[icon]->imageName;
    const std::string split = offer.splitGroup.value_or("unknown");
    const std::string positionText = std::to_string(position);
    // For category "offer", event "display", name "Foo", image "b.png", index 2 and no split group
    // this gives "/offer/display/Foo/b.png/3/unknown".
    const std::string path = "/" + category + "/" + event + "/" + name + "/" + image + "/" + positionText + "/" + split;
    // No value is given here, so offer events carry no "ev"; embed and conversion events send "0".
    Report(path, {{11, category}, {10, event}, {9, name}, {7, image}, {8, positionText}, {6, split}},
           Event{category, event, name, std::nullopt});
}

void OffersTelemetryGoogle::LogEventForEmbed(const std::string& action, const std::string& destination,
                                             const std::string& source)
{
    // Escaping keeps each URL a single path segment: "a/b" becomes "a%2Fb". The event label below
    // keeps the plain text.
    const std::string path = destination.empty()
                                 ? "/embed/" + action + "/" + Escape(source)
                                 : "/embed/" + action + "/" + Escape(destination) + "/" + Escape(source);
    Report(path, {{11, "embed"}, {10, action}},
           Event{"embed", action, destination.empty() ? source : destination, int64_t(0)});
}

// The macro takes the category before the event, while LogEventForOffer takes the event first;
// swapping them would still compile and would turn the path's parts around.
#define OFFER_REPORT(Name, category, event)                                                                            \
    void OffersTelemetryGoogle::Name(const OfferData& offer, const nlohmann::json& data)                               \
    {                                                                                                                  \
        LogEventForOffer(offer, data, event, category);                                                                \
    }
OFFER_REPORT(LogDisplayEventForOffer, "offer", "display")
OFFER_REPORT(LogReleaseEventForOffer, "offer", "release")
OFFER_REPORT(LogCloseEventForOffer, "offer", "close")
OFFER_REPORT(LogActivateEventForOffer, "offer", "activate")
OFFER_REPORT(LogAppstoreOpenEventForOffer, "offer", "appstoreopen")
OFFER_REPORT(LogWebpageOpenEventForOffer, "offer", "webpageopen")
OFFER_REPORT(LogInterstitialOpenEventForOffer, "interstitial", "open")
OFFER_REPORT(LogInterstitialCloseEventForOffer, "interstitial", "close")
OFFER_REPORT(LogInterstitialClickThruEventForOffer, "interstitial", "clickthru")
#undef OFFER_REPORT

void OffersTelemetryGoogle::LogEmbedOpenForUrl(const std::string& url)
{
    LogEventForEmbed("open", std::string(), url);
    // Kept after closing as well, so an activation logged later still names the page it came from.
    lastUsedEmbedUrl_ = url;
}

void OffersTelemetryGoogle::LogEmbedCloseForUrl(const std::string& url)
{
    LogEventForEmbed("close", std::string(), url);
    lastUsedEmbedUrl_ = url;
}

void OffersTelemetryGoogle::LogEmbedActivateForGameId(const std::string& storeId)
{
    // The store id is the destination and the remembered page the source, so the event label is
    // the store id. The Facebook and Twitter forms have no destination and use the page as label.
    LogEventForEmbed("activatestore", storeId, lastUsedEmbedUrl_);
}

void OffersTelemetryGoogle::LogEmbedActivateForUrl(const std::string& url)
{
    LogEventForEmbed("activateurl", url, lastUsedEmbedUrl_);
}

void OffersTelemetryGoogle::LogEmbedActivateForFacebook()
{
    LogEventForEmbed("activatefacebook", std::string(), lastUsedEmbedUrl_);
}

void OffersTelemetryGoogle::LogEmbedActivateForTwitter()
{
    LogEventForEmbed("activatetwitter", std::string(), lastUsedEmbedUrl_);
}

void OffersTelemetryGoogle::LogPurchaseConversionEventWithData(const nlohmann::json& conversion)
{
    const std::string source = Text(conversion, "sourceId").value_or("unknown");
    const std::optional<std::string> split = Text(conversion, "splitGroup");
    const std::optional<std::string> image = Text(conversion, "imageName");
    std::string path = "/offer/conversion/" + source + "/" + options_.appId;
    std::vector<std::pair<int, std::string>> dimensions = {{11, "offer"}, {10, "conversion"}, {12, source}};
    // One of the two is enough to add both parts, so the path has either four or six segments.
    // With image "b.png" and no split group it ends in "/b.png/unknown".
    if (split || image) {
        path += "/" + image.value_or("unknown") + "/" + split.value_or("unknown");
        dimensions.emplace_back(7, image.value_or("unknown"));
        dimensions.emplace_back(6, split.value_or("unknown"));
    }
    Report(path, dimensions, Event{"offer", "conversion", source, int64_t(0)});
}

void OffersTelemetryGoogle::LogAdvertisingIdAvailabilityEvent()
{
    // Only whether an identifier exists is reported, not the identifier itself.
    const std::string flag = OffersAdvertisingIdentifier() ? "true" : "false";
    Report("/user/availability/advertisingid/" + flag, {{13, flag}},
           Event{"user", "availability", "advertisingid", int64_t(0)});
}
