/*
 * Turns the JSON of the offers feed into shared records and carries out what happens to an offer
 * during a session. Parse checks the body and hands its data object to FromJson, which builds the
 * offers and the configuration through the small Read functions; a field that is missing or of the
 * wrong type is left as it was. An offer reports its events to telemetryProxy and has its links
 * and interstitials opened by eventHandler, doing without either when it is null. Opening a link
 * is a two-step affair: the offer registers for the completion notification, then asks for the
 * open, and logs success when the notification arrives.
 */
#include "publisher_sdk/offers/OfferRecords.h"

#include "publisher_sdk/offers/OfferURLHandler.h"
#include "publisher_sdk/offers/OffersTelemetry.h"

#include "publisher_sdk/core/LMDebugLog.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/NotificationCenter.h"

#include <cmath>
#include <sys/stat.h>

namespace {

using json = nlohmann::json;

// Treats an explicit null like a missing key. The pointer leads into the given object and must not
// outlive it.
const json* Field(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

// Like the readers below, it writes to out only on a match, so a number where text is expected
// leaves the field untouched.
void ReadString(const json& object, const char* key, std::optional<std::string>& out)
{
    const json* value = Field(object, key);
    if (value && value->is_string())
        out = value->get<std::string>();
}

// A boolean, or the numbers 0 and 1 a boolean number is written as.
void ReadBool(const json& object, const char* key, std::optional<bool>& out)
{
    const json* value = Field(object, key);
    if (!value)
        return;
    // The number 1 reads as true and 0 as false; 2, 1.0 and the text "true" are ignored.
    if (value->is_boolean())
        out = value->get<bool>();
    else if (value->is_number_integer() && (value->get<int64_t>() == 0 || value->get<int64_t>() == 1))
        out = value->get<int64_t>() == 1;
}

void ReadDouble(const json& object, const char* key, std::optional<double>& out)
{
    const json* value = Field(object, key);
    if (value && value->is_number()) {
        const double number = value->get<double>();
        // Whole numbers are accepted too and converted. Infinity and not-a-number are dropped, so
        // later arithmetic on these fields need not expect them from a feed.
        if (std::isfinite(number))
            out = number;
    }
}

void ReadUnsigned(const json& object, const char* key, std::optional<uint32_t>& out)
{
    const json* value = Field(object, key);
    // The parser marks non-negative whole numbers as unsigned, so -1 and 4294967296 are ignored
    // while 4294967295 is kept. A value built in code from a signed int is not marked so and is
    // ignored even when positive.
    if (value && value->is_number_unsigned() && value->get<uint64_t>() <= UINT32_MAX)
        out = uint32_t(value->get<uint64_t>());
}

void ReadInteger(const json& object, const char* key, std::optional<int64_t>& out)
{
    const json* value = Field(object, key);
    if (value && value->is_number_integer())
        out = value->get<int64_t>();
}

// Fills in the name and URL only; the picture itself arrives later through
// OfferData::ImageDownloaded.
OfferImageBundleRef ReadImage(const json& object)
{
    auto image = std::make_shared<OfferImageBundleData>();
    ReadString(object, "imageName", image->imageName);
    ReadString(object, "imageUrl", image->imageUrl);
    return image;
}

OfferDataRef ReadOffer(const json& object)
{
    auto offer = std::make_shared<OfferData>();
    ReadString(object, "type", offer->type);
    ReadString(object, "htmlPackage", offer->interstitialPackage);
    ReadString(object, "id", offer->identifier);
    ReadString(object, "href", offer->href);
    ReadString(object, "name", offer->name);
    if (const json* images = Field(object, "imageBundles"); images && images->is_array()) {
        for (const json& image : *images) {
            // The limit counts images kept, so array elements that are not objects do not use it
            // up.
            if (offer->imageBundles.size() == OffersFeed::kMaxImagesPerOffer)
                break;
            if (image.is_object())
                offer->imageBundles.push_back(ReadImage(image));
        }
    }
    ReadBool(object, "embeddedWebView", offer->embedded);
    ReadString(object, "targetBundleId", offer->targetBundleId);
    ReadDouble(object, "weightedPriority", offer->weightedPriority);
    ReadString(object, "transitionType", offer->transitionType);
    ReadString(object, "splitGroup", offer->splitGroup);
    ReadString(object, "affiliateRedirectUrl", offer->affiliateRedirectUrl);
    // The offer stays in the list despite the warning; ReadyToDisplay makes the same test and
    // answers false for it.
    if ((offer->type == "weblink" || offer->type == "apple") &&
        !OfferURLHandler::IsOpenableLink(offer->href.value_or("")))
        LMLog("[OffersAPI] WARNING: an offer of the feed has a link that cannot be opened; it is never shown");
    return offer;
}

// Several keys differ from their fields, such as "enforceOrder" for releaseOffersInOrder and
// "maxConcurrentImageDownloads" for concurrentImageDownloadMax. Values are stored as sent;
// defaults and the decoding of names are left to the accessors of OfferConfig.
OfferConfigRef ReadConfig(const json& object)
{
    auto config = std::make_shared<OfferConfig>();
    ReadBool(object, "enforceOrder", config->releaseOffersInOrder);
    ReadUnsigned(object, "numberOfOffersAutoReleased", config->numberOfOffersAutoReleased);
    ReadUnsigned(object, "numberOfOffersCornerTap", config->numberOfOffersCornerTap);
    ReadUnsigned(object, "numberOfOffers", config->numberOfOffers);
    ReadString(object, "countryCode", config->countryCode);
    ReadString(object, "telemetryStreams", config->telemetryStreams);
    ReadString(object, "googleAccount", config->googleAccount);
    ReadInteger(object, "telemetryThrottle", config->telemetryThrottle);
    ReadString(object, "latestVersion", config->latestVersion);
    ReadString(object, "gameName", config->gameName);
    ReadBool(object, "greyBackground", config->greyBackground);
    ReadBool(object, "enableGreyBackgroundAfterAutoRelease", config->enableGreyBackgroundAfterAutoRelease);
    ReadDouble(object, "firstOfferWait", config->firstOfferWait);
    ReadBool(object, "disableEmbeddedAppStore", config->disableEmbeddedAppStore);
    ReadBool(object, "disableEmbeddedWebView", config->disableEmbeddedWebView);
    ReadDouble(object, "bubbleSizeAdjust", config->bubbleSizeAdjust);
    ReadDouble(object, "cornerPositionAdjust", config->cornerPositionAdjust);
    ReadString(object, "rotationAlgorithm", config->rotationAlgorithm);
    ReadString(object, "imageDownloadPolicy", config->imageDownloadPolicy);
    ReadUnsigned(object, "maxConcurrentImageDownloads", config->concurrentImageDownloadMax);
    ReadString(object, "affiliateToken", config->affiliateToken);
    ReadString(object, "conversionServerUrl", config->conversionServerUrl);
    ReadString(object, "webAppVersion", config->webAppVersion);
    return config;
}

}  // namespace

// --- OfferConfig -----------------------------------------------------------------------------------------------

uint32_t OfferConfig::NumberOfOffersCornerTap() const
{
    // A missing count and a count of 0 both become 1, so callers get at least one.
    const uint32_t count = numberOfOffersCornerTap.value_or(1);
    return count == 0 ? 1 : count;
}

uint32_t OfferConfig::ConcurrentImageDownloadMax() const
{
    // A missing value and 0 both become 3, so the result is at least 1.
    const uint32_t count = concurrentImageDownloadMax.value_or(3);
    return count == 0 ? 3 : count;
}

// Each character of telemetryStreams switches on one stream: "AD" has A and D but not a, since
// case counts.
bool OfferConfig::HasStream(char letter) const
{
    return telemetryStreams && telemetryStreams->find(letter) != std::string::npos;
}

int32_t OfferConfig::DecodedRotationAlgorithm() const
{
    // The order of the names is the order of OfferListProvider::Rotation: "ROUND_ROBIN" is at
    // index 1 and gives 2. A new name must take the place that matches its code. An unset, unknown
    // or differently cased name gives 0.
    static const char* const kNames[] = {"ORDERED_LIST", "ROUND_ROBIN", "COMPLETELY_RANDOM", "WEIGHTED_RANDOM"};
    for (int32_t i = 0; i < 4; ++i)
        if (rotationAlgorithm == kNames[i])
            return i + 1;
    return 0;
}

int32_t OfferConfig::DecodedImageDownloadPolicy() const
{
    // The codes are those of OfferImageQueueDownloadPolicy::Policy and must change together with
    // them; 0 means that no known policy was named.
    if (imageDownloadPolicy == "OFFER_ORDER")
        return 1;
    if (imageDownloadPolicy == "FIRST_IMAGE_PRIORITY")
        return 2;
    return 0;
}

// --- OfferData -------------------------------------------------------------------------------------------------

const std::string& OfferData::Identifier() const
{
    // The static string gives the returned reference something lasting to point to when the offer
    // has no identifier.
    static const std::string kNone;
    return identifier ? *identifier : kNone;
}

OfferData::~OfferData()
{
    // The registered handler holds a plain pointer to this offer, so it must be gone before the
    // offer is.
    NotificationCenter::Default().RemoveObserver(this);
}

// Registers a handler that serves one notification and then removes itself. The kind is captured
// now because it decides which telemetry event a successful open is logged as.
void OfferData::ObserveOpenUrlCompleted(OpenKind kind)
{
    // Drops an earlier registration first, so that activating an offer twice before an answer
    // arrives leaves one handler and one logged event, of the later kind.
    NotificationCenter::Default().RemoveObserver(this);
    waitingForOpenUrl_ = true;
    NotificationCenter::Default().AddObserver(
        this, kOpenUrlCompletedNotification, nullptr, [this, kind](const Notification& notification) {
            const nlohmann::json& info = notification.userInfo;
            const bool isObject = info.is_object();
            const auto opened = isObject ? info.find("opened") : info.end();
            // Only an "opened" entry that is the boolean true counts as success; a missing entry,
            // a number or user info that is no object counts as failure. The result is stored
            // before the telemetry check, so it is recorded without a proxy too.
            lastOpenSucceeded_ = isObject && opened != info.end() && opened->is_boolean() && opened->get<bool>();
            waitingForOpenUrl_ = false;
            NotificationCenter::Default().RemoveObserver(this);
            if (!lastOpenSucceeded_ || !telemetryProxy)
                return;
            // Without activation data in the notification, the event is logged with a JSON null.
            const nlohmann::json data = info.contains("activationData") ? info["activationData"] : nlohmann::json();
            // Kept alive through the call: an observer may replace the proxy.
            const std::shared_ptr<OffersTelemetry> telemetry = telemetryProxy;
            switch (kind) {
            case OpenKind::WEB_PAGE: telemetry->LogWebpageOpenEventForOffer(*this, data); break;
            case OpenKind::APP_STORE: telemetry->LogAppstoreOpenEventForOffer(*this, data); break;
            case OpenKind::INTERSTITIAL_APP_STORE: telemetry->LogInterstitialClickThruEventForOffer(*this, data); break;
            }
        });
}

// The activation is logged first, even when no event handler is there to act on it. An offer of
// another type, or of none, opens nothing but is still added to the activated list.
void OfferData::ActivateOfferWithData(const nlohmann::json& activationData)
{
    if (telemetryProxy)
        telemetryProxy->LogActivateEventForOffer(*this, activationData);
    if (!eventHandler)
        return;
    if (type == "weblink") {
        // Registration comes before the open request, since a completion posted during that call
        // would otherwise be missed.
        ObserveOpenUrlCompleted(OpenKind::WEB_PAGE);
        eventHandler->OpenOfferURL(href.value_or(""), embedded.value_or(false), activationData);
    } else if (type == "interstitial") {
        eventHandler->PresentInterstitialAdsForOffer(*this, activationData);
    } else if (type == "apple") {
        // Here the embedded argument is fixed to true, whatever the offer's own embedded field
        // says.
        ObserveOpenUrlCompleted(OpenKind::APP_STORE);
        eventHandler->OpenOfferURL(href.value_or(""), true, activationData);
    }
    eventHandler->AddOfferToActivatedList(Identifier());
}

// Activating an interstitial does not register for the completion notification, so a store link
// opened from inside one needs this call before the open.
void OfferData::RegisterForOpenAppstoreUrlViaInterstitialComplete()
{
    ObserveOpenUrlCompleted(OpenKind::INTERSTITIAL_APP_STORE);
}

void OfferData::OfferWasDisplayedWithData(const nlohmann::json& activationData)
{
    if (telemetryProxy)
        telemetryProxy->LogDisplayEventForOffer(*this, activationData);
}

void OfferData::OfferWasReleasedWithData(const nlohmann::json& activationData)
{
    if (telemetryProxy)
        telemetryProxy->LogReleaseEventForOffer(*this, activationData);
    // The displayed list is filled on release; OfferWasDisplayedWithData only logs.
    if (eventHandler)
        eventHandler->AddOfferToDisplayedList(Identifier());
}

void OfferData::OfferWasClosedWithData(const nlohmann::json& activationData)
{
    if (telemetryProxy)
        telemetryProxy->LogCloseEventForOffer(*this, activationData);
}

// Every bundle with this URL gets the image, so one download serves duplicates. A null image
// clears what those bundles held. The notification goes out in either case, even when no bundle
// matches, and carries an "image" entry only when there is an image.
void OfferData::ImageDownloaded(const OfferImageRef& image, const std::string& url)
{
    for (const OfferImageBundleRef& bundle : imageBundles)
        if (bundle->imageUrl == url)
            bundle->image = image;
    nlohmann::json info = {{"identifier", Identifier()}};
    if (image)
        info["image"] = true;
    NotificationCenter::Default().Post(kImagesUpdatedNotification, this, std::move(info));
}

// Keeps the order of imageBundles and leaves out those without an image, so an index in the result
// need not match an index in imageBundles.
std::vector<OfferImageRef> OfferData::OfferImages() const
{
    std::vector<OfferImageRef> images;
    for (const OfferImageBundleRef& bundle : imageBundles)
        if (bundle->image)
            images.push_back(bundle->image);
    return images;
}

// One downloaded image is enough, even if others are still missing. Web and store offers also need
// a link that can be opened, and interstitials their unpacked folder; that last test reads the
// disk on each call, so it runs last.
bool OfferData::ReadyToDisplay() const
{
    if (OfferImages().empty())
        return false;
    if ((type == "weblink" || type == "apple") && !OfferURLHandler::IsOpenableLink(href.value_or("")))
        return false;
    return type != "interstitial" || InterstitialDirectoryExists();
}

bool OfferData::InterstitialDirectoryExists() const
{
    if (!OffersFeed::IsSafeIdentifier(Identifier()))
        return false;
    struct stat info {};
    // This must stay the path that OfferPackage::DirectoryForIdentifier builds, since that is
    // where the package is unpacked.
    const std::string path = ApplicationFolders::Caches() + "/" + Identifier();
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// --- OffersFeed ------------------------------------------------------------------------------------------------

namespace OffersFeed {

// Null means that the body is too large, is not valid JSON or is no JSON object. A valid object
// without a "data" object gives an empty record instead, so callers can tell a bad answer from one
// without offers.
OffersServerDataRef Parse(const std::string& body)
{
    if (body.size() > kMaxFeedBytes)
        return nullptr;
    // The last argument turns exceptions off; bad input comes back as a discarded value, tested
    // next.
    const json document = json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return nullptr;
    const json* data = Field(document, "data");
    if (!data || !data->is_object())
        return std::make_shared<OffersServerData>();
    return FromJson(*data);
}

OffersServerDataRef FromJson(const json& data)
{
    auto root = std::make_shared<OffersServerData>();
    if (!data.is_object())
        return root;
    if (const json* offers = Field(data, "offers"); offers && offers->is_array()) {
        // Created as soon as the array is found, so an empty array gives an empty list and a
        // missing one leaves offers unset. The list providers treat both as no offers.
        root->offers.emplace();
        for (const json& offer : *offers) {
            // Counts offers kept, not elements seen; offers past the limit are dropped and the
            // feed is still accepted.
            if (root->offers->size() == kMaxOffers)
                break;
            if (offer.is_object())
                root->offers->push_back(ReadOffer(offer));
        }
    }
    if (const json* config = Field(data, "offerConfig"); config && config->is_object())
        root->offerConfig = ReadConfig(*config);
    return root;
}

bool IsSafeIdentifier(const std::string& identifier)
{
    // The length of 3 is needed because the set contains a NUL, which would otherwise end the
    // string early. "a.b" passes, while "a/b", ".." and an empty identifier are refused, so the
    // name stays a single entry in the caches folder.
    return !identifier.empty() && identifier != "." && identifier != ".." &&
           identifier.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace OffersFeed
