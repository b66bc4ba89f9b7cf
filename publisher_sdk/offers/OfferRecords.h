#pragma once
// The offers feed and the records it is read into: the feed's root
// (OffersServerData), one offer (OfferData), one image of an offer
// (OfferImageBundleData) and the module's configuration (OfferConfig).
//
// The feed is a JSON object whose "data" holds the root; nothing else of the
// body is read. A key that is missing, null, or holds a value of another kind
// than its field leaves the field unset, and the field's default applies.
// The reader is bounded: a body over kMaxFeedBytes, more than kMaxOffers
// offers or kMaxImagesPerOffer images of one offer are refused or cut.
//
// Main thread (the records are read and changed there only).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A decoded offer image: RGBA, 8 bits a component, rows of width * 4 bytes.
struct OfferImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};
using OfferImageRef = std::shared_ptr<const OfferImage>;

struct OfferImageBundleData {
    std::optional<std::string> imageName;
    std::optional<std::string> imageUrl;
    OfferImageRef image;  // null until downloaded
};
using OfferImageBundleRef = std::shared_ptr<OfferImageBundleData>;

class OfferConfig {
public:
    std::optional<bool> releaseOffersInOrder;  // "enforceOrder"
    std::optional<uint32_t> numberOfOffersAutoReleased;
    std::optional<uint32_t> numberOfOffersCornerTap;
    std::optional<uint32_t> numberOfOffers;
    std::optional<std::string> countryCode;
    std::optional<std::string> telemetryStreams;
    std::optional<std::string> googleAccount;
    std::optional<int64_t> telemetryThrottle;
    std::optional<std::string> latestVersion;
    std::optional<std::string> gameName;
    std::optional<bool> greyBackground;
    std::optional<bool> enableGreyBackgroundAfterAutoRelease;
    std::optional<double> firstOfferWait;
    std::optional<bool> disableEmbeddedAppStore;
    std::optional<bool> disableEmbeddedWebView;
    std::optional<double> bubbleSizeAdjust;
    std::optional<double> cornerPositionAdjust;
    std::optional<std::string> rotationAlgorithm;
    std::optional<std::string> imageDownloadPolicy;
    std::optional<uint32_t> concurrentImageDownloadMax;  // "maxConcurrentImageDownloads"
    std::optional<std::string> affiliateToken;
    std::optional<std::string> conversionServerUrl;
    std::optional<std::string> webAppVersion;

    // The values a reader uses (the defaults for unset fields).
    bool ReleaseOffersInOrder() const { return releaseOffersInOrder.value_or(false); }
    uint32_t NumberOfOffersAutoReleased() const { return numberOfOffersAutoReleased.value_or(0); }
    // 0 counts as 1.
    uint32_t NumberOfOffersCornerTap() const;
    uint32_t NumberOfOffers() const { return numberOfOffers.value_or(3); }
    // 0 counts as 3.
    uint32_t ConcurrentImageDownloadMax() const;

    // The stream switches: the letter anywhere in telemetryStreams (case-sensitive).
    bool TelemetryStreamDravensolEnabled() const { return HasStream('c'); }
    bool TelemetryStreamGoogleEventsEnabled() const { return HasStream('e'); }
    bool TelemetryStreamGooglePageViewsEnabled() const { return HasStream('v'); }
    bool TelemetryStreamAffiliateEnabled() const { return HasStream('a'); }
    bool TelemetryStreamConversionEnabled() const { return HasStream('o'); }

    // "ORDERED_LIST" 1, "ROUND_ROBIN" 2, "COMPLETELY_RANDOM" 3,
    // "WEIGHTED_RANDOM" 4; anything else 0 (handled as 1).
    int32_t DecodedRotationAlgorithm() const;
    // "OFFER_ORDER" 1, "FIRST_IMAGE_PRIORITY" 2; anything else 0 (handled as 1).
    int32_t DecodedImageDownloadPolicy() const;

private:
    bool HasStream(char letter) const;
};
using OfferConfigRef = std::shared_ptr<OfferConfig>;

class OfferData;
class OffersTelemetry;

// What an offer's events do in the session (OffersPrivateSession).
class OfferEventHandler {
public:
    virtual ~OfferEventHandler() = default;
    virtual void AddOfferToActivatedList(const std::string& identifier) = 0;
    virtual void AddOfferToDisplayedList(const std::string& identifier) = 0;
    virtual void PresentInterstitialAdsForOffer(OfferData& offer, const nlohmann::json& activationData) = 0;
    virtual void OpenOfferURL(const std::string& url, bool embedded, const nlohmann::json& activationData) = 0;
};

class OfferData {
public:
    // Posted by ImageDownloaded with the record as sender; user info
    // {"identifier", "image": true} ("image" missing when decoding failed).
    static constexpr const char* kImagesUpdatedNotification = "offerimagesupdated";
    // Posted by the URL handler once an activated link opened (or did not):
    // user info {"opened": bool, "activationData"}. An activated "weblink" or
    // "apple" offer observes it until the first one arrives.
    static constexpr const char* kOpenUrlCompletedNotification = "openUrlCompleted";

    OfferData() = default;
    // Stops observing.
    ~OfferData();
    OfferData(const OfferData&) = delete;
    OfferData& operator=(const OfferData&) = delete;

    std::optional<std::string> type;
    std::optional<std::string> interstitialPackage;  // "htmlPackage"
    std::optional<std::string> identifier;           // "id"
    std::optional<std::string> href;
    std::optional<std::string> name;
    std::vector<OfferImageBundleRef> imageBundles;
    std::optional<bool> embedded;  // "embeddedWebView"
    std::optional<std::string> targetBundleId;
    std::optional<double> weightedPriority;
    std::optional<std::string> transitionType = std::string("none");
    std::optional<std::string> splitGroup;
    std::optional<std::string> affiliateRedirectUrl;
    // The session, once the offer is admitted (non-owning).
    OfferEventHandler* eventHandler = nullptr;
    // The session's telemetry (null before the first configuration).
    std::shared_ptr<OffersTelemetry> telemetryProxy;

    const std::string& Identifier() const;  // empty when unset

    // The user activated the offer (telemetry first); its type decides what
    // opens. A "weblink" or "apple" offer then waits for "openUrlCompleted"
    // and, when it says opened, logs the web page or store open.
    void ActivateOfferWithData(const nlohmann::json& activationData);
    // The interstitial is about to open a store link for this offer.
    void RegisterForOpenAppstoreUrlViaInterstitialComplete();
    // Whether the offer waits for an "openUrlCompleted" notice, and whether
    // the last one said the link opened.
    bool IsWaitingForOpenUrl() const { return waitingForOpenUrl_; }
    bool LastOpenSucceeded() const { return lastOpenSucceeded_; }
    void OfferWasDisplayedWithData(const nlohmann::json& activationData);
    void OfferWasReleasedWithData(const nlohmann::json& activationData);
    void OfferWasClosedWithData(const nlohmann::json& activationData);

    // Stores the image in every bundle whose URL is url, then posts
    // kImagesUpdatedNotification.
    void ImageDownloaded(const OfferImageRef& image, const std::string& url);
    // The images the bundles hold, in bundle order.
    std::vector<OfferImageRef> OfferImages() const;
    // An image is there, a "weblink" or "apple" offer's link can be opened
    // (OfferURLHandler::IsOpenableLink) and, for "interstitial", its package
    // is unpacked.
    bool ReadyToDisplay() const;
    // "<Caches>/<identifier>" is a folder (false for an identifier that is no
    // single safe file name).
    bool InterstitialDirectoryExists() const;

private:
    enum class OpenKind { WEB_PAGE, APP_STORE, INTERSTITIAL_APP_STORE };
    void ObserveOpenUrlCompleted(OpenKind kind);

    bool waitingForOpenUrl_ = false;
    bool lastOpenSucceeded_ = false;
};
using OfferDataRef = std::shared_ptr<OfferData>;

struct OffersServerData {
    std::optional<std::vector<OfferDataRef>> offers;
    OfferConfigRef offerConfig;
};
using OffersServerDataRef = std::shared_ptr<OffersServerData>;

namespace OffersFeed {

constexpr size_t kMaxFeedBytes = 512 * 1024;
constexpr size_t kMaxOffers = 64;
constexpr size_t kMaxImagesPerOffer = 8;

// The records of a feed body; null when the body is too large or no JSON
// object. A body without a "data" object gives a root without offers or
// configuration.
OffersServerDataRef Parse(const std::string& body);
// The same from a parsed root object (the "data" value).
OffersServerDataRef FromJson(const nlohmann::json& data);

// An identifier that names exactly one entry inside a folder: not empty,
// no "/", "\" or NUL, not "." or "..".
bool IsSafeIdentifier(const std::string& identifier);

}  // namespace OffersFeed
