/*
 * Runs the offers session as a whole: which offers it admits, the wait before the first showing,
 * rotation, opening offers, the request queue and telemetry. The session is a shared instance that
 * the fixture's environment resets around each test. A test then either adds hand-made offers or
 * calls Start to load a feed from the local server, and pumps the main queue until the
 * configuration has arrived. A fake GUI controller, owned by the session, records what it is told,
 * and a clock that moves only when a test moves it makes the waits exact.
 */
#include "OffersTestSupport.h"

#include "publisher_sdk/core/LocalHttpServer.h"

#include "publisher_sdk/offers/OffersPrivateSession.h"
#include "publisher_sdk/offers/OffersTelemetryProxy.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMTimer.h"
#include "publisher_sdk/core/terms/DataStore.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace {

// Seconds, shared by the tests in one process and not set back between them, so a test should rely
// on differences and not on the absolute value.
double gNow = 1000000.0;
double TestClock()
{
    return gNow;
}

// Records what the session asks of the GUI.
class FakeGUI : public OfferGUIController {
public:
    void ActivateUI(void*, const OfferConfigRef&, const std::string&, uint32_t corner) override
    {
        active = true;
        ++activations;
        lastCorner = corner;
    }
    void DeactivateUI(bool) override { active = false; }
    bool IsUIActive() const override { return active; }
    void OfferDataUpdatedWithConfig(const OfferConfigRef&) override { ++updates; }
    void OpenURL(const std::string& url, bool embedded, int32_t, const nlohmann::json&) override
    {
        // The embedded flag becomes part of the text, so one comparison checks both.
        opened = url + (embedded ? " embedded" : "");
    }
    void PresentInterstitialAdsForOffer(OfferData& offer, int32_t, const nlohmann::json&) override
    {
        opened = "interstitial " + offer.Identifier();
    }
    void SetTelemetryProxy(std::shared_ptr<OffersTelemetry> proxy) override { telemetry = std::move(proxy); }
    std::shared_ptr<OffersTelemetry> telemetry;
    bool active = false;
    int activations = 0;
    int updates = 0;
    uint32_t lastCorner = 0;
    std::string opened;
};

// Builds an offer directly, without a feed. It has one image bundle in either case; leaving that
// bundle's image empty is what makes the offer not ready.
OfferDataRef Offer(const std::string& id, const std::string& type, bool ready)
{
    auto offer = std::make_shared<OfferData>();
    offer->identifier = id;
    offer->type = type;
    offer->href = "https://offers.invalid/" + id;
    auto bundle = std::make_shared<OfferImageBundleData>();
    if (ready)
        bundle->image = std::make_shared<OfferImage>();
    offer->imageBundles.push_back(bundle);
    return offer;
}

class OffersSessionTest : public ::testing::Test {
protected:
    void SetUp() override { LMClock::SetSourceForTests(TestClock); }

    // A started session whose feed request goes to the local server.
    OffersPrivateSession& Start(FakeGUI*& gui)
    {
        OffersPrivateSession::Configure({server.BaseUrl(), "com.dravensol.tessaryvelmo", nullptr, {}});
        OffersPrivateSession& session = OffersPrivateSession::SharedInstance();
        auto controller = std::make_unique<FakeGUI>();
        // Taken before ownership moves to the session; the pointer is valid only while the session
        // keeps this controller.
        gui = controller.get();
        session.SetGUIController(std::move(controller));
        EXPECT_TRUE(OfferSession::InitSessionWithDelegate(nullptr, "bubbles", 2));
        return session;
    }

    OffersEnvironment sdk;
    std::string feed = R"({"data": {"offers": []}})";
    std::atomic<int> pings{0};
    // Declared last, so it is destroyed before the feed text and the counter its handler uses. A
    // test must set feed before Start, which sends the request.
    LocalHttpServer server{[this](const RecordedRequest& r, ServerAnswer& a) {
        // A search back from position 0 can match only at the start, so this counts paths
        // beginning with /t/.
        if (r.path.rfind("/t/", 0) == 0)
            ++pings;
        a.body = r.path == "/offers/offersfeed" ? feed : "";
    }};
};

TEST_F(OffersSessionTest, NoOffersHostStartsNothing)
{
    // The environment configured the session with empty settings, so there is no host: the start
    // must report failure and leave nothing on the main queue.
    EXPECT_FALSE(OfferSession::InitSessionWithDelegate(nullptr, "bubbles", 2));
    EXPECT_FALSE(OfferSession::IsSessionActive());
    EXPECT_EQ(MainQueue::Shared().PendingCount(), 0u);
}

TEST_F(OffersSessionTest, AdmissionDropsDuplicatesAndUnsupportedTypes)
{
    feed =
        R"({"data": {"offers": [{"id": "a", "type": "weblink", "href": "https://offers.invalid/"}, {"id": "a", "type": "apple", "href": "https://offers.invalid/"},
        {"id": "b", "type": "none"}, {"id": "c", "type": "Apple"}, {"id": "d", "type": "interstitial"},
        {"id": "e"}, {"id": "f", "type": "apple", "href": "https://offers.invalid/"}], "offerConfig": {"firstOfferWait": 0}}})";
    FakeGUI* gui = nullptr;
    OffersPrivateSession& session = Start(gui);
    ASSERT_TRUE(PumpUntil([&] { return session.GetOfferConfig() != nullptr; }));
    std::string ids;
    for (const OfferDataRef& offer : session.OffersList())
        ids += offer->Identifier() + "(" + offer->type.value_or("") + ")";
    // The second "a" loses to the first although its type differs. "none", the capitalised "Apple"
    // and a missing type are refused, while an interstitial without an href is taken.
    EXPECT_EQ(ids, "a(weblink)d(interstitial)f(apple)");
    EXPECT_GE(gui->updates, 1);
}

TEST_F(OffersSessionTest, OffersReadyInOrderAfterTheFilteredHead)
{
    OffersPrivateSession& session = OffersPrivateSession::SharedInstance();
    for (const char* id : {"A", "B", "C"})
        session.AddOfferDataToList(Offer(id, "weblink", true));
    struct Case {
        std::vector<std::string> filter;
        size_t count;
        bool answer;
    };
    // A, B and C are all ready. After A two remain, so a count of 2 holds; after B only C remains,
    // so 1 holds and 2 does not. With an empty filter a count of 5 is answered true even for this
    // list of three, while 0 is answered false.
    const Case cases[] = {{{"A"}, 2, true}, {{"B"}, 1, true}, {{"B"}, 2, false},
                          {{}, 5, true},    {{}, 0, false},   {{"A", "B", "C"}, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.filter) + " " + std::to_string(c.count));
        EXPECT_EQ(session.AreOffersAvailableAndReadyInOrder(c.count, c.filter), c.answer);
    }
    // Displaying B lowers the count of new offers from 3 to 2, but B can still be picked as the
    // next offer after A.
    session.AddOfferToDisplayedList("B");
    EXPECT_EQ(session.RemainingNewOffersToDisplay(), 2u);
    EXPECT_EQ(session.NextOfferDataFromListUsingFilter({"A"})->Identifier(), "B");

    // The comma operator releases the old instance before asking for a new one. From here on,
    // session refers to the released instance and must not be used.
    OffersPrivateSession& fresh =
        (OffersPrivateSession::ReleaseSharedInstance(), OffersPrivateSession::SharedInstance());
    fresh.AddOfferDataToList(Offer("A", "weblink", false));
    fresh.AddOfferDataToList(Offer("B", "weblink", true));
    // A stands at the head without an image, so the in-order check fails although B is ready;
    // picking the next offer skips A instead.
    EXPECT_FALSE(fresh.AreOffersAvailableAndReadyInOrder(1, {}));
    EXPECT_EQ(fresh.NextOfferDataFromListUsingFilter({})->Identifier(), "B");
}

TEST_F(OffersSessionTest, TheFirstOfferWaitRunsFromTheFirstActivationEver)
{
    feed = R"({"data": {"offers": [], "offerConfig": {"firstOfferWait": 60}}})";
    FakeGUI* gui = nullptr;
    OffersPrivateSession& session = Start(gui);
    // Before the feed: the activation waits for a configuration.
    session.ActivateUIInView(nullptr, 2);
    // The session counts as active while it is still waiting, before the GUI has been called.
    EXPECT_TRUE(session.IsUIActive());
    EXPECT_TRUE(session.IsActivationWaiting());
    EXPECT_EQ(session.RemainingTimeSinceFirstActivation(), OffersPrivateSession::kNoConfigurationWait);
    ASSERT_TRUE(PumpUntil([&] { return session.GetOfferConfig() != nullptr; }));
    // The feed re-arms the wait with the configuration's 60 s; a second activation is ignored.
    EXPECT_TRUE(session.IsActivationWaiting());
    // Exactly 60, because the test clock has not moved since the activation.
    EXPECT_DOUBLE_EQ(session.RemainingTimeSinceFirstActivation(), 60.0);
    session.ActivateUIInView(nullptr, 1);
    EXPECT_EQ(gui->activations, 0);
    // Deactivating while waiting cancels the wait without touching the GUI.
    session.DeactivateUI(false);
    EXPECT_FALSE(session.IsUIActive());
    // Forces a timer left over to fire, so a count still at 0 shows that the wait was cancelled
    // and not merely pending.
    LMTimer::FireAllNow();
    MainQueue::Shared().RunPending();
    EXPECT_EQ(gui->activations, 0);

    // A later launch after the wait shows the GUI at once.
    OfferSession::CloseSession();
    // 61 s is past the 60 s wait, which counts from the activation in the closed session, so that
    // date must outlive the session. Start then points gui at a new controller whose count begins
    // at 0.
    gNow += 61.0;
    OffersPrivateSession& next = Start(gui);
    ASSERT_TRUE(PumpUntil([&] { return next.GetOfferConfig() != nullptr; }));
    next.ActivateUIInView(nullptr, 3);
    EXPECT_EQ(gui->activations, 1);
    EXPECT_EQ(gui->lastCorner, 3u);
    EXPECT_FALSE(next.IsActivationWaiting());
}

TEST_F(OffersSessionTest, EachShowingAfterADeactivationTakesTheNextRotation)
{
    feed =
        R"({"data": {"offers": [{"id": "A", "type": "weblink", "href": "https://offers.invalid/"}, {"id": "B", "type": "weblink", "href": "https://offers.invalid/"},
        {"id": "C", "type": "weblink", "href": "https://offers.invalid/"}], "offerConfig": {"firstOfferWait": -1, "rotationAlgorithm": "ROUND_ROBIN"}}})";
    FakeGUI* gui = nullptr;
    OffersPrivateSession& session = Start(gui);
    ASSERT_TRUE(PumpUntil([&] { return session.GetOfferConfig() != nullptr; }));
    auto ids = [&] {
        std::string text;
        for (const OfferDataRef& offer : session.OffersList())
            text += offer->Identifier();
        return text;
    };
    // The very first activation stores the date and fires at the next pass.
    session.ActivateUIInView(nullptr, 0);
    ASSERT_TRUE(PumpUntil([&] { return gui->activations == 1; }));
    // The first showing keeps the feed's order. Each later one moves the head to the end: ABC,
    // BCA, CAB.
    EXPECT_EQ(ids(), "ABC");
    session.DeactivateUI(false);
    session.ActivateUIInView(nullptr, 0);
    EXPECT_EQ(gui->activations, 2);
    EXPECT_EQ(ids(), "BCA");
    // The rotation advances with either value of this flag.
    session.DeactivateUI(true);
    session.ActivateUIInView(nullptr, 0);
    EXPECT_EQ(ids(), "CAB");
}

TEST_F(OffersSessionTest, ActivatedOffersOpenThroughTheGUIAndWaitForTheOpenedNotice)
{
    OffersPrivateSession& session = OffersPrivateSession::SharedInstance();
    auto controller = std::make_unique<FakeGUI>();
    FakeGUI* gui = controller.get();
    session.SetGUIController(std::move(controller));
    OfferDataRef web = Offer("web", "weblink", true);
    web->href = "https://web.example/";
    OfferDataRef store = Offer("store", "apple", true);
    store->href = "https://store.example/c";
    OfferDataRef ad = Offer("ad", "interstitial", true);
    for (const OfferDataRef& offer : {web, store, ad})
        session.AddOfferDataToList(offer);

    struct Case {
        OfferData* offer;
        const char* opened;
        bool waits;
    };
    // With no configuration set, a weblink opens outside the embedded view and an apple offer
    // inside it, and both wait for the notice. An interstitial goes to the GUI without waiting.
    const Case cases[] = {{web.get(), "https://web.example/", true},
                          {store.get(), "https://store.example/c embedded", true},
                          {ad.get(), "interstitial ad", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offer->Identifier());
        c.offer->ActivateOfferWithData(nlohmann::json::object());
        EXPECT_EQ(gui->opened, c.opened);
        EXPECT_EQ(c.offer->IsWaitingForOpenUrl(), c.waits);
    }
    // One notice ends every wait; a notice without "opened" counts as not opened.
    NotificationCenter::Default().Post(OfferData::kOpenUrlCompletedNotification, nullptr,
                                       {{"opened", true}, {"activationData", nlohmann::json::object()}});
    EXPECT_FALSE(web->IsWaitingForOpenUrl());
    EXPECT_TRUE(web->LastOpenSucceeded());
    // Opening again puts the offer back into waiting, so the next notice has a wait to end and
    // must turn the earlier success into a failure.
    web->ActivateOfferWithData(nlohmann::json::object());
    NotificationCenter::Default().Post(OfferData::kOpenUrlCompletedNotification, nullptr, nullptr);
    EXPECT_FALSE(web->IsWaitingForOpenUrl());
    EXPECT_FALSE(web->LastOpenSucceeded());

    // The configuration may forbid the embedded web view.
    auto config = std::make_shared<OfferConfig>();
    config->disableEmbeddedWebView = true;
    session.OfferDataUpdatedWithConfig(config);
    store->ActivateOfferWithData(nlohmann::json::object());
    EXPECT_EQ(gui->opened, "https://store.example/c");
    // Releasing an offer on screen lists it as displayed.
    ad->OfferWasReleasedWithData(nlohmann::json::object());
    EXPECT_TRUE(session.HasOfferBeenDisplayed("ad"));
    // web and store remain new: activating an offer does not count as displaying it.
    EXPECT_EQ(session.RemainingNewOffersToDisplay(), 2u);
}

TEST_F(OffersSessionTest, OnlyTheTwoUpdateMethodsAreTaken)
{
    const struct {
        int32_t method;
        int32_t kept;
    } cases[] = {{1, 1}, {2, 1}, {-1, 1}, {0, 0}, {7, 0}};
    // The cases build on each other, so their order matters: 1 is taken, 2 and -1 leave it at 1, 0
    // is taken, and 7 leaves it at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        OfferSession::SetUpdateMethod(c.method);
        EXPECT_EQ(OffersPrivateSession::SharedInstance().UpdateMethod(), c.kept);
    }
}

TEST_F(OffersSessionTest, TheSessionKeepsOneRequestQueueAcrossConfigurations)
{
    // A request kept from the last launch.
    {
        // Uses the session's own store id and the queue's key, and waits for the file, so that the
        // session started below finds the request. The block ends this store's life before that
        // session starts.
        DataStore store(OffersPrivateSession::kStoreId);
        auto list = std::make_shared<LMArray>();
        // The /t/ prefix makes the server count this request as a ping.
        list->push_back(LMValue::Object(std::make_shared<FireAndForgetRequest>(server.BaseUrl() + "/t/", "/kept", 0)));
        store.Set(FireAndForgetManager::kStoreKey, LMValue::Array(list));
        ASSERT_TRUE(store.WriteToFileAndWait(true));
    }
    feed = R"({"data": {"offers": [], "offerConfig": {"firstOfferWait": 5}}})";
    FakeGUI* gui = nullptr;
    OffersPrivateSession& session = Start(gui);
    FireAndForgetManager* queue = session.FireAndForget();
    ASSERT_TRUE(queue);
    ASSERT_TRUE(PumpUntil([&] { return session.GetOfferConfig() != nullptr && queue->Requests().empty(); }));
    session.OfferDataUpdatedWithConfig(std::make_shared<OfferConfig>());
    session.OfferDataUpdatedWithConfig(std::make_shared<OfferConfig>());
    // Runs work the two updates may have queued before the queue's identity and the single ping
    // are checked.
    MainQueue::Shared().RunPending();
    EXPECT_EQ(session.FireAndForget(), queue);
    EXPECT_EQ(pings.load(), 1);
}

// Each configuration builds the session's telemetry, which every admitted
// offer and the GUI controller use; closing the session drops it before the
// request queue it sends through.
TEST_F(OffersSessionTest, EachConfigurationBuildsTheTelemetryItsOffersUse)
{
    feed = R"({"data": {"offers": [{"id": "a", "type": "weblink", "href": "https://offers.invalid/"}],
        "offerConfig": {"firstOfferWait": 0, "telemetryStreams": "a"}}})";
    FakeGUI* gui = nullptr;
    OffersPrivateSession& session = Start(gui);
    ASSERT_TRUE(PumpUntil([&] { return session.GetOfferConfig() != nullptr; }));
    const std::shared_ptr<OffersTelemetryProxy> proxy = session.TelemetryProxy();
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->Streams().size(), 1u);
    ASSERT_EQ(session.OffersList().size(), 1u);
    EXPECT_EQ(session.OffersList()[0]->telemetryProxy, proxy);
    EXPECT_EQ(gui->telemetry, proxy);

    // A default configuration names no streams, so the new proxy has none. The test still holds
    // the old proxy, so the new one cannot reuse its address and the inequality below is
    // meaningful.
    auto next = std::make_shared<OfferConfig>();
    session.OfferDataUpdatedWithConfig(next);
    EXPECT_NE(session.TelemetryProxy(), proxy);
    EXPECT_TRUE(session.TelemetryProxy()->Streams().empty());
    EXPECT_EQ(session.OffersList()[0]->telemetryProxy, session.TelemetryProxy());

    // This shared pointer keeps the offer alive past the close, so its telemetry can be checked
    // afterwards.
    const OfferDataRef offer = session.OffersList()[0];
    OfferSession::CloseSession();
    EXPECT_FALSE(offer->telemetryProxy);
}

}  // namespace
