// The offers feed: a body read into the offer records, every rotation's list
// and both image download orders made from them, and the offers' readiness.
//
// Oracles: a body over the feed's bound is refused; a read feed stays
// within its bounds; every provider gives each offer exactly once; each
// image queue holds one entry per image bundle.

#include "common/FuzzSupport.h"

#include "publisher_sdk/offers/OfferListProviders.h"
#include "publisher_sdk/offers/OfferRecords.h"

#include "publisher_sdk/core/terms/DataStore.h"

#include "platform/services/ApplicationFolders.h"

#include <set>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    ApplicationFolders::SetCaches(fuzzsupport::ScratchFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const OffersServerDataRef feed = OffersFeed::Parse(body);
    if (size > OffersFeed::kMaxFeedBytes)
        FUZZ_CHECK(!feed);
    if (!feed)
        return 0;
    size_t images = 0;
    if (feed->offers) {
        FUZZ_CHECK(feed->offers->size() <= OffersFeed::kMaxOffers);
        for (const OfferDataRef& offer : *feed->offers) {
            FUZZ_CHECK(offer->imageBundles.size() <= OffersFeed::kMaxImagesPerOffer);
            images += offer->imageBundles.size();
            offer->ReadyToDisplay();
        }
    }
    DataStore store("");
    for (const char* rotation : {"ORDERED_LIST", "ROUND_ROBIN", "COMPLETELY_RANDOM", "WEIGHTED_RANDOM"}) {
        auto copy = std::make_shared<OffersServerData>(*feed);
        copy->offerConfig = std::make_shared<OfferConfig>(feed->offerConfig ? *feed->offerConfig : OfferConfig());
        copy->offerConfig->rotationAlgorithm = rotation;
        auto provider =
            OfferListProviderFactory::ProviderForServerData(copy, store, std::make_shared<DefaultOfferRandomSource>(7));
        const auto list = provider->OfferList();
        const size_t count = feed->offers ? feed->offers->size() : 0;
        FUZZ_CHECK(list.has_value() == (count > 0));
        if (list) {
            FUZZ_CHECK(list->size() == count);
            FUZZ_CHECK(std::set<OfferDataRef>(list->begin(), list->end()).size() == count);
        }
    }
    if (feed->offers) {
        FUZZ_CHECK(OfferImageQueueDownloadPolicy::OfferOrder(*feed->offers).size() == images);
        FUZZ_CHECK(OfferImageQueueDownloadPolicy::FirstImagePriority(*feed->offers).size() == images);
    }
    return 0;
}
