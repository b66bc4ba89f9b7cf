/*
 * Sends the offers telemetry to an HTTP server run inside the test process and reads back what
 * arrived as log lines of key=value words. OffersTelemetryProxy passes each event to the streams
 * its config switches on, and their requests go through FireAndForgetManager, so a test has to
 * pump until the queue is empty before it checks the log. Web analytics hits are held by their
 * stream until a flush, which lets some tests inspect them unsent. Hosts, bundle info and
 * advertising identifier are process-wide and set by the fixture.
 */
#include "OffersTestSupport.h"

#include "TelemetryRoutes.h"

#include "publisher_sdk/offers/FireAndForget.h"
#include "publisher_sdk/offers/OfferRecords.h"
#include "publisher_sdk/offers/OffersTelemetryConversions.h"
#include "publisher_sdk/offers/OffersTelemetryGoogle.h"
#include "publisher_sdk/offers/OffersTelemetryProxy.h"

#include "publisher_sdk/core/terms/DataStore.h"

#include "platform/services/AdvertisingIdentifier.h"
#include "platform/services/BundleInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kBundleId = "com.dravensol.tessaryvelmo";

// The local host's telemetry routes on 127.0.0.1 (any port).
class TelemetryHost {
public:
    // The port is bound before the thread starts, so BaseUrl() is usable as soon as the
    // constructor returns. Starting the thread in the body matters too: listenEnded_ is declared
    // after thread_ and must be initialized before the thread can write it.
    TelemetryHost()
    {
        AddTelemetryRoutes(server_, log_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] {
            server_.listen_after_bind();
            listenEnded_ = true;
        });
    }
    ~TelemetryHost()
    {
        // stop() has no effect on a server that is not running yet, so a very short test could
        // stop too early and then wait in join() for ever. listenEnded_ ends the loop when
        // listening failed and is_running() will not turn true.
        while (!server_.is_running() && !listenEnded_)
            std::this_thread::yield();
        server_.stop();
        thread_.join();
    }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Lines() const { return log_->Lines(); }
    // The lines that begin with the prefix.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : log_->Lines())
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

private:
    std::shared_ptr<TelemetryLog> log_ = std::make_shared<TelemetryLog>();
    httplib::Server server_;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    int port_ = -1;
};

// The added spaces make it match whole words only: "sf=5" is not found in "sf=50". The word needs
// a space before it, so the first word of a line never matches.
bool Has(const std::string& line, const std::string& word)
{
    return (line + " ").find(" " + word + " ") != std::string::npos;
}

// With its single image, only iconIndex 0 names a picture. The affiliate request takes its appId
// from the query of href.
OfferDataRef MakeOffer(const std::string& type, const std::string& href)
{
    auto offer = std::make_shared<OfferData>();
    offer->type = type;
    offer->identifier = "velmo-racer";
    offer->name = "Velmo Racer";
    offer->href = href;
    offer->splitGroup = "A";
    offer->targetBundleId = "com.dravensol.velmoracer";
    auto icon = std::make_shared<OfferImageBundleData>();
    icon->imageName = "racer_icon";
    offer->imageBundles.push_back(icon);
    return offer;
}

// The letters in streams switch telemetry on: "aevo" yields three streams, "o" puts the conversion
// stream first, and an empty text yields none. The other values come back in the analytics hits:
// googleAccount as tid, gameName as an, telemetryThrottle as sf.
OfferConfigRef Config(const std::string& streams)
{
    auto config = std::make_shared<OfferConfig>();
    config->telemetryStreams = streams;
    config->gameName = "Tessary Velmo";
    config->googleAccount = "LM-42-1";
    config->telemetryThrottle = 50;
    return config;
}

class OfferTelemetryTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the host already has its port. gtest builds
    // a new fixture for every test, which sets these values again after a test has changed them.
    OfferTelemetryTest()
    {
        OffersTelemetryHosts::Current() = OffersTelemetryHosts::OnHost(host.BaseUrl());
        BundleInfo::Main().identifier = kBundleId;
        BundleInfo::Main().shortVersion = "1.4";
        AdvertisingIdentifier::Set("AD-1234");
    }

    OffersEnvironment offers;
    TelemetryHost host;
    // The queue is built from the store, so the store must be declared first. Destruction runs
    // backwards: the queue goes before the store and the host it sends to.
    DataStore store{""};
    FireAndForgetManager queue{store, nullptr};
};

// One tap on an offer whose store page opened: each switched-on stream
// reaches the local host with its own request, and the conversion server's
// answer to the start event comes back as a conversion hit.
TEST_F(OfferTelemetryTest, EachStreamReachesTheLocalHostWithItsRequest)
{
    const nlohmann::json tap = {{"index", 0}, {"iconIndex", 0}};
    const OfferDataRef offer = MakeOffer("apple", host.BaseUrl() + "/racer?appId=12345");
    {
        OffersTelemetryProxy proxy(Config("aevo"), kBundleId, store, queue, "client-7");
        ASSERT_EQ(proxy.Streams().size(), 3u);
        proxy.LogSessionStartEventWithData(nullptr);
        proxy.LogActivateEventForOffer(*offer, tap);
        proxy.LogAppstoreOpenEventForOffer(*offer, tap);
        proxy.LogWebpageOpenEventForOffer(*offer, tap);
        // The start event's answer arrives while this proxy lives.
        ASSERT_TRUE(
            PumpUntil([&] { return host.Lines("telemetry conversion").size() == 2 && queue.Requests().empty(); }));
        // The pump above must come first: the conversion hit is made only when the start event's
        // answer arrives, and this flush then sends it with the others.
        proxy.FlushEvents();
        ASSERT_TRUE(PumpUntil([&] { return queue.Requests().empty(); }));
    }

    const auto affiliate = host.Lines("telemetry affiliate");
    ASSERT_EQ(affiliate.size(), 1u) << "a web page open sends no affiliate request";
    for (const std::string word : {"storeId=a", "tracker1=kelvaro", "tracker2=com.dravensol.tessaryvelmo",
                                   "tracker3=velmo-racer", "appId=12345"})
        EXPECT_TRUE(Has(affiliate[0], word)) << affiliate[0] << " lacks " << word;

    // The two requests go out at once: they may arrive in either order.
    const auto starts = host.Lines("telemetry conversion startEvent");
    const auto stores = host.Lines("telemetry conversion storeEvent");
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_TRUE(Has(starts[0], "trackingId=AD-1234") && Has(starts[0], "targetBundleId=com.dravensol.tessaryvelmo"))
        << starts[0];
    // The store event runs from this app to the offer's app, whereas the start event names this
    // app as the target.
    for (const std::string word :
         {"sourceBundleId=com.dravensol.tessaryvelmo", "targetBundleId=com.dravensol.velmoracer",
          "imageName=racer_icon", "splitGroup=A", "trackingId=AD-1234"})
        EXPECT_TRUE(Has(stores[0], word)) << stores[0] << " lacks " << word;
    EXPECT_EQ(stores[0].find(" redirectURL="), std::string::npos) << "no redirect address, no key";

    // Web analytics: page view and event for each offer report, with the tracker's fields.
    const auto analytics = host.Lines("telemetry analytics");
    const auto event = [&](const std::string& action) {
        return std::count_if(analytics.begin(), analytics.end(), [&](const std::string& line) {
            return Has(line, "t=event") && Has(line, "ea=" + action);
        });
    };
    EXPECT_EQ(event("activate"), 1);
    EXPECT_EQ(event("appstoreopen"), 1);
    EXPECT_EQ(event("webpageopen"), 1);
    EXPECT_EQ(event("conversion"), 1) << "the start event's answer is reported as a conversion";
    // The tap's index 0 is reported as place 1, after the offer name and the image and before the
    // split group. The space in "Velmo Racer" shows as an underscore.
    const auto open = std::find_if(analytics.begin(), analytics.end(), [](const std::string& line) {
        return Has(line, "t=screenview") && Has(line, "cd=/offer/appstoreopen/Velmo_Racer/racer_icon/1/A");
    });
    ASSERT_NE(open, analytics.end()) << "no page view of the store open";
    for (const std::string word : {"tid=LM-42-1", "cid=client-7", "an=Tessary_Velmo", "av=1.4",
                                   "aid=com.dravensol.tessaryvelmo", "sf=50", "cd4=offers-2.6-443"})
        EXPECT_TRUE(Has(*open, word)) << *open << " lacks " << word;
    // The source app and its image are set nowhere in this test; they come from the host's answer
    // to the start event.
    const auto conversion = std::find_if(analytics.begin(), analytics.end(), [](const std::string& line) {
        return Has(line, "t=event") && Has(line, "ea=conversion");
    });
    ASSERT_NE(conversion, analytics.end());
    EXPECT_TRUE(Has(*conversion, "cd=/offer/conversion/com.dravensol.tessaryduel/com.dravensol.tessaryvelmo/"
                                 "duel_icon/A"))
        << *conversion;
}

// The start event goes once per installation, and not after a store open;
// without an advertising identifier neither goes and nothing is marked.
TEST_F(OfferTelemetryTest, TheConversionStartGoesOncePerInstallation)
{
    // The identifier text is still there; the false alone holds both events back.
    AdvertisingIdentifier::Set("AD-1234", false);
    {
        OffersTelemetryProxy limited(Config("o"), kBundleId, store, queue, "c");
        limited.LogSessionStartEventWithData(nullptr);
        limited.LogAppstoreOpenEventForOffer(*MakeOffer("apple", "https://x.test/"), nullptr);
    }
    EXPECT_TRUE(queue.Requests().empty());
    // The mark has to stay unset here, or the launches below would find the start event already
    // done and not send it.
    EXPECT_TRUE(store.Get(OffersTelemetryConversions::kDoneStartKey).IsNil());

    AdvertisingIdentifier::Set("AD-1234");
    for (int launch = 0; launch < 2; ++launch) {
        OffersTelemetryProxy proxy(Config("o"), kBundleId, store, queue, "c");
        proxy.LogSessionStartEventWithData(nullptr);
    }
    // Both launches have queued their requests by now, so waiting for an empty queue lets a
    // wrongly repeated start event reach the log and fail the count.
    ASSERT_TRUE(PumpUntil([&] { return queue.Requests().empty() && host.Lines().size() >= 1; }));
    EXPECT_EQ(host.Lines("telemetry conversion startEvent").size(), 1u);
}

TEST_F(OfferTelemetryTest, TheConversionServerAddressChangesOnlyForANonEmptyOne)
{
    OffersTelemetryProxy proxy(Config("o"), kBundleId, store, queue, "c");
    auto& stream = static_cast<OffersTelemetryConversions&>(*proxy.Streams().at(0));
    const std::string initial = stream.ConversionServerUrl();
    stream.UpdateConversionServerUrlFromData({{"conversionServerUrl", ""}});
    EXPECT_EQ(stream.ConversionServerUrl(), initial);
    stream.UpdateConversionServerUrlFromData({{"conversionServerUrl", "https://c.test/"}});
    EXPECT_EQ(stream.ConversionServerUrl(), "https://c.test/");
}

// Hits of the web analytics stream, before they are sent.
TEST_F(OfferTelemetryTest, WebAnalyticsReportsBuildTheirPaths)
{
    auto offer = MakeOffer("weblink", "https://x.test/");
    offer->name = "Alpha";
    auto second = std::make_shared<OfferImageBundleData>();
    second->imageName = "b2";
    offer->imageBundles.push_back(second);

    struct Case {
        const char* what;
        std::function<void(OffersTelemetryGoogle&)> report;
        const char* path;
    };
    const Case cases[] = {
        {"display",
         [&](OffersTelemetryGoogle& g) {
             g.LogDisplayEventForOffer(*offer, {{"index", 0}, {"iconIndex", 1}});
         },
         "/offer/display/Alpha/b2/1/A"},
        {"icon beyond the images",
         [&](OffersTelemetryGoogle& g) {
             // The offer has two images, so iconIndex 5 names none and "unknown" fills that part
             // of the path. Index 2 becomes place 3.
             g.LogCloseEventForOffer(*offer, {{"index", 2}, {"iconIndex", 5}});
         },
         "/offer/close/Alpha/unknown/3/A"},
        {"embed store after an open",
         [&](OffersTelemetryGoogle& g) {
             // The stream remembers the opened page and ends the later activate path with it,
             // percent-encoded: "/" becomes %2F, so the address stays one part of the path.
             g.LogEmbedOpenForUrl("https://page.test/a b");
             g.LogEmbedActivateForGameId("42");
         },
         "/embed/activatestore/42/https%3A%2F%2Fpage.test%2Fa%20b"},
        {"conversion without split or image",
         [&](OffersTelemetryGoogle& g) {
             // With only sourceId given, the path ends after this app's bundle id; no empty parts
             // stand for image and split group.
             g.LogPurchaseConversionEventWithData({{"sourceId", "S"}});
         },
         "/offer/conversion/S/com.dravensol.tessaryvelmo"},
        {"no advertising id",
         [&](OffersTelemetryGoogle& g) {
             // This changes the process-wide identifier for the rest of the test, the views-only
             // part below included.
             AdvertisingIdentifier::Set(std::string());
             g.LogAdvertisingIdAvailabilityEvent();
         },
         "/user/availability/advertisingid/false"},
    };
    for (const Case& c : cases) {
        OffersTelemetryGoogle::Options options;
        options.appId = kBundleId;
        options.doEvents = true;
        options.doPageViews = true;
        // A fresh stream for each case keeps earlier hits out, so front() and back() belong to
        // this case. The page view is queued before its event.
        OffersTelemetryGoogle google(options, queue);
        c.report(google);
        ASSERT_FALSE(google.QueuedHits().empty()) << c.what;
        const auto& last = google.QueuedHits().back();
        EXPECT_EQ(last.at("cd"), c.path) << c.what;
        EXPECT_EQ(last.at("t"), "event") << c.what;
        EXPECT_EQ(google.QueuedHits().front().at("t"), "screenview") << c.what;
        // The case is picked by the start of its name: rename it and this check no longer runs.
        if (std::string(c.what).rfind("conversion", 0) == 0) {
            EXPECT_EQ(last.count("cd6") + last.count("cd7"), 0u) << "no split group or image dimension";
        }
    }

    // Only the switched-on kind of hit is made; no tracking id takes the default.
    OffersTelemetryGoogle::Options viewsOnly;
    viewsOnly.appId = kBundleId;
    viewsOnly.doPageViews = true;
    OffersTelemetryGoogle views(viewsOnly, queue);
    views.LogActivateEventForOffer(*offer, nullptr);
    ASSERT_EQ(views.QueuedHits().size(), 1u);
    EXPECT_EQ(views.QueuedHits()[0].at("t"), "screenview");
    EXPECT_EQ(views.QueuedHits()[0].at("tid"), OffersTelemetryHosts::Current().defaultTrackingId);
    EXPECT_EQ(views.QueuedHits()[0].at("sf"), "0");
    EXPECT_EQ(views.QueuedHits()[0].at("cd1"), kBundleId) << "no game name: the bundle id names the game";
}

TEST_F(OfferTelemetryTest, AProxyWithoutStreamsTakesEveryEventAndSendsNothing)
{
    OffersTelemetryProxy proxy(Config(""), kBundleId, store, queue, "c");
    EXPECT_TRUE(proxy.Streams().empty());
    const OfferDataRef offer = MakeOffer("apple", "https://x.test/");
    proxy.LogAppstoreOpenEventForOffer(*offer, nullptr);
    proxy.LogEmbedActivateForUrl("https://x.test/");
    proxy.LogSessionStartEventWithData(nullptr);
    proxy.LogAdvertisingIdAvailabilityEvent();
    // Held hits would reach the queue only through a flush, so the empty queue proves something
    // only after this call.
    proxy.FlushEvents();
    EXPECT_TRUE(queue.Requests().empty());
}

TEST_F(OfferTelemetryTest, TelemetryGoesOverHttpsUnlessTheHostIsThisMachine)
{
    EXPECT_EQ(OffersTelemetryAddress::Secure("http://apps.lumeret.test/analytics"),
              "https://apps.lumeret.test/analytics");
    // A loopback address keeps its plain http, port and path, which is the kind of address the
    // fixture's own host has.
    EXPECT_EQ(OffersTelemetryAddress::Secure("http://127.0.0.1:8080/x"), "http://127.0.0.1:8080/x");
    EXPECT_EQ(OffersTelemetryAddress::Secure("https://apps.lumeret.test"), "https://apps.lumeret.test");
    EXPECT_FALSE(OffersTelemetryAddress::Secure("ftp://apps.lumeret.test"));
}

// The version the telemetry reports: the short version, else the version, else "unknown".
TEST_F(OfferTelemetryTest, TheBundleVersionFallsBackInOrder)
{
    EXPECT_EQ(OffersBundleVersion(), "1.4");
    // An empty text counts as missing. The fixture's constructor sets shortVersion again for the
    // next test but not version, so a test that relies on version has to set it.
    BundleInfo::Main().shortVersion.clear();
    BundleInfo::Main().version = "443";
    EXPECT_EQ(OffersBundleVersion(), "443");
    BundleInfo::Main().version.clear();
    EXPECT_EQ(OffersBundleVersion(), "unknown");
}

}  // namespace
