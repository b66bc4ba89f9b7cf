/*
 * Puts a feed's offers in one of four display orders and their images in one of two download
 * orders. The factory reads the rotation code from the server data and builds one provider, whose
 * OfferList reads the feed through FeedOffers and returns a new list. Both shuffles run through
 * DrawAll and differ just in how they pick an index. The round robin carries its position from
 * call to call in the data store, while the image queue functions hold no state.
 */
#include "publisher_sdk/offers/OfferListProviders.h"

#include "publisher_sdk/core/terms/DataStore.h"

#include <algorithm>

// --- Random sources ---------------------------------------------------------------------------------------------

DefaultOfferRandomSource::DefaultOfferRandomSource()
{
    std::random_device device;
    // The seed is 64 bits wide and the device gives 32 at a time, so one draw fills the upper half
    // and another the lower.
    engine_.seed((uint64_t(device()) << 32) ^ device());
}

uint64_t DefaultOfferRandomSource::Uniform(uint64_t bound)
{
    // A bound of 0 or 1 leaves one possible answer, given without using up a draw; it also keeps
    // the modulo below from dividing by zero.
    if (bound <= 1)
        return 0;
    // Rejection keeps the draw unbiased for any bound.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    // The limit is a multiple of bound, so below it each remainder turns up equally often. For
    // bound 10 it is 18446744073709551610, and the six values from there up are drawn again.
    uint64_t value = engine_();
    while (value >= limit)
        value = engine_();
    return value % bound;
}

// --- Providers --------------------------------------------------------------------------------------------------

const std::vector<OfferDataRef>* OfferListProvider::FeedOffers() const
{
    // Missing data, a missing list and an empty list all count as no offers, so callers past this
    // check may divide by the count. The pointer leads into serverData_ and holds only while that
    // record keeps its list unchanged.
    if (!serverData_ || !serverData_->offers || serverData_->offers->empty())
        return nullptr;
    return &*serverData_->offers;
}

std::optional<std::vector<OfferDataRef>> OrderedListOfferListProvider::OfferList()
{
    const std::vector<OfferDataRef>* offers = FeedOffers();
    if (!offers)
        return std::nullopt;
    // The caller gets its own vector and may reorder it without touching the feed; the offer
    // records in it are shared.
    return *offers;
}

// With 4 offers and 2 stored, the list is 3, 0, 1, 2 and 3 is stored; the next call computes 4,
// which is out of range, and starts at 0. Every successful call moves the position on, so call it
// once per list needed.
std::optional<std::vector<OfferDataRef>> RoundRobinOfferListProvider::OfferList()
{
    const std::vector<OfferDataRef>* offers = FeedOffers();
    if (!offers)
        return std::nullopt;
    const int64_t count = int64_t(offers->size());
    const LMValue stored = dataStore_.Get(kLastIndexKey);
    int64_t start = stored.IsNumber() ? stored.AsInt() + 1 : 0;
    // The stored index may come from a longer feed, so it is checked against the present count.
    if (start < 0 || start >= count)
        start = 0;
    dataStore_.Set(kLastIndexKey, LMValue::Int(start));
    dataStore_.WriteToFileAndWait(false);
    std::vector<OfferDataRef> list;
    list.reserve(offers->size());
    for (int64_t i = 0; i < count; ++i)
        list.push_back((*offers)[size_t((start + i) % count)]);
    return list;
}

void RoundRobinOfferListProvider::NewDataDownloaded(DataStore& dataStore)
{
    dataStore.Set(kLastIndexKey, LMValue::Int(0));
    dataStore.WriteToFileAndWait(false);
}

namespace {

// Draws until every offer is in the list, keeping each the first time.
template <class Draw>
std::vector<OfferDataRef> DrawAll(const std::vector<OfferDataRef>& offers, Draw draw)
{
    std::vector<OfferDataRef> list;
    std::vector<bool> taken(offers.size(), false);
    // Draws of 2, 2, 0, 2, 1 give the list 2, 0, 1. The loop ends only if every index can still be
    // drawn, and draw must return an index below the offer count, since nothing here checks it.
    while (list.size() < offers.size()) {
        const size_t index = draw();
        if (!taken[index]) {
            taken[index] = true;
            list.push_back(offers[index]);
        }
    }
    return list;
}

}  // namespace

std::optional<std::vector<OfferDataRef>> CompletelyRandomOfferListProvider::OfferList()
{
    const std::vector<OfferDataRef>* offers = FeedOffers();
    if (!offers)
        return std::nullopt;
    return DrawAll(*offers, [&] { return size_t(random_->Uniform(offers->size())); });
}

std::optional<std::vector<OfferDataRef>> WeightedRandomOfferListProvider::OfferList()
{
    const std::vector<OfferDataRef>* offers = FeedOffers();
    if (!offers)
        return std::nullopt;
    return DrawAll(*offers, [&] { return RandomIndexForOffers(*offers, *random_); });
}

// Changes the record when its priority is too low. A priority of 2.5 weighs 25000, a missing one
// the same as 1.0, and the minimum of 0.05 weighs 500. No weight is therefore zero, which lets
// DrawAll reach every offer.
uint64_t WeightedRandomOfferListProvider::WeightForOffer(OfferData& offer)
{
    if (!offer.weightedPriority)
        return 10000;
    // Not-a-number is no priority below the minimum for a comparison; it is
    // raised like one (the reader keeps only finite numbers, a caller may not).
    if (!(*offer.weightedPriority >= kMinimumPriority))
        offer.weightedPriority = kMinimumPriority;
    // Priorities beyond this weigh as much as it: 2^40 per offer keeps the sum
    // of any feed far inside 64 bits.
    const double weight = std::min(*offer.weightedPriority * 10000.0, 1099511627776.0);
    return uint64_t(weight);
}

size_t WeightedRandomOfferListProvider::RandomIndexForOffers(const std::vector<OfferDataRef>& offers,
                                                             OfferRandomSource& random)
{
    if (offers.size() <= 1)
        return 0;
    std::vector<uint64_t> weights;
    weights.reserve(offers.size());
    uint64_t sum = 0;
    for (const OfferDataRef& offer : offers) {
        weights.push_back(WeightForOffer(*offer));
        sum += weights.back();
    }
    // With weights 10000, 500 and 20000 the sum is 30500: draws 0 to 9999 pick index 0, 10000 to
    // 10499 pick 1, and the rest pick 2. The last offer needs no comparison, as it takes whatever
    // is left.
    const uint64_t draw = random.Uniform(sum);
    uint64_t running = 0;
    for (size_t k = 0; k + 1 < offers.size(); ++k) {
        running += weights[k];
        if (draw < running)
            return k;
    }
    return offers.size() - 1;
}

std::unique_ptr<OfferListProvider>
OfferListProviderFactory::ProviderForServerData(const OffersServerDataRef& serverData, DataStore& dataStore,
                                                std::shared_ptr<OfferRandomSource> random)
{
    const int32_t rotation =
        serverData && serverData->offerConfig ? serverData->offerConfig->DecodedRotationAlgorithm() : 0;
    // The shuffling providers use their source without a null check, so one must exist before they
    // are built.
    if (!random)
        random = std::make_shared<DefaultOfferRandomSource>();
    switch (rotation) {
    case OfferListProvider::ROUND_ROBIN: return std::make_unique<RoundRobinOfferListProvider>(serverData, dataStore);
    case OfferListProvider::COMPLETELY_RANDOM:
        return std::make_unique<CompletelyRandomOfferListProvider>(serverData, std::move(random));
    case OfferListProvider::WEIGHTED_RANDOM:
        return std::make_unique<WeightedRandomOfferListProvider>(serverData, std::move(random));
    default: return std::make_unique<OrderedListOfferListProvider>(serverData);
    }
}

// --- Image download policies ------------------------------------------------------------------------------------

namespace OfferImageQueueDownloadPolicy {

namespace {

// An offer without an identifier gives an entry with neither field set, even if the image has a
// URL. The entry is still queued, so the queue has one entry per image.
OfferImageQueueEntry EntryFor(const OfferData& offer, const OfferImageBundleData& image)
{
    OfferImageQueueEntry entry;
    if (!offer.identifier)
        return entry;
    entry.identifier = offer.identifier;
    entry.imageUrl = image.imageUrl;
    return entry;
}

}  // namespace

std::vector<OfferImageQueueEntry> OfferOrder(const std::vector<OfferDataRef>& offers)
{
    std::vector<OfferImageQueueEntry> queue;
    for (const OfferDataRef& offer : offers)
        for (const OfferImageBundleRef& image : offer->imageBundles)
            queue.push_back(EntryFor(*offer, *image));
    return queue;
}

// For offers A with images a1, a2, a3 and B with b1, b2 the queue is a1, b1, a2, a3, b2: the
// second pass goes offer by offer.
std::vector<OfferImageQueueEntry> FirstImagePriority(const std::vector<OfferDataRef>& offers)
{
    std::vector<OfferImageQueueEntry> queue;
    for (const OfferDataRef& offer : offers)
        if (!offer->imageBundles.empty())
            queue.push_back(EntryFor(*offer, *offer->imageBundles.front()));
    for (const OfferDataRef& offer : offers)
        for (size_t i = 1; i < offer->imageBundles.size(); ++i)
            queue.push_back(EntryFor(*offer, *offer->imageBundles[i]));
    return queue;
}

Policy PolicyForConfig(const OfferConfig* config)
{
    // The decoded code is 0 for an unset or unknown name, which falls to offer order along with a
    // missing configuration.
    return config && config->DecodedImageDownloadPolicy() == FIRST_IMAGE_PRIORITY ? FIRST_IMAGE_PRIORITY : OFFER_ORDER;
}

std::vector<OfferImageQueueEntry> QueueForOffers(const std::vector<OfferDataRef>& offers, const OfferConfig* config)
{
    return PolicyForConfig(config) == FIRST_IMAGE_PRIORITY ? FirstImagePriority(offers) : OfferOrder(offers);
}

}  // namespace OfferImageQueueDownloadPolicy
