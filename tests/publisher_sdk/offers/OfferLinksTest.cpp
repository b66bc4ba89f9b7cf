/*
 * Follows an offer's link from OfferURLHandler to the store sheet, the embedded web view or the
 * leaving dialog and the system's opener, up to the notice that reports whether it opened. Small
 * recording classes take the places of delegate, opener, GUI and telemetry and write their calls
 * down as strings, so that whole sequences can be compared. The later tests drive the real
 * controllers over a ViewLayer and run the main queue by hand before they look at the result. The
 * fixture sets shared hosts and writes the theme's dialog texts before each test, since the
 * routing and the recorded messages depend on them.
 */
#include "OffersTestSupport.h"

#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LocalHttpServer.h"

#include "publisher_sdk/offers/InterstitialPage.h"
#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/OfferURLHandler.h"
#include "publisher_sdk/offers/OffersGUIController.h"
#include "publisher_sdk/offers/OffersTelemetry.h"

#include "platform/services/DeviceInfo.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/UrlOpener.h"
#include "platform/views/Button.h"
#include "platform/views/ViewLayer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Links to this host count as store links because the fixture sets it as appStoreWebHost.
constexpr const char* kStoreHost = "apps.store.test";

// The parent folders are made first, since an ofstream does not create them. Binary mode keeps
// picture bytes unchanged, and the temporary stream closes the file at the end of its statement,
// so it can be read at once.
void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Records what the handler asks of its delegate and opener, answering as told.
class ScriptedOpening : public OfferURLHandlerDelegate, public OfferExternalOpener {
public:
    // Whether the sheet and the web view say they were shown. A false sends the handler on to the
    // leaving dialog.
    bool sheetAnswer = true;
    bool webViewAnswer = true;
    // The button the dialog is answered with: 1 goes on to the opener, 0 stays in the game.
    int dialogButton = 1;
    bool systemOpens = true;
    std::vector<std::string> steps;
    // Has to be set before a link can reach the dialog, which is answered through it. The
    // handler's constructor needs this object first, so the pointer can only be filled in
    // afterwards.
    OfferURLHandler* handler = nullptr;

    bool DisplayModalAppStoreForId(const std::string& id) override
    {
        steps.push_back("sheet " + id);
        return sheetAnswer;
    }
    bool DisplayEmbeddedWebViewForUrlString(const std::string& url, uint32_t, const nlohmann::json&) override
    {
        steps.push_back("web view " + url);
        return webViewAnswer;
    }
    // Answers from inside the handler's own call, so an opening is complete when OpenURL returns.
    // Only the message is recorded; it tells the store form from the browser form.
    void ShowLeavingApplicationDialog(const std::string&, const std::string& message, const std::string&,
                                      const std::string&) override
    {
        steps.push_back("dialog " + message);
        handler->DialogAnswered(dialogButton);
    }
    bool OpenExternalURL(const std::string& url) override
    {
        steps.push_back("system " + url);
        return systemOpens;
    }
};

// Every "openUrlCompleted" payload, in order.
class CompletedNotices {
public:
    // The object's own address is the observer key and the callback captures it, so the object
    // must stay where it is until the destructor removes it. The null sender leaves the notice
    // open to whichever handler posts it.
    CompletedNotices()
    {
        NotificationCenter::Default().AddObserver(this, OfferURLHandler::kOpenUrlCompletedNotification, nullptr,
                                                  [this](const Notification& n) { payloads.push_back(n.userInfo); });
    }
    ~CompletedNotices() { NotificationCenter::Default().RemoveObserver(this); }
    std::vector<nlohmann::json> payloads;
};

class OfferLinksTest : public ::testing::Test {
protected:
    // The member offers is already constructed when this body runs, although it is declared
    // further down, so its bundle folder can be written to here.
    OfferLinksTest()
    {
        OffersTelemetryHosts::Current().appStoreWebHost = kStoreHost;
        OffersTelemetryHosts::Current().appsBaseUrl = "https://apps.lumeret.test";
        // The theme's dialog texts.
        WriteFile(offers.Bundle() + "/bubbles.bundle/Localizable.json",
                  R"({"ExternalLink-Dialog-Appstore": "store form", "ExternalLink-Dialog-Safari": "browser form"})");
    }

    OffersEnvironment offers;
};

// Link -> the path it takes, and the "openUrlCompleted" payload it ends with.
TEST_F(OfferLinksTest, TheRoutingTableSendsEachLinkItsWayAndReportsWhatOpened)
{
    // sheet, webView and systemOpens are the answers ScriptedOpening gives, and button is the
    // dialog's. steps is the exact sequence of calls expected, opened the value in the notice.
    struct Case {
        std::string url;
        bool embedded;
        bool sheet, webView, systemOpens;
        int button;
        std::vector<std::string> steps;
        bool opened;
    };
    const std::string store = std::string("https://") + kStoreHost;
    // An embedded link with a store id tries the sheet, and one without an id the web view; a
    // refusal by either, or a link that is not embedded, leads to the dialog. Button 1 then asks
    // the system. For id42 with the sheet refused this gives "sheet 42", the store form of the
    // dialog, and the system with the full address. An appId that is itself an address is no store
    // id, so that link goes to the web view.
    const std::vector<Case> cases = {
        {store + "/app/racer/ID123456789?mt=8", true, true, true, true, 1, {"sheet 123456789"}, true},
        {store + "/app/racer/id42",
         true,
         false,
         true,
         true,
         1,
         {"sheet 42", "dialog store form", "system " + store + "/app/racer/id42"},
         true},
        {store + "/app/racer", true, true, true, true, 1, {"web view " + store + "/app/racer"}, true},
        {store + "/app/racer", false, true, true, true, 0, {"dialog store form"}, false},
        {"https://apps.lumeret.test/go?appId=777", true, true, true, true, 1, {"sheet 777"}, true},
        {"https://apps.lumeret.test/go?appId=https://x.test/",
         true,
         true,
         true,
         true,
         1,
         {"web view https://apps.lumeret.test/go?appId=https://x.test/"},
         true},
        {"https://duel.test/",
         true,
         true,
         false,
         true,
         0,
         {"web view https://duel.test/", "dialog browser form"},
         false},
        {"https://duel.test/", false, true, true, true, 0, {"dialog browser form"}, false},
        // The system cannot open it: nothing was opened.
        {"https://duel.test/",
         false,
         true,
         true,
         false,
         1,
         {"dialog browser form", "system https://duel.test/"},
         false},
        {"offers-http://duel.test/a", true, true, true, true, 1, {"web view http://duel.test/a"}, true},
        {"offers-http:https://duel.test/a", true, true, true, true, 1, {"web view https://duel.test/a"}, true},
        {"lumeret-https://duel.test/?next=offers-http://x",
         true,
         true,
         true,
         true,
         1,
         {"web view https://duel.test/?next=http://x"},
         true},
    };
    for (const Case& c : cases) {
        ScriptedOpening opening;
        opening.sheetAnswer = c.sheet;
        opening.webViewAnswer = c.webView;
        opening.systemOpens = c.systemOpens;
        opening.dialogButton = c.button;
        // One object is both delegate and opener, which puts both kinds of call into a single
        // ordered list.
        OfferURLHandler handler(&opening, "bubbles", &opening);
        opening.handler = &handler;
        CompletedNotices notices;
        const nlohmann::json data = {{"index", 2}, {"iconIndex", 0}};
        handler.OpenURL(c.url, c.embedded, 24, data);
        EXPECT_EQ(opening.steps, c.steps) << c.url << " embedded " << c.embedded;
        // One notice per link, whichever way it took. This has to be an ASSERT, because the first
        // payload is read next.
        ASSERT_EQ(notices.payloads.size(), 1u) << c.url;
        EXPECT_EQ(notices.payloads[0], (nlohmann::json{{"opened", c.opened}, {"activationData", data}})) << c.url;
        // Once the notice is out, no address may still be waiting for a dialog's answer.
        EXPECT_FALSE(handler.PendingExternalUrl()) << c.url;
    }

    // Without activation data the payload holds only "opened"; a dictionary
    // with a wrong "embedded" counts as not embedded.
    ScriptedOpening opening;
    opening.dialogButton = 0;
    OfferURLHandler handler(&opening, "bubbles", &opening);
    opening.handler = &handler;
    CompletedNotices notices;
    handler.OpenURLWithDictionary({{"url", "https://duel.test/"}, {"embedded", "yes"}});
    EXPECT_EQ(opening.steps, std::vector<std::string>{"dialog browser form"});
    ASSERT_EQ(notices.payloads.size(), 1u);
    EXPECT_EQ(notices.payloads[0], (nlohmann::json{{"opened", false}}));
}

// A feed's link opens only over the web or in the store; anything else is
// refused before any sheet, view or dialog, and reported as not opened.
TEST_F(OfferLinksTest, OnlyWebAndStoreLinksWithoutControlCharactersAreOpened)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://duel.test/", true},
        {"HTTP://duel.test/a?b=c", true},
        {"offers-http://duel.test/a", true},
        {"lumeret-http://duel.test/a", true},
        {"itms://x", true},
        {"itms-apps://itunes.test/app/id1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/etc/passwd", false},
        {"data:text/html,<b>x</b>", false},
        {"http://x/a\r\nSet-Cookie: a=b", false},
        {"https://duel.test/\ttab", false},
        {"http:///etc/passwd", false},
        {"https:", false},
        {"", false},
    };
    for (const auto& [url, openable] : cases) {
        EXPECT_EQ(OfferURLHandler::IsOpenableLink(url), openable) << url;
        ScriptedOpening opening;
        OfferURLHandler handler(&opening, "bubbles", &opening);
        opening.handler = &handler;
        CompletedNotices notices;
        // ScriptedOpening agrees to everything by default, so opened can be false here only
        // because the handler refused the link itself.
        handler.OpenURL(url, true, 0, nlohmann::json());
        ASSERT_EQ(notices.payloads.size(), 1u) << url;
        EXPECT_EQ(notices.payloads[0]["opened"], openable) << url;
        if (!openable) {
            EXPECT_TRUE(opening.steps.empty()) << url;
        }
    }

    // The system's opener refuses an address that carries a header of its own.
    std::vector<std::string> browsed;
    // The callback refers to the local list, so it is taken out again below before that list goes
    // away.
    UrlOpener::SetBrowser([&browsed](const std::string& url) {
        browsed.push_back(url);
        return true;
    });
    EXPECT_FALSE(UrlOpener::OpenURL("http://x/a\r\nSet-Cookie: a=b"));
    EXPECT_TRUE(UrlOpener::OpenURL("http://x/a"));
    UrlOpener::SetBrowser(nullptr);
    // Only the accepted address arrived, so the refusal came before the browser was called.
    EXPECT_EQ(browsed, std::vector<std::string>{"http://x/a"});
}

TEST_F(OfferLinksTest, StoreIdsComeFromTheStoreHostOrTheAppsHostsAppId)
{
    const std::string store = std::string("https://") + kStoreHost;
    // Three answers are kept apart: an id, the empty string for a store address without an id, and
    // nullopt for an address on another host.
    EXPECT_EQ(OfferURLHandler::AppStoreIdFromStandardUrl(store + "/app/x/id987"), "987");
    EXPECT_EQ(OfferURLHandler::AppStoreIdFromStandardUrl(store + "/app/x"), "");
    EXPECT_EQ(OfferURLHandler::AppStoreIdFromStandardUrl("https://other.test/id987"), std::nullopt);
    EXPECT_EQ(OfferURLHandler::AnyStoreIdFromAffiliateServerUrl("https://apps.lumeret.test/g?appId=http://a"),
              "http://a");
    EXPECT_EQ(OfferURLHandler::AppStoreIdFromAffiliateServerUrl("https://apps.lumeret.test/g?appId=http://a"),
              std::nullopt);
    EXPECT_FALSE(OfferURLHandler::UrlHasAppStoreId("https://apps.lumeret.test/g?appId=http://a"));
    EXPECT_TRUE(OfferURLHandler::UrlHasAppStoreId("https://apps.lumeret.test/g?appId=5"));
    // The store host without an id is a value (the empty one): the affiliate host is not asked.
    EXPECT_EQ(OfferURLHandler::AppStoreIdFromUrl(store + "/x?appId=5&h=apps.lumeret.test"), "");
}

// A theme used twice is one object; its version is checked each time; its
// capabilities are read once, its folder looked for until it is there.
TEST_F(OfferLinksTest, ThemesAreMadeOncePerNameAndReadTheirBundle)
{
    OfferThemeManager& themes = OfferThemeManager::SharedInstance();
    // Chosen before its folder exists, so that the first question about capabilities is answered
    // without a bundle. That answer is the one kept when the folder appears.
    themes.SetTheme("late");
    EXPECT_FALSE(themes.BundleForActiveTheme());
    EXPECT_FALSE(themes.ActiveThemeHasCapability("audio"));
    WriteFile(offers.Bundle() + "/late.bundle/Info.json", R"({"API version": "1.1", "Capabilities": ["audio", 3]})");
    EXPECT_TRUE(themes.BundleForActiveTheme()) << "a folder added later is found";
    EXPECT_FALSE(themes.ActiveThemeHasCapability("audio")) << "capabilities are read once";
    themes.SetTheme("late");
    // The cache belongs to the shared manager, so the exact counts here need it to hold no themes
    // when the test begins.
    EXPECT_EQ(themes.ThemeCache().size(), 1u);
    EXPECT_FLOAT_EQ(themes.CheckThemeVersion(), 1.1f);

    WriteFile(offers.Bundle() + "/sounds.bundle/Info.json", R"({"API version": "1.00005", "Capabilities": ["audio"]})");
    themes.SetTheme("sounds");
    EXPECT_TRUE(themes.ActiveThemeHasCapability("audio"));
    EXPECT_EQ(themes.ThemeCache().size(), 2u);
    // The sounds bundle was given no Localizable.json, so a lookup must end in kUnknownText.
    EXPECT_EQ(OfferTheme("sounds").LocalizedString("Okay"), OfferTheme::kUnknownText);
    // A name with a step to a parent folder gets no bundle at all.
    EXPECT_EQ(OfferTheme("../sounds").Bundle(), std::nullopt);
}

// What the interstitial's safe page keeps of a package.
TEST_F(OfferLinksTest, AnInterstitialPageKeepsOnlyWhatIsInItsPackage)
{
    const std::string folder = offers.Caches() + "/velmo-news";
    // The sheet tries to reach another host with @import and to end its style element early with a
    // closing tag. Its color rule has to survive the removal of both.
    WriteFile(folder + "/style.css", "@import url(https://outside.test/a.css); body { color: #123456; } </style><b>");
    // Three sheets are linked: one in the package, one on another host and one a folder up. Only
    // the first may be used, and its rules are looked for in the page's own text, so they must
    // have been written into it.
    const std::string page = InterstitialPage::Sanitize(
        R"html(<!DOCTYPE html><html><head><link rel="stylesheet" href="style.css"><link rel="stylesheet" href="https://outside.test/b.css">)html"
        R"html(<link rel="stylesheet" href="../escape.css"><script>steal()</script><base href="https://outside.test/">)html"
        R"html(</head><body onload="steal()"><h1>News</h1><iframe src="https://outside.test/"></iframe>)html"
        R"html(<SCRIPT type="text/javascript">more()</SCRIPT><a href="offers:close" onclick="x()">Close</a></body></html>)html",
        folder);
    EXPECT_NE(page.find("color: #123456"), std::string::npos) << page;
    // Each word marks something that has to be gone: "steal" stands in both the script and the
    // onload handler, "more()" in the script with upper-case tags, and "outside.test" in the
    // import, the sheet link, the base and the frame.
    for (const char* gone :
         {"steal", "more()", "outside.test", "escape", "onclick", "onload", "@import", "<b>", "DOCTYPE"})
        EXPECT_EQ(page.find(gone), std::string::npos) << gone << " in " << page;
    // The link keeps its href and loses its onclick; offers:close is how a page closes its
    // interstitial.
    EXPECT_NE(page.find("<a href=\"offers:close\">Close</a>"), std::string::npos) << page;
    // A stray "<" in a tag makes an attribute named "<script": never written back.
    const std::string stray = InterstitialPage::Sanitize("<p<script>x()</script>ok</p>", folder);
    EXPECT_EQ(stray.find("<script"), std::string::npos) << stray;
    EXPECT_NE(stray.find("ok"), std::string::npos) << stray;
    // Traced step by step, the path enters a, returns to the package folder and then goes one
    // above it.
    EXPECT_FALSE(InterstitialPage::IsPackagePath("a/../../b.css"));
    EXPECT_TRUE(InterstitialPage::IsPackagePath("css/style.css"));
}

// A GUI over a layer, the presenter of the controller's presentations.
class LayerGUI : public OfferGUIImplBase {
public:
    // The layer is held by reference and must outlive the GUI, so the tests declare it before the
    // controller that makes one.
    explicit LayerGUI(ViewLayer& layer) : layer_(layer) {}
    void StartDrawingOnView(void*) override {}
    void RemoveView() override {}
    void PauseDrawing() override { ++pauses; }
    void ResumeDrawing() override { ++resumes; }
    // Pages are presented from the layer's root controller, which is what brings them onto this
    // layer's screen.
    ViewController* OfferGUIViewControllerForModalView() override { return &layer_.RootViewController(); }
    int pauses = 0;
    int resumes = 0;

private:
    ViewLayer& layer_;
};

// Records when the screen is taken and handed back. A screen taken twice would show as two
// entries.
class ScreenDelegate : public OfferGUIControllerDelegate {
public:
    void GuiControllerWillTakeOverScreen() override { events.push_back("take over"); }
    void GuiControllerWillResignScreen() override { events.push_back("resign"); }
    std::vector<std::string> events;
};

// Interstitial and GUI events share one list, so their order relative to each other is checked as
// well.
class RecordingTelemetry : public OffersTelemetry {
public:
    void LogInterstitialOpenEventForOffer(const OfferData& o, const nlohmann::json&) override
    {
        events.push_back("open " + o.Identifier());
    }
    void LogInterstitialCloseEventForOffer(const OfferData& o, const nlohmann::json&) override
    {
        events.push_back("close " + o.Identifier());
    }
    void LogDisplayEventForGUI() override { events.push_back("gui display"); }
    std::vector<std::string> events;
};

// A task may post another one; five passes let such chains run out even if a pass takes only what
// was already waiting.
void RunMainQueue()
{
    for (int i = 0; i < 5; ++i)
        MainQueue::Shared().RunPending();
}

// The interstitial of a package with a script and outside links shows its
// own page without either: the script's text is not there, the outside
// sheet and image are never asked for, and a tap on the outside link leaves
// the interstitial as it is. Its close link hands the screen back.
TEST_F(OfferLinksTest, AnInterstitialWithAScriptAndOutsideLinksShowsWithoutEither)
{
    // A server that really answers: a request from the page would succeed and be recorded instead
    // of failing unnoticed, so an empty list later proves that none was made.
    LocalHttpServer outside{[](const RecordedRequest&, ServerAnswer& answer) { answer.body = "body{color:red}"; }};
    WriteFile(offers.Caches() + "/velmo-news/index.html",
              "<html><head><link rel=stylesheet href=\"" + outside.BaseUrl() +
                  "/sheet.css\"></head><body><h1>Velmo News</h1><script>document.write('INJECTED')</script>"
                  "<img src=\"" +
                  outside.BaseUrl() + "/pixel.png\"><p><a href=\"" + outside.BaseUrl() +
                  "/outside\">Outside</a> <a href=\"offers:close\">Close</a></p></body></html>");
    auto offer = std::make_shared<OfferData>();
    offer->type = "interstitial";
    offer->identifier = "velmo-news";
    OffersPrivateSession::SharedInstance().AddOfferDataToList(offer);

    ViewLayer layer{480, 320, 1.0f};
    // ActivateUI needs the GUI class to be registered under this name beforehand. The factory
    // refers to the local layer, so the class is unregistered at the end of the test, before the
    // layer goes away.
    OffersGUIController::RegisterGUIClass(
        "OffersGUI", [&layer](const OfferConfigRef&, const std::string&) { return std::make_unique<LayerGUI>(layer); });
    auto telemetry = std::make_shared<RecordingTelemetry>();
    ScreenDelegate screen;
    OffersGUIController controller("bubbles");
    controller.SetDelegate(&screen);
    controller.SetTelemetryProxy(telemetry);
    controller.ActivateUI(nullptr, nullptr, "bubbles", 0);
    ASSERT_TRUE(controller.IsUIActive());

    controller.PresentInterstitialAdsForOffer(*offer, 24, {{"index", 0}});
    // Asking again while the interstitial is up must change nothing: below there is one "take
    // over" and one "open velmo-news".
    controller.PresentInterstitialAdsForOffer(*offer, 24, {{"index", 0}});
    ASSERT_NE(controller.Interstitial(), nullptr);
    RunMainQueue();
    // The reference is good only while this interstitial is up, so nothing uses it after the close
    // link.
    WebView& page = *controller.Interstitial()->GetWebView();
    ASSERT_TRUE(page.IsLoaded());
    EXPECT_NE(page.Text().find("Velmo News"), std::string::npos);
    EXPECT_EQ(page.Text().find("INJECTED"), std::string::npos);
    EXPECT_EQ(page.Text().find("document.write"), std::string::npos);
    EXPECT_TRUE(page.IsDescendantOf(layer.Root())) << "the interstitial is on the screen";
    EXPECT_EQ(screen.events, std::vector<std::string>{"take over"});

    // Calling OnAnchorClick directly takes the place of a tap on the link.
    page.OnAnchorClick(outside.BaseUrl() + "/outside");
    RunMainQueue();
    EXPECT_NE(controller.Interstitial(), nullptr) << "an outside link leaves the interstitial up";
    EXPECT_TRUE(outside.Requests().empty()) << "nothing outside the package was asked for";

    page.OnAnchorClick("offers:close");
    // Checked before the queue runs: the interstitial is gone within the click itself, while the
    // return of the screen is looked for only after the queue has run.
    EXPECT_EQ(controller.Interstitial(), nullptr);
    RunMainQueue();
    EXPECT_EQ(screen.events, (std::vector<std::string>{"take over", "resign"}));
    EXPECT_EQ(telemetry->events, (std::vector<std::string>{"gui display", "open velmo-news", "close velmo-news"}));

    // A package that is not there: the "Error" alert, and closing it ends the interstitial.
    auto missing = std::make_shared<OfferData>();
    missing->type = "interstitial";
    missing->identifier = "not-unpacked";
    OffersPrivateSession::SharedInstance().AddOfferDataToList(missing);
    controller.PresentInterstitialAdsForOffer(*missing, 24, nullptr);
    RunMainQueue();
    ASSERT_NE(controller.Interstitial(), nullptr);
    // No folder was written for this identifier, so there is no page to load.
    ASSERT_NE(controller.Interstitial()->ErrorAlert(), nullptr);
    EXPECT_EQ(controller.Interstitial()->ErrorAlert()->Title(), "Error");
    controller.Interstitial()->ErrorAlert()->DismissWithClickedButtonIndex(0, false);
    RunMainQueue();
    EXPECT_EQ(controller.Interstitial(), nullptr);
    EXPECT_EQ(telemetry->events.size(), 3u) << "no telemetry for a page that did not load";
    OffersGUIController::UnregisterGUIClass("OffersGUI");
}

// The platform's own answers: the store sheet is shown once, and a link the
// headless device cannot open ends with opened false after "Okay".
TEST_F(OfferLinksTest, TheControllerShowsOneSheetAndReportsALinkTheSystemCannotOpen)
{
    ViewLayer layer{480, 320, 1.0f};
    OffersGUIController::RegisterGUIClass(
        "OffersGUI", [&layer](const OfferConfigRef&, const std::string&) { return std::make_unique<LayerGUI>(layer); });
    // With no browser callback set, the system's opener has nothing to hand a link to, which is
    // what makes the second notice say opened false.
    UrlOpener::SetBrowser(nullptr);
    OffersGUIController controller("bubbles");
    controller.ActivateUI(nullptr, std::make_shared<OfferConfig>(), "bubbles", 0);
    CompletedNotices notices;

    controller.OpenURL(std::string("https://") + kStoreHost + "/app/id31", true, 24, nullptr);
    ASSERT_NE(controller.ProductSheet(), nullptr);
    StoreProductViewController* sheet = controller.ProductSheet();
    // The answer is true although this call shows nothing, because a sheet is already up. A false
    // would send a handler on to the leaving dialog, as for id42 in the routing table.
    EXPECT_TRUE(controller.DisplayModalAppStoreForId("31"));
    EXPECT_EQ(controller.ProductSheet(), sheet) << "a second request shows nothing new";
    sheet->Done();
    RunMainQueue();
    EXPECT_EQ(controller.ProductSheet(), nullptr);

    controller.OpenURL("https://duel.test/", false, 24, {{"index", 1}});
    ASSERT_NE(controller.LeavingDialog(), nullptr);
    EXPECT_EQ(controller.LeavingDialog()->Message(), "browser form");
    // Button 1 agrees to leave the game, so the false in the second notice comes from the opener
    // and not from the player.
    controller.LeavingDialog()->DismissWithClickedButtonIndex(1, false);
    RunMainQueue();
    ASSERT_EQ(notices.payloads.size(), 2u);
    // The first notice is the sheet's. Null was passed as activation data, so that key is left out
    // altogether.
    EXPECT_EQ(notices.payloads[0], (nlohmann::json{{"opened", true}}));
    EXPECT_EQ(notices.payloads[1], (nlohmann::json{{"opened", false}, {"activationData", {{"index", 1}}}}));
    OffersGUIController::UnregisterGUIClass("OffersGUI");
}

// The embedded web view: a fetched page shown in place; its links sorted
// into store sheet, leave-the-game dialog and in-place loads.
TEST_F(OfferLinksTest, TheEmbeddedWebViewSortsItsLinks)
{
    // The heading repeats the requested path, so the text of the view tells which page is loaded.
    // The script is there to be dropped.
    LocalHttpServer site{[](const RecordedRequest& request, ServerAnswer& answer) {
        answer.body = "<html><body><h1>Page " + request.path + "</h1><script>x()</script></body></html>";
    }};
    // Telemetry and delegate in one object, so that "display" and "dismiss" fall into the same
    // ordered list as the telemetry events.
    class Recording : public OffersTelemetry, public EmbeddedWebViewControllerDelegate {
    public:
        void LogEmbedOpenForUrl(const std::string& url) override { events.push_back("open " + url); }
        void LogEmbedCloseForUrl(const std::string& url) override { events.push_back("close " + url); }
        void LogEmbedActivateForGameId(const std::string& id) override { events.push_back("store " + id); }
        void LogEmbedActivateForUrl(const std::string& url) override { events.push_back("external " + url); }
        void DismissEmbeddedWebView() override { events.push_back("dismiss"); }
        void EmbeddedWebViewWillDisplay() override { events.push_back("display"); }
        std::vector<std::string> events;
    };
    // Handed to the view twice, as a plain pointer for the delegate and shared for telemetry. It
    // is declared before the view and so outlives it.
    auto recording = std::make_shared<Recording>();
    ScriptedOpening opening;
    opening.dialogButton = 0;
    OfferURLHandler handler(&opening, "bubbles", &opening);
    opening.handler = &handler;
    CompletedNotices notices;

    const std::string start = site.BaseUrl() + "/first";
    EmbeddedWebViewController embedded(start, recording.get(), recording, "bubbles", &handler, 24, nullptr);
    // The page is fetched over HTTP and is not there when the constructor returns, so the test
    // pumps until the view says it has loaded.
    ASSERT_TRUE(PumpUntil([&] { return embedded.GetWebView()->IsLoaded(); }));
    EXPECT_NE(embedded.GetWebView()->Text().find("Page /first"), std::string::npos);
    EXPECT_EQ(embedded.GetWebView()->Text().find("x()"), std::string::npos);

    // An ordinary link loads in place; the open event was the first load's only.
    embedded.GetWebView()->OnAnchorClick(site.BaseUrl() + "/second");
    ASSERT_TRUE(PumpUntil([&] { return embedded.GetWebView()->Text().find("Page /second") != std::string::npos; }));
    // A store link opens embedded (the sheet); "embed-external" leaves the game
    // after the dialog, https kept.
    embedded.GetWebView()->OnAnchorClick(std::string("https://") + kStoreHost + "/app/id77");
    embedded.GetWebView()->OnAnchorClick("embed-externals://duel.test/x");
    // Here the word is only part of the query, so this is an ordinary link: neither an event nor a
    // dialog follows from it.
    embedded.GetWebView()->OnAnchorClick("https://duel.test/?embed-external");
    embedded.CloseEmbeddedWebView();
    // "close" names the start address, as "open" did, although other links have been followed
    // since.
    EXPECT_EQ(recording->events,
              (std::vector<std::string>{"display", "open " + start, "store 77", "external https://duel.test/x",
                                        "close " + start, "dismiss"}));
    EXPECT_EQ(opening.steps, (std::vector<std::string>{"sheet 77", "dialog browser form"}));
    // The two notices belong to the sheet and to the declined dialog; links loaded in place add
    // none.
    ASSERT_EQ(notices.payloads.size(), 2u);
    EXPECT_EQ(notices.payloads[1], (nlohmann::json{{"opened", false}}));
    // The empty entry between the two commas makes no hashtag.
    EXPECT_EQ(StringWithCommaSeparatedHashtags("Hi", "a,,b"), "Hi #a #b");
    // Percent escapes are decoded and the hashtags are appended to the text: "hello%20there" with
    // "x,y" becomes "hello there #x #y". The address stays a field of its own.
    const TweetFromLink tweet = TweetFromLink::Read(
        "https://twitter.lumeret.test/intent/tweet?text=hello%20there&url=https%3A%2F%2Fx.test&hashtags=x,y");
    EXPECT_EQ(tweet.text, "hello there #x #y");
    EXPECT_EQ(tweet.url, "https://x.test");
    EXPECT_EQ(TweetFromLink::Read("https://twitter.lumeret.test/?text=plain").text, "plain");
}

}  // namespace

// The embedded web view's overlay is a nine-patch: its 64-point corners keep
// their size over the whole screen. Its close spot is placed again for the
// new orientation after a rotation, on top, and closes from there.
TEST_F(OfferLinksTest, TheEmbeddedOverlayKeepsItsCornersAndItsCloseSpotFollowsRotation)
{
    // 160 x 160: red in the top-left 64 x 64 corner, green elsewhere.
    const int side = 160;
    // Four bytes for each pixel. The fill already makes every alpha byte opaque, so the loop sets
    // only the colors.
    std::vector<uint8_t> rgba(size_t(side * side * 4), 0xFF);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Rows lie one after another: x = 2, y = 1 begins at byte (160 + 2) * 4 = 648.
            uint8_t* pixel = &rgba[size_t((y * side + x) * 4)];
            const bool corner = x < 64 && y < 64;
            pixel[0] = corner ? 0xFF : 0x00;
            pixel[1] = corner ? 0x00 : 0xFF;
            pixel[2] = 0x00;
        }
    png_image image;
    // The simplified libpng interface expects a zeroed structure with its version set before the
    // first call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_RGBA;
    // The first write has no buffer and only reports the size needed; the second fills the string.
    // That call sets size to the bytes really written, to which the string is then cut.
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::string png(size, '\0');
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));
    png.resize(size);
    WriteFile(offers.Bundle() + "/framed.bundle/images/embeddedwebview_fg.png", png);

    class Dismissals : public EmbeddedWebViewControllerDelegate {
    public:
        void DismissEmbeddedWebView() override { ++count; }
        void EmbeddedWebViewWillDisplay() override {}
        int count = 0;
    } dismissals;
    ScriptedOpening opening;
    OfferURLHandler handler(&opening, "framed", &opening);
    opening.handler = &handler;
    // A page that is never fetched (no https): the frame is what is drawn.
    EmbeddedWebViewController embedded("http://far.test/page", &dismissals, nullptr, "framed", &handler, 24, nullptr);
    // At scale 1 a point is a pixel, so the positions read below are points as well.
    ViewLayer layer(480, 320, 1.0f);
    layer.Root().AddSubview(embedded.GetView());
    ASSERT_TRUE(layer.Render());
    // The red channel is in the lowest byte and alpha in the highest.
    const uint32_t red = 0xFF0000FFu;
    const uint32_t green = 0xFF00FF00u;
    // Stretched as a whole, the 160-point picture would carry its corner to 64 * 480 / 160 = 192
    // across and 64 * 320 / 160 = 128 down, and the points (100, 10) and (10, 100) below would be
    // red.
    EXPECT_EQ(layer.Picture()->GetPixel(10, 10), red);
    EXPECT_EQ(layer.Picture()->GetPixel(60, 10), red);
    // Below and beside the 64-point corner the edges are stretched, not the corner.
    EXPECT_EQ(layer.Picture()->GetPixel(10, 100), green);
    EXPECT_EQ(layer.Picture()->GetPixel(100, 10), green);
    EXPECT_EQ(layer.Picture()->GetPixel(470, 310), green);

    // Landscape: 18 points from the long side's end; after turning to portrait, from the short side's.
    EXPECT_EQ(embedded.CloseSpot()->Frame().x, 480.0f - 48.0f);
    // May be null, as this accessor does not promise a session; each use below checks it.
    LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
    const int statusBar = DeviceInfo::Current().statusBarOrientation;
    if (session)
        session->SetCurrentDeviceOrientation(1);
    DeviceInfo::Current().statusBarOrientation = 1;
    const size_t views = embedded.GetView()->Subviews().size();
    // The spot has to be placed during this call: the former orientation is put back right after
    // it, before the frame is checked.
    NotificationCenter::Default().Post(LMPrivateSession::kDidChangeOrientation, session);
    DeviceInfo::Current().statusBarOrientation = statusBar;
    if (session)
        session->SetCurrentDeviceOrientation(statusBar);
    EXPECT_EQ(embedded.CloseSpot()->Frame().x, 320.0f - 48.0f);
    // The same number of views as before: the turn must not leave a second close spot behind.
    EXPECT_EQ(embedded.GetView()->Subviews().size(), views);
    EXPECT_EQ(embedded.GetView()->Subviews().back(), embedded.CloseSpot());
    // Touches are given as fractions of the layer, which is still 480 x 320. The spot now begins
    // at x = 272, so 290 lies on it, while its former place began at 432.
    EXPECT_TRUE(layer.TouchBegan(290.0f / 480, 15.0f / 320, 1));
    EXPECT_TRUE(layer.TouchEnded(290.0f / 480, 15.0f / 320, 1));
    EXPECT_EQ(dismissals.count, 1);
}
