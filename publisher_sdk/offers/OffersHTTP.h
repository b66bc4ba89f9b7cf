#pragma once
// The offers module's network work besides its request queue: the feed
// (GET "/offers/offersfeed" on the offers host, once per session start), the
// offers' images in the order an image download policy gives, and the HTML
// packages of interstitial offers, unpacked into the Caches folder.
//
// Requests go through the client factory's REST clients, so answers come
// from the response cache (ClientFactory.h) while younger than
// OffersClientFactory::kCacheTimeoutSeconds, and whenever the host cannot be
// reached. Every answer is bounded and checked before it is used: a feed over
// OffersFeed::kMaxFeedBytes or not a feed object, an image over
// kMaxImageBytes or not a PNG or WebP image the decoder takes, a package over
// kMaxPackageBytes or an archive the unpacker refuses. Failures and non-200
// answers are dropped without a message to the host: the offer stays not ready.
//
// Images and packages share one queue that starts requests in the order they
// were queued, at most ConcurrentImageDownloadMax at once (3 by default).
//
// OffersClientFactory gives every client the module's identification
// headers ("x-lumeret-sdk", "-bundleid", "-screensize", "-userid",
// "-countrycode" once known, "-uname").
//
// Main thread: every operation, and every answer arrives there.

#include "publisher_sdk/offers/OfferListProviders.h"
#include "publisher_sdk/offers/OfferRecords.h"

#include "publisher_sdk/core/terms/ClientFactory.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DataStore;
struct LMHttpResponse;

// What the client calls on the session (OffersPrivateSession).
class OffersHTTPDelegate {
public:
    virtual ~OffersHTTPDelegate() = default;
    virtual void AddOfferDataToList(const OfferDataRef& offer) = 0;
    // The feed's configuration after a feed; null after an image or package.
    virtual void OfferDataUpdatedWithConfig(const OfferConfigRef& config) = 0;
    virtual void OfferListProviderDetermined(std::shared_ptr<OfferListProvider> provider) = 0;
    virtual const std::vector<OfferDataRef>& OffersList() const = 0;
};

class OffersClientFactory : public ClientFactory {
public:
    static constexpr const char* kSdkHeaderValue = "offers-2.6-443,offersapi-1.9";
    static constexpr double kCacheTimeoutSeconds = 1800.0;

    OffersClientFactory(std::string baseUrlString, DataStore& dataStore, std::string applicationId,
                        int32_t orientationMask);

    void SetCommonAttributesForClient(RestClient& client) override;
    void SetCommonCachePolicyForClient(RestClient& client) override;

    // (larger, smaller) for landscape, (smaller, larger) otherwise.
    static std::pair<float, float> OrientationAwareSize(float width, float height, bool landscape);
    // "WxH" in pixels of the device's screen, landscape when the mask holds 8 or 16.
    std::string ScreenSizeForCurrentDevice() const;
    // The headers of the client of the URL's root.
    std::vector<std::pair<std::string, std::string>> HeadersForUrl(const std::string& url);

private:
    std::string applicationId_;
    int32_t orientationMask_;
};

class OffersHTTP {
public:
    static constexpr const char* kFeedPath = "/offers/offersfeed";
    static constexpr size_t kMaxImageBytes = 2 * 1024 * 1024;
    static constexpr size_t kMaxPackageBytes = 8 * 1024 * 1024;

    // initWithDelegate:dataStore:. Nothing is requested yet. The random source
    // serves the list providers (a system-seeded one when null).
    OffersHTTP(OffersHTTPDelegate* delegate, DataStore& dataStore, std::string offersBaseUrl, std::string applicationId,
               int32_t orientationMask, std::shared_ptr<OfferRandomSource> random = nullptr);
    // Cancels every outstanding request.
    ~OffersHTTP();
    OffersHTTP(const OffersHTTP&) = delete;
    OffersHTTP& operator=(const OffersHTTP&) = delete;

    void SetDelegate(OffersHTTPDelegate* delegate) { delegate_ = delegate; }
    const std::string& OffersBaseUrl() const { return offersBaseUrl_; }
    OffersClientFactory& GetClientFactory() { return clientFactory_; }

    // The feed request.
    void DownloadLatestOfferData();
    // Every request not answered yet is dropped (its answer is not used).
    void CancelAllOutstandingRequests();
    // Empties the response caches of the factory's clients.
    void ClearData();

    // Schedules the image downloads of the offers in the policy's order.
    void QueueImageDownloadsForOffers(const std::vector<OfferDataRef>& offers, const OfferConfig* config);
    void QueueImageDownloadForOffer(const OfferImageQueueEntry& entry);
    void DownloadImageForOffer(const std::string& identifier, const std::string& imageUrl);
    void OnImageDownloadComplete(const OfferImageRef& image, const std::string& identifier, const std::string& url);
    // Downloads, stores and unpacks the offer's package.
    void DownloadInterstitialData(const OfferDataRef& offer);

    // The queue's limit, and the downloads running and waiting (tests).
    size_t ConcurrentDownloadLimit() const { return downloadLimit_; }
    size_t RunningDownloads() const { return running_; }
    size_t WaitingDownloads() const { return waiting_.size(); }
    // Whether the feed was answered (whatever the answer) since the last request.
    bool FeedAnswered() const { return feedAnswered_; }

private:
    using Completion = std::function<void(const LMHttpResponse&)>;
    struct Download {
        std::string url;
        Completion completion;
    };

    uint64_t StartGet(const std::string& url, Completion completion);
    void OnFeedAnswer(const LMHttpResponse& answer);
    void QueueDownload(std::string url, Completion completion);
    void StartWaitingDownloads();
    // Runs work on a later pass of the main queue while this client lives.
    void Later(std::function<void()> work);

    OffersHTTPDelegate* delegate_;
    DataStore& dataStore_;
    std::string offersBaseUrl_;
    OffersClientFactory clientFactory_;
    std::shared_ptr<OfferRandomSource> random_;
    std::map<uint64_t, bool> outstanding_;  // this client's request ids
    uint64_t nextRequestId_ = 1;
    std::deque<Download> waiting_;
    size_t running_ = 0;
    size_t downloadLimit_ = 3;
    bool feedAnswered_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
