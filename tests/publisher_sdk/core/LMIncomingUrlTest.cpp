// Push notifications and incoming URLs of the session: only the SDK's known
// pages are accepted, their query values are escaped again before they reach
// a page URL, and hostile URLs or push payloads open nothing.

#include "SdkTestSupport.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LumeretCorvelSession.h"
#include "publisher_sdk/core/records/LMAsyncPostManager.h"

#include "platform/services/MainQueue.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The prefix of the page URLs built for accepted input, whichever form the input had.
constexpr const char* kRoot = "https://social.lumeret.test/lite/";

// Starts a session for the tests that need one. The theme is written first because the start names
// it. EXPECT_TRUE is used since gtest's ASSERT macros need a function returning void.
LMPrivateSession& StartSession(SdkEnvironment& sdk)
{
    sdk.WriteDefaultTheme("url_theme");
    EXPECT_TRUE(LumeretCorvelSession::InitWithAppID("Tessary-Velmo", nullptr, 1.0, "url_theme",
                                                    "abcdefghij0123456789klmnopqrst"));
    // Runs what is waiting on the main queue, so that a test does not begin with start-up work
    // still pending.
    MainQueue::Shared().RunPending();
    return *LMPrivateSession::SharedInstanceIfExists();
}

}  // namespace

TEST(IncomingUrlTest, OnlyKnownPagesAreAcceptedAndTheirValuesEscapedAgain)
{
    // No session is started here: IncomingPageFromText is static and is called without one.
    SdkEnvironment sdk;
    struct Case {
        const char* text;
        const char* pageUrl;  // null: refused
    };
    // A page may come with the app's scheme, as a full URL under the root, or as a bare name.
    // Values are decoded and then escaped again: 1%26admin%3Dtrue means "1&admin=true", and
    // without the second escaping it would turn into a separate admin parameter.
    const Case cases[] = {
        {"tessary://specific_challenge.luid?challengeID=42", "specific_challenge.luid?challengeID=42"},
        {"https://social.lumeret.test/lite/leaderboard_global.luid", "leaderboard_global.luid"},
        {"challenge_results.luid?id=7", "challenge_results.luid?id=7"},
        // A value cannot add parameters or leave the query.
        {"tessary://specific_challenge.luid?challengeID=1%26admin%3Dtrue",
         "specific_challenge.luid?challengeID=1%26admin%3Dtrue"},
        {"tessary://specific_challenge.luid?challengeID=%22%3E%3Cscript%3E",
         "specific_challenge.luid?challengeID=%22%3E%3Cscript%3E"},
        // Parameter names that are no plain names are dropped.
        {"tessary://specific_challenge.luid?a.b=1&ok=2", "specific_challenge.luid?ok=2"},
        {"https://evil.example/lite/specific_challenge.luid", nullptr},
        {"javascript:alert(1)//specific_challenge.luid", nullptr},
        {"tessary://../../etc/specific_challenge.luid", nullptr},
        {"tessary://unknown_page.luid", nullptr},
        {"tessary://specific_challenge.luid\r\nX-Injected: 1", nullptr},
        {"tessary://specific_challenge.luid x", nullptr},
        {"", nullptr},
        {"x", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<LMIncomingPage> page = LMPrivateSession::IncomingPageFromText(c.text);
        if (!c.pageUrl) {
            EXPECT_FALSE(page) << c.text;
            // A refused text has no page whose URL could be compared.
            continue;
        }
        ASSERT_TRUE(page) << c.text;
        EXPECT_EQ(page->PageUrl(), std::string(kRoot) + c.pageUrl) << c.text;
    }
    // The page is known and the parameter name plain, so it is the 3000-character value that gets
    // this text refused.
    EXPECT_FALSE(
        LMPrivateSession::IncomingPageFromText("tessary://specific_challenge.luid?x=" + std::string(3000, 'a')));
}

TEST(IncomingUrlTest, APendingUrlOpensItsTabOnceAndAHostileOneIsNeverPending)
{
    SdkEnvironment sdk;
    LMPrivateSession& session = StartSession(sdk);
    ConsoleCapture console;
    EXPECT_FALSE(session.ApplicationHandleOpenURL(std::nullopt));
    // True says only that a URL was handed over, even when it is refused; the check of the pending
    // state below shows the refusal.
    EXPECT_TRUE(session.ApplicationHandleOpenURL(std::string("https://evil.example/lite/specific_challenge.luid")));
    EXPECT_FALSE(session.AppWasStartedFromPendingUrl());
    EXPECT_TRUE(console.Contains("an incoming URL that names no page of the SDK is refused"));

    // Launch options: the URL replaces the notification's href.
    EXPECT_TRUE(session.ApplicationDidFinishLaunchingWithOptions(
        {{"UIApplicationLaunchOptionsRemoteNotificationKey", {{"href", "challenge_results.luid"}}},
         {"UIApplicationLaunchOptionsURLKey", "tessary://leaderboard_global.luid"}}));
    // The text is kept as it came in, not as the page URL built from it.
    EXPECT_EQ(session.PendingIncomingUrlString().value_or(""), "tessary://leaderboard_global.luid");
    // Opening the tab consumes the pending URL, so the second call below finds nothing to open.
    const std::optional<LMIncomingPage> page = session.ActivateLumeretUIFromPendingUrl();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->tab, "leaderboardtab");
    EXPECT_FALSE(session.AppWasStartedFromPendingUrl()) << "consumed";
    EXPECT_FALSE(session.ActivateLumeretUIFromPendingUrl());

    // A page that opens nothing stays pending.
    session.ApplicationHandleOpenURL(std::string("challenge_results.luid"));
    // A known page, but one with no tab to open from here; unlike the leaderboard it is not
    // consumed.
    EXPECT_FALSE(session.ActivateLumeretUIFromPendingUrl());
    EXPECT_TRUE(session.AppWasStartedFromPendingUrl());
}

TEST(IncomingUrlTest, RemoteNotificationsShowANoticeAndRefuseHostileHrefs)
{
    SdkEnvironment sdk;
    LMPrivateSession& session = StartSession(sdk);
    struct Case {
        const char* what;
        nlohmann::json payload;
        const char* title;
    };
    // No interface is set yet, so a notice is shown for each payload, even one with a refused href
    // or no alert. Only an accepted results page earns the title "Incoming Challenge Result"; the
    // others fall back to the general one.
    const Case cases[] = {
        {"a challenge result",
         {{"href", "challenge_results.luid?id=3"}, {"aps", {{"alert", "You won"}}}},
         "Incoming Challenge Result"},
        {"no href", {{"aps", {{"alert", "Hi"}}}}, "Incoming Challenge"},
        {"a hostile href", {{"href", "https://evil.example/challenge_results.luid"}}, "Incoming Challenge"},
    };
    for (const Case& c : cases) {
        const LMRemoteNotice notice = session.ApplicationDidReceiveRemoteNotification(c.payload);
        EXPECT_TRUE(notice.shown) << c.what;
        EXPECT_FALSE(notice.inInterface) << c.what;
        EXPECT_EQ(notice.title, c.title) << c.what;
        // A fixed text: the payload's own alert, such as "You won", is not repeated here.
        EXPECT_EQ(notice.body, "Please open Lumeret for more information") << c.what;
        // Stays empty even for the accepted href, because there is no interface to take the page.
        EXPECT_TRUE(notice.pageUrl.empty()) << c.what;
    }

    // With the interface open the notice goes to its challenges tab, with a
    // known page only.
    class Interface : public LMInterfaceController {
        // Rotation plays no part in this test; the object only has to exist as the session's root
        // controller.
        void WillRotateToInterfaceOrientation(int, double) override {}
        void DidRotateFromInterfaceOrientation(int) override {}
    } shown;
    // The session is given the address of a local object, so the test sets it back to null before
    // that object goes out of scope.
    session.SetRootViewController(&shown);
    LMRemoteNotice notice = session.ApplicationDidReceiveRemoteNotification(
        {{"href", "challenge_results.luid?id=3&x=<b>"}, {"aps", {{"alert", "You won"}}}});
    EXPECT_TRUE(notice.inInterface);
    // The raw "<b>" is escaped on the way into the page URL, while the plain id=3 passes
    // unchanged.
    EXPECT_EQ(notice.pageUrl, std::string(kRoot) + "challenge_results.luid?id=3&x=%3Cb%3E");
    EXPECT_EQ(notice.tab, "challengestab");
    notice = session.ApplicationDidReceiveRemoteNotification(
        {{"href", "javascript:alert(1)"}, {"aps", {{"alert", "You won"}}}});
    // With the interface open a refused href suppresses the notice altogether, unlike the closed
    // case above, where it is still shown under the general title.
    EXPECT_FALSE(notice.shown);
    notice = session.ApplicationDidReceiveRemoteNotification({{"href", "challenge_results.luid"}});
    EXPECT_FALSE(notice.shown) << "no aps alert";
    session.SetRootViewController(nullptr);
}

TEST(IncomingUrlTest, ADeviceTokenIsPostedAndPushOffCarriesNoToken)
{
    SdkEnvironment sdk;
    LMPrivateSession& session = StartSession(sdk);
    LMAsyncPostManager& queue = *session.PostManager();
    // Posting is stopped first so that both records stay in the queue, where they can be
    // inspected.
    queue.StopPosting();
    // The token is raw bytes, given with an explicit length. It is posted as two hex digits per
    // byte, so 01 and 02 become "0102".
    session.PostDeviceToken(std::string("\x01\x02", 2), true);
    session.PostDeviceToken(std::string("\x01\x02", 2), false);
    const auto& records = queue.ServerDataArray();
    // Asserted before indexing. The records stand in the order of the calls: push on first, push
    // off second.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->Url(), "https://social.lumeret.test/lumeret/apns_device_token.apns");
    EXPECT_EQ(records[1]->Url(), "https://social.lumeret.test/lumeret/apns_off.apns");
    EXPECT_EQ(records[0]->PostData().value_or(""), "0102");
    EXPECT_FALSE(records[1]->PostData()) << "push off: the token is dropped";
}
