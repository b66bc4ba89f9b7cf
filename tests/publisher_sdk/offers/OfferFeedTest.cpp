/*
 * Feeds literal bodies to OffersFeed::Parse and checks what the resulting objects answer. Parse
 * gives null for a body it rejects as a whole; otherwise it gives a root whose offer list and
 * configuration may each be absent. Two tests cover fields of the wrong kind and the caps on list
 * lengths, and one covers the defaults of the configuration. The last goes on from a parsed list:
 * it hands downloaded images to the offers and watches their readiness change, which for an
 * interstitial also depends on a folder under the environment's Caches path.
 */
#include "OffersTestSupport.h"

#include "publisher_sdk/offers/OfferRecords.h"

#include "platform/services/NotificationCenter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// One feed body and the outcome expected of it. Where parsed is false the loop goes on to the next
// row before it looks at the other expectations, so their values there are only fillers.
struct FeedCase {
    const char* name;
    std::string body;
    bool parsed;          // a root comes back
    int offers;           // -1: no offer list
    bool config;          // a configuration came with it
    const char* firstId;  // the first offer's identifier, "" when unset
};

TEST(OfferFeedTest, FeedsWithMissingAndWrongFieldsLeaveThoseFieldsUnset)
{
    // Two levels of failure are kept apart: a body whose root is no object, or which is too large,
    // gives no root at all, while a wrong kind further in only leaves that part unset. The
    // oversized row is valid JSON with an empty offer list; its pad alone is kMaxFeedBytes long,
    // so size is the one reason left for the null.
    const FeedCase cases[] = {
        {"complete", R"({"data": {"offers": [{"id": "a", "type": "weblink"}], "offerConfig": {}}})", true, 1, true,
         "a"},
        {"offers at the top level", R"({"offers": [{"id": "a"}], "offerConfig": {}})", true, -1, false, ""},
        {"data is a list", R"({"data": [{"id": "a"}]})", true, -1, false, ""},
        {"offers is an object", R"({"data": {"offers": {"id": "a"}}})", true, -1, false, ""},
        {"offer entries that are no objects are skipped", R"({"data": {"offers": [3, "x", null, {"id": "b"}]}})", true,
         1, false, "b"},
        {"an id that is a number stays unset", R"({"data": {"offers": [{"id": 7}]}})", true, 1, false, ""},
        {"null fields stay unset", R"({"data": {"offers": [{"id": null}], "offerConfig": null}})", true, 1, false, ""},
        {"configuration of the wrong kind", R"({"data": {"offerConfig": "fast"}})", true, -1, false, ""},
        {"not JSON", "<html>", false, -1, false, ""},
        {"a JSON list", "[1, 2]", false, -1, false, ""},
        {"empty body", "", false, -1, false, ""},
        {"too large", R"({"data": {"offers": []}, "pad": ")" + std::string(OffersFeed::kMaxFeedBytes, 'x') + "\"}",
         false, -1, false, ""},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const OffersServerDataRef feed = OffersFeed::Parse(c.body);
        ASSERT_EQ(feed != nullptr, c.parsed);
        if (!feed)
            continue;
        // An absent list is mapped to -1 to keep it apart from an empty one, which would give 0.
        EXPECT_EQ(feed->offers ? int(feed->offers->size()) : -1, c.offers);
        EXPECT_EQ(feed->offerConfig != nullptr, c.config);
        if (feed->offers && !feed->offers->empty()) {
            // Identifier() answers with a string even when the id was left unset: the offer with
            // the id 7 must compare equal to "".
            EXPECT_EQ(feed->offers->front()->Identifier(), c.firstId);
        }
    }
}

TEST(OfferFeedTest, OfferFieldsAreReadByKindAndBounded)
{
    // The ids run o0, o1, and so on, five more than the cap. The offer written out in the body
    // comes before them, so kMaxOffers + 6 go in and kMaxOffers must come out.
    std::string offers;
    for (size_t i = 0; i < OffersFeed::kMaxOffers + 5; ++i)
        offers += std::string(i ? "," : "") + R"({"id": "o)" + std::to_string(i) + "\"}";
    // Three images more than one offer may hold. Each raw string stops inside the quoted value, so
    // that the number can follow: i = 1 appends a comma and the URL "u1".
    std::string images;
    for (size_t i = 0; i < OffersFeed::kMaxImagesPerOffer + 3; ++i)
        images += std::string(i ? "," : "") + R"({"imageName": "n", "imageUrl": "u)" + std::to_string(i) + "\"}";
    const std::string body = R"({"data": {"offers": [{"id": "first", "type": "interstitial", "htmlPackage": "p.zip",
        "href": "https://x", "name": "First", "embeddedWebView": 1, "weightedPriority": "high",
        "transitionType": 5, "splitGroup": "B", "imageBundles": [)" +
                             images + "]}," + offers + "]}}";
    const OffersServerDataRef feed = OffersFeed::Parse(body);
    ASSERT_TRUE(feed && feed->offers);
    EXPECT_EQ(feed->offers->size(), OffersFeed::kMaxOffers);
    const OfferData& first = *feed->offers->front();
    EXPECT_EQ(first.type, "interstitial");
    EXPECT_EQ(first.interstitialPackage, "p.zip");
    // The feed holds the number 1 here, which is accepted as true.
    EXPECT_EQ(first.embedded, std::optional<bool>(true));
    // A string where a number belongs, a number where a string belongs: unset (the defaults apply).
    EXPECT_FALSE(first.weightedPriority);
    EXPECT_EQ(first.transitionType, "none");
    EXPECT_EQ(first.splitGroup, "B");
    ASSERT_EQ(first.imageBundles.size(), OffersFeed::kMaxImagesPerOffer);
    // The second image kept is the second one given, so the cap does not drop images from the
    // front.
    EXPECT_EQ(first.imageBundles[1]->imageUrl, "u1");
}

TEST(OfferFeedTest, ConfigurationDefaultsAndCodedStrings)
{
    // One offerConfig object and what its accessors must answer, also for the keys it leaves out.
    struct Case {
        const char* config;
        int rotation;
        int policy;
        uint32_t parallel;
        uint32_t cornerTap;
        const char* streams;  // c e v a o as 0/1
    };
    // The "{}" row gives the defaults: 0, 0, 3 downloads, 1 corner tap offer and no streams. Names
    // are matched by case, so "round_robin" falls back to 0 and the stream letter "E" turns
    // nothing on. A count of 0 is replaced by its default, and so is -2. In "x-caov" neither the
    // order nor the unknown characters matter: c, v, a and o are found and e is not, which reads
    // 10111.
    const Case cases[] = {
        {"{}", 0, 0, 3, 1, "00000"},
        {R"({"rotationAlgorithm": "ROUND_ROBIN", "imageDownloadPolicy": "FIRST_IMAGE_PRIORITY"})", 2, 2, 3, 1, "00000"},
        {R"({"rotationAlgorithm": "round_robin", "imageDownloadPolicy": "OFFER_ORDER"})", 0, 1, 3, 1, "00000"},
        {R"({"rotationAlgorithm": "WEIGHTED_RANDOM", "telemetryStreams": "ev"})", 4, 0, 3, 1, "01100"},
        {R"({"rotationAlgorithm": "COMPLETELY_RANDOM", "telemetryStreams": "E"})", 3, 0, 3, 1, "00000"},
        {R"({"maxConcurrentImageDownloads": 0, "numberOfOffersCornerTap": 0, "telemetryStreams": "x-caov"})", 0, 0, 3,
         1, "10111"},
        {R"({"maxConcurrentImageDownloads": 5, "numberOfOffersCornerTap": 2})", 0, 0, 5, 2, "00000"},
        {R"({"maxConcurrentImageDownloads": -2, "numberOfOffersCornerTap": 1.5})", 0, 0, 3, 1, "00000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const OffersServerDataRef feed =
            OffersFeed::Parse(std::string(R"({"data": {"offerConfig": )") + c.config + "}}");
        ASSERT_TRUE(feed && feed->offerConfig);
        const OfferConfig& config = *feed->offerConfig;
        EXPECT_EQ(config.DecodedRotationAlgorithm(), c.rotation);
        EXPECT_EQ(config.DecodedImageDownloadPolicy(), c.policy);
        EXPECT_EQ(config.ConcurrentImageDownloadMax(), c.parallel);
        EXPECT_EQ(config.NumberOfOffersCornerTap(), c.cornerTap);
        // Adding a flag to '0' gives the character 0 or 1; the order of the calls must stay c e v
        // a o, as in the table.
        const std::string streams = {char('0' + config.TelemetryStreamDravensolEnabled()),
                                     char('0' + config.TelemetryStreamGoogleEventsEnabled()),
                                     char('0' + config.TelemetryStreamGooglePageViewsEnabled()),
                                     char('0' + config.TelemetryStreamAffiliateEnabled()),
                                     char('0' + config.TelemetryStreamConversionEnabled())};
        EXPECT_EQ(streams, c.streams);
    }
}

TEST(OfferFeedTest, ReadinessNeedsAnImageAndForInterstitialsTheUnpackedFolder)
{
    OffersEnvironment sdk;
    // "web" names one URL twice, so that a single download has two bundles to fill. "ad" and ".."
    // are both interstitials and differ in whether the identifier can name a package folder.
    const OffersServerDataRef feed = OffersFeed::Parse(R"({"data": {"offers": [
        {"id": "web", "type": "weblink", "href": "https://duel.test/",
         "imageBundles": [{"imageUrl": "https://i/1"}, {"imageUrl": "https://i/1"}]},
        {"id": "ad", "type": "interstitial", "imageBundles": [{"imageUrl": "https://i/2"}]},
        {"id": "..", "type": "interstitial", "imageBundles": [{"imageUrl": "https://i/3"}]},
        {"id": "none", "type": "weblink", "href": "https://duel.test/", "imageBundles": []},
        {"id": "file", "type": "weblink", "href": "file:///etc/passwd", "imageBundles": [{"imageUrl": "https://i/1"}]},
        {"id": "smuggled", "type": "apple", "href": "http://x/a\r\nSet-Cookie: a=b",
         "imageBundles": [{"imageUrl": "https://i/1"}]}]}})");
    ASSERT_TRUE(feed && feed->offers && feed->offers->size() == 6);
    OfferData& web = *(*feed->offers)[0];
    OfferData& ad = *(*feed->offers)[1];
    OfferData& dots = *(*feed->offers)[2];
    // No image has arrived yet. The offer with an empty image list is asked too: having no images
    // counts as not ready, not as having nothing to wait for.
    for (OfferData* offer : {&web, &ad, &dots, (*feed->offers)[3].get()})
        EXPECT_FALSE(offer->ReadyToDisplay());

    // The address of notices is the observer's key, and the same address removes it below. The
    // callback refers to this local, so the removal must come before the test ends.
    int notices = 0;
    NotificationCenter::Default().AddObserver(&notices, OfferData::kImagesUpdatedNotification, &web,
                                              [&](const Notification& n) {
                                                  ++notices;
                                                  EXPECT_EQ(n.userInfo.value("identifier", ""), "web");
                                              });
    auto image = std::make_shared<OfferImage>();
    web.ImageDownloaded(image, "https://i/1");
    NotificationCenter::Default().RemoveObserver(&notices);
    // The download is announced once, not once for each bundle it fills.
    EXPECT_EQ(notices, 1);
    // One download fills both bundles of that URL.
    EXPECT_EQ(web.OfferImages().size(), 2u);
    EXPECT_TRUE(web.ReadyToDisplay());
    // A link that cannot be opened keeps its offer from ever being shown.
    for (size_t bad : {4u, 5u}) {
        (*feed->offers)[bad]->ImageDownloaded(image, "https://i/1");
        EXPECT_FALSE((*feed->offers)[bad]->ReadyToDisplay()) << (*feed->offers)[bad]->Identifier();
    }

    ad.ImageDownloaded(image, "https://i/2");
    EXPECT_FALSE(ad.ReadyToDisplay());
    // An empty folder named after the identifier is enough. Readiness is worked out anew when
    // asked: no further download or call comes between the two answers.
    std::filesystem::create_directories(sdk.Caches() + "/ad");
    EXPECT_TRUE(ad.ReadyToDisplay());
    // ".." would name the Caches folder's parent, which exists: never a package folder.
    dots.ImageDownloaded(image, "https://i/3");
    EXPECT_FALSE(dots.ReadyToDisplay());
}

}  // namespace
