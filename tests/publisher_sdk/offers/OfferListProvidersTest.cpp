/*
 * Checks the order in which an offer feed is handed out and its images are downloaded, using small
 * hand-built feeds. Round robin keeps its position in a DataStore, so each expected list depends
 * on the lists taken earlier from the same store. The random orders draw from a source the test
 * passes in: a seeded one to compare whole lists, a scripted one to fix a single draw and see the
 * bound that was asked for.
 */
#include "OffersTestSupport.h"

#include "publisher_sdk/offers/OfferListProviders.h"

#include "publisher_sdk/core/terms/DataStore.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The offer list is set even when ids is empty, so Feed({}) has an empty list rather than none.
// Without a rotation offerConfig stays null.
OffersServerDataRef Feed(const std::vector<std::string>& ids, const char* rotation = nullptr)
{
    auto feed = std::make_shared<OffersServerData>();
    feed->offers.emplace();
    for (const std::string& id : ids) {
        auto offer = std::make_shared<OfferData>();
        offer->identifier = id;
        feed->offers->push_back(offer);
    }
    if (rotation) {
        feed->offerConfig = std::make_shared<OfferConfig>();
        feed->offerConfig->rotationAlgorithm = rotation;
    }
    return feed;
}

// Identifiers are joined without separators, so an order is readable only with one-letter ones.
std::string Ids(const std::optional<std::vector<OfferDataRef>>& list)
{
    if (!list)
        return "<none>";
    std::string text;
    for (const OfferDataRef& offer : *list)
        text += offer->Identifier();
    return text;
}

TEST(OfferListProvidersTest, RoundRobinAdvancesOncePerListAcrossStores)
{
    OffersEnvironment sdk;
    {
        DataStore store("OffersPrivateSession_DataStore");
        RoundRobinOfferListProvider provider(Feed({"A", "B", "C"}), store);
        EXPECT_EQ(Ids(provider.OfferList()), "ABC");
        EXPECT_EQ(Ids(provider.OfferList()), "BCA");
        EXPECT_EQ(Ids(provider.OfferList()), "CAB");
        EXPECT_EQ(Ids(provider.OfferList()), "ABC");
        EXPECT_EQ(Ids(provider.OfferList()), "BCA");
    }
    // The next launch goes on where the last stopped.
    DataStore store("OffersPrivateSession_DataStore");
    // The store holds the index the last list started at, not the next one: five lists over three
    // offers started at 0, 1, 2, 0, 1, so 1 is stored and the new provider begins at 2 with C.
    EXPECT_EQ(store.Get(RoundRobinOfferListProvider::kLastIndexKey).AsInt(), 1);
    RoundRobinOfferListProvider provider(Feed({"A", "B", "C"}), store);
    EXPECT_EQ(Ids(provider.OfferList()), "CAB");
    // A stored index beyond a shorter feed starts over.
    store.Set(RoundRobinOfferListProvider::kLastIndexKey, LMValue::Int(4));
    // Wrapping the index around the feed would show here: 4 would become 1 and 5 would become 2,
    // giving "BCA" or "CAB". "ABC" means a restart at 0.
    EXPECT_EQ(Ids(provider.OfferList()), "ABC");
    store.Set(RoundRobinOfferListProvider::kLastIndexKey, LMValue::String("x"));
    EXPECT_EQ(Ids(provider.OfferList()), "ABC");
    RoundRobinOfferListProvider::NewDataDownloaded(store);
    // The list before this one started at 0, so "BCA" shows that NewDataDownloaded keeps the
    // position; a reset would give "ABC" again.
    EXPECT_EQ(Ids(provider.OfferList()), "BCA");
}

TEST(OfferListProvidersTest, EachRotationOrdersTheFeedWithASeededGenerator)
{
    OffersEnvironment sdk;
    DataStore store("");
    const std::vector<std::string> ids = {"A", "B", "C", "D", "E", "F"};
    struct Case {
        const char* rotation;
        OfferListProvider::Rotation kind;
    };
    // Names match by exact case: "Round_Robin" is unknown and falls back to the ordered list, as
    // does a feed with no config.
    const Case cases[] = {{nullptr, OfferListProvider::ORDERED_LIST},
                          {"ORDERED_LIST", OfferListProvider::ORDERED_LIST},
                          {"Round_Robin", OfferListProvider::ORDERED_LIST},
                          {"ROUND_ROBIN", OfferListProvider::ROUND_ROBIN},
                          {"COMPLETELY_RANDOM", OfferListProvider::COMPLETELY_RANDOM},
                          {"WEIGHTED_RANDOM", OfferListProvider::WEIGHTED_RANDOM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation ? c.rotation : "none");
        const OffersServerDataRef feed = Feed(ids, c.rotation);
        auto provider = OfferListProviderFactory::ProviderForServerData(feed, store,
                                                                        std::make_shared<DefaultOfferRandomSource>(42));
        EXPECT_EQ(provider->GetRotation(), c.kind);
        const std::string first = Ids(provider->OfferList());
        // Every offer exactly once.
        EXPECT_EQ(std::set<char>(first.begin(), first.end()).size(), ids.size());
        EXPECT_EQ(first.size(), ids.size());
        // The same seed gives the same order; the ordered list is the feed's.
        auto again = OfferListProviderFactory::ProviderForServerData(feed, store,
                                                                     std::make_shared<DefaultOfferRandomSource>(42));
        if (c.kind == OfferListProvider::ORDERED_LIST) {
            EXPECT_EQ(first, "ABCDEF");
        }
        // Round robin is left out because both providers share the store, so a second list would
        // start one offer later. The random kinds repeat because each provider has its own
        // generator, started from 42.
        if (c.kind == OfferListProvider::COMPLETELY_RANDOM || c.kind == OfferListProvider::WEIGHTED_RANDOM) {
            EXPECT_EQ(Ids(again->OfferList()), first);
        }
        // An empty feed gives no list.
        EXPECT_EQ(
            Ids(OfferListProviderFactory::ProviderForServerData(Feed({}, c.rotation), store, nullptr)->OfferList()),
            "<none>");
    }
}

TEST(OfferListProvidersTest, WeightedDrawCoversTheWholeSumWithoutBiasAgainstTheLastOffer)
{
    // Two offers without priority weigh 10000 each: the draw must range over
    // all 20000 values, and the top value picks the last offer.
    struct Case {
        uint64_t draw;
        size_t index;
    };
    // The first offer owns draws 0 to 9999 and the second 10000 to 19999, so the cases sit at both
    // ends and on both sides of the boundary.
    const Case cases[] = {{0, 0}, {9999, 0}, {10000, 1}, {19999, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        const OffersServerDataRef feed = Feed({"A", "B"});
        ScriptedRandom random({c.draw});
        EXPECT_EQ(WeightedRandomOfferListProvider::RandomIndexForOffers(*feed->offers, random), c.index);
        ASSERT_EQ(random.bounds.size(), 1u);
        EXPECT_EQ(random.bounds[0], 20000u);
    }
}

TEST(OfferListProvidersTest, WeightsAreRaisedToTheMinimumAndSummedWithoutOverflow)
{
    const OffersServerDataRef feed = Feed({"low", "zero", "huge", "plain"});
    (*feed->offers)[0]->weightedPriority = 0.01;
    (*feed->offers)[1]->weightedPriority = -3.0;
    // Weights that add up past 2^32 (and past 2^31).
    (*feed->offers)[2]->weightedPriority = 1e8;
    // A weight is the priority times 10000, with a floor of 0.05: 500 for "low" and "zero", 1e12
    // for "huge", 10000 for "plain". The first two own draws 0 to 499 and 500 to 999, so 1000 is
    // the lowest draw that picks "huge".
    ScriptedRandom random({1000});
    EXPECT_EQ(WeightedRandomOfferListProvider::RandomIndexForOffers(*feed->offers, random), 2u);
    // The raised minimum is written back into the offers, so a draw changes the shared feed
    // objects and not just a local sum.
    EXPECT_EQ((*feed->offers)[0]->weightedPriority, std::optional<double>(0.05));
    EXPECT_EQ((*feed->offers)[1]->weightedPriority, std::optional<double>(0.05));
    ASSERT_EQ(random.bounds.size(), 1u);
    EXPECT_EQ(random.bounds[0], 500u + 500u + uint64_t(1e12) + 10000u);
    // The single offer is drawn without asking the source.
    ScriptedRandom unused({});
    EXPECT_EQ(WeightedRandomOfferListProvider::RandomIndexForOffers({(*feed->offers)[0]}, unused), 0u);
    EXPECT_TRUE(unused.bounds.empty());
}

TEST(OfferListProvidersTest, ImagePoliciesOrderTheDownloads)
{
    auto offer = [](const char* id, std::vector<const char*> urls) {
        auto data = std::make_shared<OfferData>();
        if (*id)
            data->identifier = id;
        for (const char* url : urls) {
            auto bundle = std::make_shared<OfferImageBundleData>();
            if (url)
                bundle->imageUrl = url;
            data->imageBundles.push_back(bundle);
        }
        return data;
    };
    const std::vector<OfferDataRef> offers = {offer("A", {"a1", "a2"}), offer("E", {}), offer("B", {"b1", "b2", "b3"}),
                                              offer("", {"x1"}), offer("C", {nullptr})};
    auto text = [](const std::vector<OfferImageQueueEntry>& queue) {
        std::string out;
        for (const OfferImageQueueEntry& entry : queue)
            out += entry.identifier.value_or("-") + ":" + entry.imageUrl.value_or("-") + " ";
        return out;
    };
    // E has no images and takes no place. The offer without an identifier keeps its place but not
    // its url, hence "-:-" instead of x1, while C without a url keeps its name.
    EXPECT_EQ(text(OfferImageQueueDownloadPolicy::OfferOrder(offers)), "A:a1 A:a2 B:b1 B:b2 B:b3 -:- C:- ");
    // The first entry of each offer goes ahead, so a2 waits until B, the unnamed offer and C have
    // had theirs.
    EXPECT_EQ(text(OfferImageQueueDownloadPolicy::FirstImagePriority(offers)), "A:a1 B:b1 -:- C:- A:a2 B:b2 B:b3 ");
    OfferConfig config;
    EXPECT_EQ(OfferImageQueueDownloadPolicy::PolicyForConfig(&config), OfferImageQueueDownloadPolicy::OFFER_ORDER);
    config.imageDownloadPolicy = "FIRST_IMAGE_PRIORITY";
    EXPECT_EQ(OfferImageQueueDownloadPolicy::PolicyForConfig(&config),
              OfferImageQueueDownloadPolicy::FIRST_IMAGE_PRIORITY);
}

}  // namespace
