/*
 * Fetches the feed, turns it into offers for the delegate, then downloads their images and
 * packages through one bounded queue. Requests all pass through StartGet, which gives each an id;
 * an answer counts only while its id is still in outstanding_, and that is how cancelling works.
 * OnFeedAnswer posts the follow-up downloads with Later, so they start after the feed has been
 * handled. Finished images and packages are announced to the delegate with a null configuration,
 * which sets them apart from a new feed.
 */
#include "publisher_sdk/offers/OffersHTTP.h"

#include "publisher_sdk/offers/OfferImageDecoder.h"
#include "publisher_sdk/offers/OfferPackage.h"

#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/terms/DataStore.h"

#include "platform/services/DeviceInfo.h"
#include "platform/services/MainQueue.h"
#include "platform/services/ServiceFiles.h"

#include <cstdio>

// --- OffersClientFactory ------------------------------------------------------------------------------------------

OffersClientFactory::OffersClientFactory(std::string baseUrlString, DataStore& dataStore, std::string applicationId,
                                         int32_t orientationMask)
    : ClientFactory(std::move(baseUrlString), dataStore), applicationId_(std::move(applicationId)),
      orientationMask_(orientationMask)
{
}

void OffersClientFactory::SetCommonAttributesForClient(RestClient& client)
{
    client.SetValueForHTTPHeaderField(kSdkHeaderValue, "x-lumeret-sdk");
    client.SetValueForHTTPHeaderField(applicationId_, "x-lumeret-bundleid");
    client.SetValueForHTTPHeaderField(ScreenSizeForCurrentDevice(), "x-lumeret-screensize");
    client.SetValueForHTTPHeaderField(UserID(), "x-lumeret-userid");
    // A code shorter than two characters counts as unknown, and the header is then not set here.
    const std::string country = GetDataStore().CountryCode();
    if (country.size() >= 2)
        client.SetValueForHTTPHeaderField(country, "x-lumeret-countrycode");
    client.SetValueForHTTPHeaderField(UnameForDevice(), "x-lumeret-uname");
}

void OffersClientFactory::SetCommonCachePolicyForClient(RestClient& client)
{
    client.SetCacheTimeoutInterval(kCacheTimeoutSeconds);
}

std::pair<float, float> OffersClientFactory::OrientationAwareSize(float width, float height, bool landscape)
{
    // Swaps only when the sides disagree with the wanted orientation: (320, 480) becomes (480,
    // 320) for landscape and stays as it is for portrait.
    if ((landscape && width <= height) || (!landscape && width > height))
        return {height, width};
    return {width, height};
}

std::string OffersClientFactory::ScreenSizeForCurrentDevice() const
{
    const DeviceInfo& device = DeviceInfo::Current();
    const bool landscape = (orientationMask_ & (16 | 8)) != 0;
    auto [width, height] = OrientationAwareSize(device.screenWidthPoints, device.screenHeightPoints, landscape);
    // Without a positive scale the size stays in points. For example, 320 by 480 points at scale 2
    // with mask 8 is turned to 480 by 320 and gives "960x640". The casts drop any fraction of a
    // pixel.
    if (device.screenScale > 0.0f) {
        width *= device.screenScale;
        height *= device.screenScale;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%dx%d", int(width), int(height));
    return text;
}

std::vector<std::pair<std::string, std::string>> OffersClientFactory::HeadersForUrl(const std::string& url)
{
    return ClientForUrlString(url).Headers();
}

// --- OffersHTTP ---------------------------------------------------------------------------------------------------

OffersHTTP::OffersHTTP(OffersHTTPDelegate* delegate, DataStore& dataStore, std::string offersBaseUrl,
                       std::string applicationId, int32_t orientationMask, std::shared_ptr<OfferRandomSource> random)
    : delegate_(delegate), dataStore_(dataStore), offersBaseUrl_(std::move(offersBaseUrl)),
      clientFactory_(offersBaseUrl_, dataStore, std::move(applicationId), orientationMask),
      random_(random ? std::move(random) : std::make_shared<DefaultOfferRandomSource>())
{
}

// Closures still held by the main queue or the REST clients find their weak pointer expired once
// alive_ is destroyed, so they return without using this object.
OffersHTTP::~OffersHTTP()
{
    CancelAllOutstandingRequests();
    *alive_ = false;
}

// The work may capture this freely, because it runs only if the client still exists when the queue
// reaches it.
void OffersHTTP::Later(std::function<void()> work)
{
    std::weak_ptr<bool> alive = alive_;
    MainQueue::Shared().Post([alive, work = std::move(work)] {
        if (!alive.expired())
            work();
    });
}

uint64_t OffersHTTP::StartGet(const std::string& url, Completion completion)
{
    // Through the root's REST client: its response cache answers a repeated
    // request within the time-out, and any stored answer while the host
    // cannot be reached.
    std::weak_ptr<bool> alive = alive_;
    const uint64_t id = nextRequestId_++;
    // Entered before the request is made, so even an answer delivered from inside the call below
    // would find its id.
    outstanding_[id] = true;
    clientFactory_.RequestForUrlString(url, [this, alive, id, completion](const RestClient::Response& response) {
        // The expiry test must come first, as outstanding_ is gone with the client. Erasing the id
        // both detects a cancelled request and ensures that the completion runs at most once.
        if (alive.expired() || outstanding_.erase(id) == 0)
            return;
        LMHttpResponse answer;
        answer.completed = response.completed;
        answer.status = response.status;
        answer.body = response.body;
        completion(answer);
    });
    return id;
}

void OffersHTTP::DownloadLatestOfferData()
{
    feedAnswered_ = false;
    StartGet(offersBaseUrl_ + kFeedPath, [this](const LMHttpResponse& answer) { OnFeedAnswer(answer); });
}

void OffersHTTP::OnFeedAnswer(const LMHttpResponse& answer)
{
    // Set before any check, so a failed or refused feed also counts as answered.
    feedAnswered_ = true;
    if (!answer.completed || answer.status != 200 || answer.body.size() > OffersFeed::kMaxFeedBytes)
        return;
    const OffersServerDataRef feed = OffersFeed::Parse(answer.body);
    if (!feed)
        return;
    const OfferConfigRef& config = feed->offerConfig;
    // A feed without a usable country code leaves the stored one untouched, so later requests keep
    // sending it.
    if (config && config->countryCode && config->countryCode->size() >= 2) {
        dataStore_.SetCountryCode(*config->countryCode);
        dataStore_.WriteToFileAndWait(false);
    }
    std::shared_ptr<OfferListProvider> provider =
        OfferListProviderFactory::ProviderForServerData(feed, dataStore_, random_);
    // A provider without a list yields an empty one. The delegate still gets the provider and the
    // configuration, with no offers in between.
    const std::vector<OfferDataRef> list = provider->OfferList().value_or(std::vector<OfferDataRef>());
    // The provider is announced before its offers, and the configuration last, when the list is
    // complete. The delegate is tested before each call because an earlier call may have cleared
    // it through SetDelegate.
    if (delegate_)
        delegate_->OfferListProviderDetermined(provider);
    for (const OfferDataRef& offer : list) {
        if (delegate_)
            delegate_->AddOfferDataToList(offer);
        // The closure holds the offer itself, so the record lives until its package is queued even
        // if the session drops it.
        if (offer->interstitialPackage && !offer->interstitialPackage->empty())
            Later([this, offer] { DownloadInterstitialData(offer); });
    }
    QueueImageDownloadsForOffers(list, config.get());
    if (delegate_)
        delegate_->OfferDataUpdatedWithConfig(config);
}

void OffersHTTP::CancelAllOutstandingRequests()
{
    // The ids go first, so an answer arriving while the factory cancels is already ignored. The
    // running count must be reset by hand: dropped answers never reach the code that lowers it,
    // and their slots would stay taken.
    outstanding_.clear();
    waiting_.clear();
    running_ = 0;
    clientFactory_.CancelAllOutstandingRequests();
}

void OffersHTTP::ClearData()
{
    clientFactory_.ClearAllClientCaches();
}

void OffersHTTP::QueueDownload(std::string url, Completion completion)
{
    waiting_.push_back(Download{std::move(url), std::move(completion)});
    StartWaitingDownloads();
}

void OffersHTTP::StartWaitingDownloads()
{
    // With a limit of 3 and five downloads queued, three start and two wait; the first answer
    // lowers the count to 2 and lets the fourth start. Each entry leaves the queue and is counted
    // before its request begins, so a nested call sees the correct state.
    while (running_ < downloadLimit_ && !waiting_.empty()) {
        Download download = std::move(waiting_.front());
        waiting_.pop_front();
        ++running_;
        StartGet(download.url, [this, completion = std::move(download.completion)](const LMHttpResponse& answer) {
            // The slot is freed before the completion runs, so a download queued from there can
            // use it. The test keeps the unsigned count from wrapping below zero.
            if (running_ > 0)
                --running_;
            completion(answer);
            StartWaitingDownloads();
        });
    }
}

void OffersHTTP::QueueImageDownloadsForOffers(const std::vector<OfferDataRef>& offers, const OfferConfig* config)
{
    // Set before anything is queued. A lower limit does not stop downloads already running; it
    // only holds back new ones until enough have finished.
    downloadLimit_ = config ? config->ConcurrentImageDownloadMax() : 3;
    for (const OfferImageQueueEntry& entry : OfferImageQueueDownloadPolicy::QueueForOffers(offers, config))
        Later([this, entry] { QueueImageDownloadForOffer(entry); });
}

void OffersHTTP::QueueImageDownloadForOffer(const OfferImageQueueEntry& entry)
{
    // The identifier is needed as well as the address, because the finished image finds its offer
    // by it.
    if (!entry.imageUrl || !entry.identifier || entry.identifier->empty())
        return;
    DownloadImageForOffer(*entry.identifier, *entry.imageUrl);
}

void OffersHTTP::DownloadImageForOffer(const std::string& identifier, const std::string& imageUrl)
{
    QueueDownload(imageUrl, [this, identifier, imageUrl](const LMHttpResponse& answer) {
        // The limit is inclusive: an image of exactly 2097152 bytes is accepted, one byte more is
        // dropped.
        if (!answer.completed || answer.status != 200 || answer.body.size() > kMaxImageBytes)
            return;
        OnImageDownloadComplete(OfferImageDecoder::Decode(answer.body), identifier, imageUrl);
    });
}

void OffersHTTP::OnImageDownloadComplete(const OfferImageRef& image, const std::string& identifier,
                                         const std::string& url)
{
    if (!delegate_)
        return;
    // A copy: an observer of the image notice may change the session's list.
    const std::vector<OfferDataRef> offers = delegate_->OffersList();
    // The offers are looked up when the image arrives, since the list may have changed during the
    // download. Every offer with this identifier gets the image; if none is left, only the notice
    // below goes out.
    for (const OfferDataRef& offer : offers)
        if (offer->Identifier() == identifier)
            offer->ImageDownloaded(image, url);
    // Tested again because an observer of the image may have cleared the delegate during the loop.
    if (delegate_)
        delegate_->OfferDataUpdatedWithConfig(nullptr);
}

void OffersHTTP::DownloadInterstitialData(const OfferDataRef& offer)
{
    const std::string identifier = offer->Identifier();
    const std::string zipPath = OfferPackage::ZipPathForIdentifier(identifier);
    if (zipPath.empty() || !offer->interstitialPackage)
        return;
    // The closure keeps the identifier and path but not the offer, so a dropped offer is not held
    // in memory by its download.
    QueueDownload(*offer->interstitialPackage, [this, identifier, zipPath](const LMHttpResponse& answer) {
        if (!answer.completed || answer.status != 200 || answer.body.size() > kMaxPackageBytes)
            return;
        // Unpacking reads the archive from disk, so it must be written first; if that fails,
        // nothing is unpacked or announced.
        if (!OfferPackage::WriteZipFile(answer.body, zipPath))
            return;
        if (!OfferPackage::Unzip(zipPath, OfferPackage::DirectoryForIdentifier(identifier))) {
            // A package that does not unpack is not kept: the next feed fetches it again.
            ServiceFiles::RemoveFile(zipPath);
            return;
        }
        if (delegate_)
            delegate_->OfferDataUpdatedWithConfig(nullptr);
    });
}
