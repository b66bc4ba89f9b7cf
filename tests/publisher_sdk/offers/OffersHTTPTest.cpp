/*
 * Checks how OffersHTTP fetches the offers feed and the images and zipped packages it names, and
 * what reaches its delegate, against a local HTTP server. A test fills a table of answers by path,
 * points the feed's URLs back at the server, starts a download and pumps the main queue until the
 * wanted state is reached. The server calls the fixture's handler, which logs the path, can hold
 * the request at a gate and then answers from the table. Depending on the test, the delegate's
 * offers, the request log or the Caches folder are then compared with what is expected.
 */
#include "OffersTestSupport.h"

#include "publisher_sdk/core/LocalHttpServer.h"

#include "publisher_sdk/offers/OfferImageDecoder.h"
#include "publisher_sdk/offers/OfferPackage.h"
#include "publisher_sdk/offers/OffersHTTP.h"

#include "publisher_sdk/core/terms/DataStore.h"

#include "platform/services/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

// The session's part: takes every offer, counts the updates.
class Receiver : public OffersHTTPDelegate {
public:
    void AddOfferDataToList(const OfferDataRef& offer) override { offers.push_back(offer); }
    void OfferDataUpdatedWithConfig(const OfferConfigRef& update) override
    {
        // A null update keeps the configuration received before but still counts as an update.
        if (update)
            config = update;
        ++updates;
    }
    void OfferListProviderDetermined(std::shared_ptr<OfferListProvider> p) override { provider = p; }
    const std::vector<OfferDataRef>& OffersList() const override { return offers; }

    // Returns the first offer in arrival order with this identifier, or null when there is none.
    OfferDataRef Find(const std::string& id) const
    {
        for (const OfferDataRef& offer : offers)
            if (offer->Identifier() == id)
                return offer;
        return nullptr;
    }

    std::vector<OfferDataRef> offers;
    OfferConfigRef config;
    std::shared_ptr<OfferListProvider> provider;
    int updates = 0;
};

class OffersHTTPTest : public ::testing::Test {
protected:
    // A failed check must not leave the server's threads at the gate.
    void TearDown() override { gate.Open(); }

    // Answers by path from the table (404 when missing); paths in gated wait at the gate.
    void Answer(const RecordedRequest& request, ServerAnswer& answer)
    {
        {
            // Logged before the gate and the lookup, so held requests and 404s appear in the order
            // too. The lock is needed because several requests can be in the handler at once.
            std::lock_guard<std::mutex> guard(orderLock);
            order.push_back(request.path);
        }
        if (gated.count(request.path)) {
            ++inFlight;
            int seen = maxInFlight.load();
            // Raises the recorded maximum without a lock. When another thread changes it first,
            // the failed exchange reloads seen and the comparison runs again: with inFlight at 2
            // and seen at 1 it stores 2, and a thread that then finds 2 stops.
            while (seen < inFlight && !maxInFlight.compare_exchange_weak(seen, inFlight)) {}
            gate.Pass();
            --inFlight;
        }
        const auto found = files.find(request.path);
        if (found == files.end()) {
            answer.status = 404;
            return;
        }
        answer.status = found->second.first;
        answer.body = found->second.second;
    }

    std::string Feed(const std::string& offers, const std::string& config) const
    {
        // Both arguments are pasted in as raw JSON, so each must be a complete value.
        return R"({"data": {"offers": )" + offers + R"(, "offerConfig": )" + config + "}}";
    }

    std::vector<std::string> Order()
    {
        std::lock_guard<std::mutex> guard(orderLock);
        return order;
    }

    OffersEnvironment sdk;
    std::map<std::string, std::pair<int, std::string>> files;
    std::set<std::string> gated;
    Gate gate;
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    std::mutex orderLock;
    std::vector<std::string> order;
    // Declared after the table, gate, counters and log that its handler uses, so it is built after
    // them and destroyed before them. Keep that order when adding members the handler reads.
    LocalHttpServer server{[this](const RecordedRequest& r, ServerAnswer& a) { Answer(r, a); }};
    DataStore store{"OffersPrivateSession_DataStore"};
    Receiver receiver;
};

TEST_F(OffersHTTPTest, FeedHandsOffersOnAndImagesLoadInPolicyOrderWithinTheLimit)
{
    const std::string base = server.BaseUrl();
    auto image = [&](const char* path) { return R"({"imageUrl": ")" + base + path + "\"}"; };
    files["/offers/offersfeed"] = {
        200,
        Feed("[" +
                 std::string(R"({"id": "A", "type": "weblink", "href": "https://offers.invalid/", "imageBundles": [)") +
                 image("/a1.png") + "," + image("/a2.webp") + "]}," +
                 R"({"id": "B", "type": "apple", "href": "https://offers.invalid/", "imageBundles": [)" +
                 image("/b1.png") + "," + image("/b2.png") + "]}]",
             R"({"countryCode": "NZ", "imageDownloadPolicy": "FIRST_IMAGE_PRIORITY",
                      "maxConcurrentImageDownloads": 2})")};
    files["/a1.png"] = {200, MakePng(4, 3)};
    files["/a2.webp"] = {200, MakeWebP(5, 2)};
    files["/b1.png"] = {200, MakePng(2, 2)};
    files["/b2.png"] = {200, MakePng(2, 2)};
    // With all four images held, none can finish and free its place before the gate opens, which
    // makes the limit visible.
    gated = {"/a1.png", "/a2.webp", "/b1.png", "/b2.png"};

    OffersHTTP http(&receiver, store, base, "com.dravensol.tessaryvelmo", 2);
    http.DownloadLatestOfferData();
    ASSERT_TRUE(PumpUntil([&] { return http.FeedAnswered() && http.RunningDownloads() == 2; }));
    ASSERT_EQ(receiver.offers.size(), 2u);
    ASSERT_TRUE(receiver.config);
    EXPECT_EQ(store.CountryCode(), "NZ");
    // The slow images hold the queue at its limit: two at the server, two waiting.
    ASSERT_TRUE(gate.WaitForWaiting(2));
    EXPECT_EQ(http.WaitingDownloads(), 2u);
    EXPECT_FALSE(receiver.offers[0]->ReadyToDisplay());
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] {
        return receiver.offers[0]->OfferImages().size() == 2 && receiver.offers[1]->OfferImages().size() == 2;
    }));
    EXPECT_LE(maxInFlight.load(), 2);
    // Every offer's first image before any second one (the two of each
    // pair start together, so either may reach the server first).
    const std::vector<std::string> seen = Order();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "/offers/offersfeed");
    // Positions 1 and 2 are the first pair, 3 and 4 the second; comparing sets ignores the order
    // inside a pair.
    EXPECT_EQ(std::set<std::string>(seen.begin() + 1, seen.begin() + 3), std::set<std::string>({"/a1.png", "/b1.png"}));
    EXPECT_EQ(std::set<std::string>(seen.begin() + 3, seen.end()), std::set<std::string>({"/a2.webp", "/b2.png"}));
    const OfferImageRef webp = receiver.offers[0]->imageBundles[1]->image;
    ASSERT_TRUE(webp);
    EXPECT_EQ(webp->width, 5);
    EXPECT_EQ(webp->height, 2);
    EXPECT_EQ(webp->rgba.size(), 5u * 2u * 4u);
    EXPECT_TRUE(receiver.offers[0]->ReadyToDisplay());

    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].Header("x-lumeret-sdk"), "offers-2.6-443,offersapi-1.9");
    EXPECT_EQ(requests[0].Header("x-lumeret-bundleid"), "com.dravensol.tessaryvelmo");
    EXPECT_EQ(requests[0].Header("x-lumeret-screensize"), "640x960");
    EXPECT_EQ(requests[0].Header("x-lumeret-userid").size(), 36u);
    // No country known at the feed request.
    EXPECT_EQ(requests[0].Header("x-lumeret-countrycode"), "");
}

TEST_F(OffersHTTPTest, FailingAndUnusableImagesLeaveTheirOffersNotReady)
{
    const std::string base = server.BaseUrl();
    struct Case {
        const char* id;
        int status;
        std::string body;
        bool ready;
    };
    // The 500 answer carries a whole PNG, so its status alone must rule it out. The truncated
    // image keeps 40 bytes, of which the PNG signature and header chunk take 33, so its size can
    // be read but its pixels cannot. The giant is one pixel wider than kMaxSide. The oversized one
    // is a valid PNG followed by kMaxImageBytes zeros, so it exceeds that limit by the length of
    // the PNG.
    const Case cases[] = {
        {"good", 200, MakePng(3, 3), true},
        {"servererror", 500, MakePng(3, 3), false},
        {"notfound", 404, "", false},
        {"garbage", 200, "not an image at all", false},
        {"truncated", 200, MakePng(64, 64).substr(0, 40), false},
        {"giant", 200, MakePng(OfferImageDecoder::kMaxSide + 1, 1), false},
        {"oversized", 200, MakePng(2, 2) + std::string(OffersHTTP::kMaxImageBytes, '\0'), false},
    };
    std::string offers = "[";
    for (const Case& c : cases) {
        files[std::string("/") + c.id] = {c.status, c.body};
        // The text starts as "[" with length 1, so the first object gets no comma and each later
        // one does.
        offers += std::string(offers.size() > 1 ? "," : "") + R"({"id": ")" + c.id +
                  R"(", "type": "weblink", "href": "https://offers.invalid/", "imageBundles": [{"imageUrl": ")" + base +
                  "/" + c.id + "\"}]}";
    }
    files["/offers/offersfeed"] = {200, Feed(offers + "]", "{}")};
    OffersHTTP http(&receiver, store, base, "app", 2);
    http.DownloadLatestOfferData();
    // Waits until nothing is running, waiting or pending. Stopping at the answered feed would let
    // a bad image pass as not ready merely because it is late.
    ASSERT_TRUE(PumpUntil([&] {
        return http.FeedAnswered() && http.RunningDownloads() == 0 && http.WaitingDownloads() == 0 &&
               MainQueue::Shared().PendingCount() == 0;
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A failed image must keep its offer from being ready, not remove it from the list.
        ASSERT_TRUE(receiver.Find(c.id));
        EXPECT_EQ(receiver.Find(c.id)->ReadyToDisplay(), c.ready);
    }
}

TEST_F(OffersHTTPTest, FeedsThatAreRefusedGiveNothing)
{
    // In turn: an empty body, cut-off JSON, offers outside the data object, and well-formed JSON
    // padded with 600 * 1024 = 614400 characters.
    const std::string cases[] = {"", "{", R"({"offers": []})",
                                 R"({"data": {"offers": []}, "x": ")" + std::string(600 * 1024, 'y') + "\"}"};
    for (const std::string& body : cases) {
        SCOPED_TRACE(body.substr(0, 20));
        files["/offers/offersfeed"] = {200, body};
        // A new receiver for each body keeps earlier results out of the checks. It is declared
        // before http, which is given its address, and so outlives it.
        Receiver fresh;
        OffersHTTP http(&fresh, store, server.BaseUrl(), "app", 2);
        http.DownloadLatestOfferData();
        ASSERT_TRUE(PumpUntil([&] { return http.FeedAnswered(); }));
        EXPECT_TRUE(fresh.offers.empty());
        EXPECT_FALSE(fresh.config);
    }
}

// A second session start within the cache time-out asks the host nothing:
// the feed and the (binary) image come from the response cache, also while
// the host answers nothing useful.
TEST_F(OffersHTTPTest, ASecondStartIsAnsweredFromTheResponseCache)
{
    const std::string base = server.BaseUrl();
    files["/offers/offersfeed"] = {
        200,
        Feed(R"([{"id": "A", "type": "weblink", "href": "https://offers.invalid/", "imageBundles": [{"imageUrl": ")" +
                 base + R"(/a.png"}]}])",
             R"({"numberOfOffers": 1})")};
    files["/a.png"] = {200, MakePng(4, 4)};
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Receiver fresh;
        OffersHTTP http(&fresh, store, base, "app", 2);
        http.DownloadLatestOfferData();
        ASSERT_TRUE(PumpUntil([&] { return fresh.Find("A") && fresh.Find("A")->ReadyToDisplay(); }));
        // From here the server has only 404s to give, so the second start must succeed from what
        // was kept. The receiver and OffersHTTP are new in each round; the store is shared.
        files.clear();
    }
    // The handler logs even requests it answers with 404, so two entries prove that the second
    // start sent none.
    EXPECT_EQ(Order(), (std::vector<std::string>{"/offers/offersfeed", "/a.png"}));
}

TEST_F(OffersHTTPTest, PackagesUnpackIntoTheirFolderAndNeverOutside)
{
    const std::string base = server.BaseUrl();
    struct Case {
        const char* id;
        std::string zip;
        bool unpacked;
    };
    // Only the first archive may unpack. In "climbs" the first entry is harmless and the second
    // leaves the folder, so one bad entry must refuse the whole package. "corrupt" has the zip
    // signature but no archive behind it.
    const Case cases[] = {
        {"good", MakeStoredZip({{"index.html", "<p>hi</p>"}, {"img/", ""}, {"img/a.png", "png"}}), true},
        {"climbs", MakeStoredZip({{"index.html", "x"}, {"../escaped.html", "owned"}}), false},
        {"absolute", MakeStoredZip({{"/tmp/escaped-offer.html", "owned"}}), false},
        {"backslash", MakeStoredZip({{"..\\escaped.html", "owned"}}), false},
        {"corrupt", "PK\3\4 not really a zip", false},
        {"empty", "", false},
    };
    std::string offers = "[";
    for (const Case& c : cases) {
        files[std::string("/") + c.id + ".zip"] = {200, c.zip};
        // Each offer in the table also gets a valid image, so its readiness turns on the package
        // alone.
        files[std::string("/") + c.id + ".png"] = {200, MakePng(2, 2)};
        offers += std::string(offers.size() > 1 ? "," : "") + R"({"id": ")" + c.id +
                  R"(", "type": "interstitial", "htmlPackage": ")" + base + "/" + c.id + R"(.zip",
                  "imageBundles": [{"imageUrl": ")" +
                  base + "/" + c.id + ".png\"}]}";
    }
    // An identifier that would name a path outside the Caches folder.
    offers += R"(, {"id": "../outside", "type": "interstitial", "htmlPackage": ")" + base + R"(/good.zip"}])";
    // The last offer reuses the good archive, so its package content is no reason to refuse it;
    // its identifier is.
    files["/offers/offersfeed"] = {200, Feed(offers, "{}")};
    OffersHTTP http(&receiver, store, base, "app", 2);
    http.DownloadLatestOfferData();
    ASSERT_TRUE(PumpUntil([&] {
        return http.FeedAnswered() && http.RunningDownloads() == 0 && http.WaitingDownloads() == 0 &&
               MainQueue::Shared().PendingCount() == 0;
    }));
    namespace fs = std::filesystem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(fs::is_directory(sdk.Caches() + "/" + c.id), c.unpacked);
        EXPECT_EQ(receiver.Find(c.id)->ReadyToDisplay(), c.unpacked);
        // A package that did not unpack is not kept for the next try.
        EXPECT_EQ(fs::exists(sdk.Caches() + "/" + c.id + ".zip"), c.unpacked);
    }
    EXPECT_EQ(fs::exists(sdk.Caches() + "/good/img/a.png"), true);
    EXPECT_FALSE(fs::exists(sdk.Caches() + "/escaped.html"));
    EXPECT_FALSE(fs::exists("/tmp/escaped-offer.html"));
    EXPECT_FALSE(fs::exists(sdk.Root() + "/outside"));
    EXPECT_FALSE(fs::exists(sdk.Root() + "/outside.zip"));
    // Nothing but the unpacked folders and their zips: no half-made folder is left.
    size_t entries = 0;
    // A name containing ".unpacking" adds 100 and any other adds 1, so a single leftover is enough
    // to fail the check below.
    for (const auto& entry : fs::directory_iterator(sdk.Caches()))
        entries += entry.path().filename().string().find(".unpacking") != std::string::npos ? 100 : 1;
    EXPECT_LT(entries, 100u);
}

}  // namespace
