#pragma once
// The two small strategy families that decide order. A list provider turns
// a feed's offers into the session's display order: as sent, rotated one
// place per use (across launches, "RoundRobin_LastIndex" in the data store),
// shuffled uniformly, or shuffled by weight. An image download policy turns
// the offers into the order their images are downloaded: offer by offer, or
// every offer's first image before any second one.
//
// Randomness comes from an OfferRandomSource, so a seeded source gives a
// repeatable order. The weighted draw sums its weights in 64 bits and draws
// from the whole range 0 .. S-1, so each offer k is drawn with probability
// w_k / S.
//
// Main thread.

#include "publisher_sdk/offers/OfferRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

class DataStore;

// A uniform draw from 0 .. bound-1 (bound > 0).
class OfferRandomSource {
public:
    virtual ~OfferRandomSource() = default;
    virtual uint64_t Uniform(uint64_t bound) = 0;
};

// The platform's unbiased source (seeded from the system), or a fixed seed.
class DefaultOfferRandomSource : public OfferRandomSource {
public:
    DefaultOfferRandomSource();
    explicit DefaultOfferRandomSource(uint64_t seed) : engine_(seed) {}
    uint64_t Uniform(uint64_t bound) override;

private:
    std::mt19937_64 engine_;
};

class OfferListProvider {
public:
    // The codes of OfferConfig::DecodedRotationAlgorithm.
    enum Rotation { ORDERED_LIST = 1, ROUND_ROBIN = 2, COMPLETELY_RANDOM = 3, WEIGHTED_RANDOM = 4 };

    explicit OfferListProvider(OffersServerDataRef serverData) : serverData_(std::move(serverData)) {}
    virtual ~OfferListProvider() = default;
    virtual Rotation GetRotation() const = 0;

    // Every offer of the feed once, in this provider's order; nothing when the
    // feed has no offers.
    virtual std::optional<std::vector<OfferDataRef>> OfferList() = 0;
    const OffersServerDataRef& ServerData() const { return serverData_; }

protected:
    const std::vector<OfferDataRef>* FeedOffers() const;

    OffersServerDataRef serverData_;
};

class OrderedListOfferListProvider : public OfferListProvider {
public:
    using OfferListProvider::OfferListProvider;
    Rotation GetRotation() const override { return ORDERED_LIST; }
    std::optional<std::vector<OfferDataRef>> OfferList() override;
};

class RoundRobinOfferListProvider : public OfferListProvider {
public:
    static constexpr const char* kLastIndexKey = "RoundRobin_LastIndex";

    RoundRobinOfferListProvider(OffersServerDataRef serverData, DataStore& dataStore)
        : OfferListProvider(std::move(serverData)), dataStore_(dataStore)
    {
    }
    Rotation GetRotation() const override { return ROUND_ROBIN; }
    // Starts one place after the last list (0 when none, or out of range) and
    // stores where it started (written in the background).
    std::optional<std::vector<OfferDataRef>> OfferList() override;
    // Stores 0 as the last index (newDataDownloadedWithDataStore:).
    static void NewDataDownloaded(DataStore& dataStore);

private:
    DataStore& dataStore_;
};

class CompletelyRandomOfferListProvider : public OfferListProvider {
public:
    CompletelyRandomOfferListProvider(OffersServerDataRef serverData, std::shared_ptr<OfferRandomSource> random)
        : OfferListProvider(std::move(serverData)), random_(std::move(random))
    {
    }
    Rotation GetRotation() const override { return COMPLETELY_RANDOM; }
    std::optional<std::vector<OfferDataRef>> OfferList() override;

private:
    std::shared_ptr<OfferRandomSource> random_;
};

class WeightedRandomOfferListProvider : public OfferListProvider {
public:
    static constexpr double kMinimumPriority = 0.05;

    WeightedRandomOfferListProvider(OffersServerDataRef serverData, std::shared_ptr<OfferRandomSource> random)
        : OfferListProvider(std::move(serverData)), random_(std::move(random))
    {
    }
    Rotation GetRotation() const override { return WEIGHTED_RANDOM; }
    // Repeated weighted draws over the whole feed, each offer kept the first
    // time it is drawn.
    std::optional<std::vector<OfferDataRef>> OfferList() override;

    // An offer's weight: its priority (raised to kMinimumPriority in the
    // record when below) times 10000, cut toward zero; 10000 without one.
    static uint64_t WeightForOffer(OfferData& offer);
    // The index of one weighted draw: k with probability w_k / S.
    static size_t RandomIndexForOffers(const std::vector<OfferDataRef>& offers, OfferRandomSource& random);

private:
    std::shared_ptr<OfferRandomSource> random_;
};

namespace OfferListProviderFactory {

// The provider the feed's configuration names (ordered without one).
std::unique_ptr<OfferListProvider> ProviderForServerData(const OffersServerDataRef& serverData, DataStore& dataStore,
                                                         std::shared_ptr<OfferRandomSource> random);

}  // namespace OfferListProviderFactory

// One image to download: the offer's identifier and the image's URL (either
// missing when the records lack it; the downloader skips such entries).
struct OfferImageQueueEntry {
    std::optional<std::string> identifier;
    std::optional<std::string> imageUrl;
};

namespace OfferImageQueueDownloadPolicy {

enum Policy { OFFER_ORDER = 1, FIRST_IMAGE_PRIORITY = 2 };

// Every image, offer by offer.
std::vector<OfferImageQueueEntry> OfferOrder(const std::vector<OfferDataRef>& offers);
// Each offer's first image in offer order, then the later ones.
std::vector<OfferImageQueueEntry> FirstImagePriority(const std::vector<OfferDataRef>& offers);
// The policy the configuration names (offer order without one).
Policy PolicyForConfig(const OfferConfig* config);
std::vector<OfferImageQueueEntry> QueueForOffers(const std::vector<OfferDataRef>& offers, const OfferConfig* config);

}  // namespace OfferImageQueueDownloadPolicy
