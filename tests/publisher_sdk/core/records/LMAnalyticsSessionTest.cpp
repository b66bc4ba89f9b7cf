// The analytics session bookkeeping on a test clock: the first launch (no
// earlier session: nothing in the future), continuing or beginning a session
// at the boundary of five minutes, when the minute clock marks a report due,
// the post index across restarts, and the session keys of the analytics
// record the session's post queue sends.

#include "RecordsTestSupport.h"

#include "publisher_sdk/core/LMAnalyticsSession.h"
#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/records/LMAnalyticData.h"
#include "publisher_sdk/core/records/LMAsyncPostManager.h"

#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"
#include "platform/views/ViewNotifications.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

// Seconds, at file scope because TestNow is a plain function with no fixture to read from. Time
// stands still unless a test moves this value, so stamps can be compared exactly.
double gNow = 1.9e9;
double TestNow()
{
    return gNow;
}

class AnalyticsSessionTest : public RecordsTest {
protected:
    void SetUp() override
    {
        // Tests move the clock, so each starts from the same time again. The source is set before
        // the session starts, because the session takes its first stamps while starting.
        gNow = 1.9e9;
        LMClock::SetSourceForTests(&TestNow);
        ASSERT_TRUE(StartSession());
        Hook();
    }

    // Counts the reports the session makes due.
    void Hook()
    {
        // The handler belongs to one session's analytics, so every newly started session needs it
        // again. Reports made due while the session starts are not counted, as the handler is not
        // there yet.
        LMPrivateSession::SharedInstance()->Analytics().SetReportHandler([this] { ++reports_; });
    }

    // Looked up on each call, because Restart replaces the session. A reference kept from before a
    // restart must not be used after it.
    static LMAnalyticsSession& Analytics() { return LMPrivateSession::SharedInstance()->Analytics(); }
    static LMDictionary& Store() { return LMDataStore::SharedInstance().Dictionary(); }

    // A new process on the same documents, minutes later.
    void Restart(double minutesLater)
    {
        // The old session is released before the clock moves, so whatever it stamps on its way out
        // carries the old time and the new session sees the full gap.
        SdkEnvironment::ReleaseSdk();
        gNow += minutesLater * 60.0;
        ASSERT_TRUE(StartSession());
        Hook();
    }

    int reports_ = 0;
};

}  // namespace

TEST_F(AnalyticsSessionTest, TheFirstLaunchHasNoEarlierSessionAndNothingInTheFuture)
{
    LMAnalyticsSession& analytics = Analytics();
    EXPECT_FALSE(analytics.PreviousSessionId().has_value());
    EXPECT_FALSE(analytics.AnalyticsIsFinalSessionPost());
    ASSERT_TRUE(analytics.AnalyticsSessionId().has_value());
    EXPECT_EQ(analytics.AnalyticsSessionId()->size(), 36u);
    // -1 stands for "no earlier session", here and for the duration; 0 would read as a session
    // that ended just now.
    EXPECT_EQ(analytics.AnalyticsMinutesSinceLastSession(), -1);
    EXPECT_EQ(analytics.AnalyticsLastSessionDuration(), -1);
    EXPECT_EQ(analytics.AnalyticsSessionPostIndex(), 0);
    EXPECT_LE(analytics.PreviousSessionStartTimestamp(), gNow);
    // Without an earlier session the previous start falls back to the current one, so time spans
    // taken from it are zero and not negative.
    EXPECT_EQ(analytics.PreviousSessionStartTimestamp(), analytics.CurrentSessionStartTimestamp());
    EXPECT_TRUE(analytics.IsTimerRunning());
    EXPECT_EQ(LMDataStore::SharedInstance().AppSessionCountSinceInstall(), 1);

    // The next launch 10 minutes after a run of 3: an earlier session exists.
    analytics.ClockSessionMinutes(3);
    // This ends the session that analytics refers to; only next may be used below.
    Restart(10.0);
    LMAnalyticsSession& next = Analytics();
    EXPECT_EQ(next.PreviousSessionId(), std::optional<std::string>("-1"));
    EXPECT_EQ(next.CurrentSessionMinsSinceLastSession(), 10);
    EXPECT_EQ(next.CurrentSessionLastSessionMinutes(), 3);
    // The earlier start is worked out from the gap and the length, 10 + 3 = 13 minutes back. The
    // test clock moved only 10 minutes, as clocking 3 minutes does not move it, so a start stamped
    // by the clock would give 10.
    EXPECT_DOUBLE_EQ(next.PreviousSessionStartTimestamp(), gNow - 13.0 * 60.0);
}

TEST_F(AnalyticsSessionTest, BecomingActiveContinuesUpToFiveMinutesAfterTheLastStampAndBeginsAfterThat)
{
    struct Case {
        double secondsAway;
        bool begins;
    };
    // The time away counts in whole minutes and a new session needs more than 5: 359 seconds are
    // still 5 minutes and continue, 360 are 6 and begin one.
    const Case cases[] = {{60.0, false}, {300.0, false}, {359.0, false}, {360.0, true}, {3600.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondsAway);
        LMAnalyticsSession& analytics = Analytics();
        analytics.ClockSessionMinutes(2);
        analytics.AnalyticsWillResignActive();
        EXPECT_FALSE(analytics.IsTimerRunning());
        // Read anew in each case, since the cases share one session and those that begin a session
        // raise the count for the next.
        const int sessions = LMDataStore::SharedInstance().AppSessionCountSinceInstall();
        gNow += c.secondsAway;
        analytics.AnalyticsDidBecomeActive();
        EXPECT_TRUE(analytics.IsTimerRunning());
        EXPECT_EQ(LMDataStore::SharedInstance().AppSessionCountSinceInstall(), sessions + (c.begins ? 1 : 0));
        // A continued session keeps its older start. The clock moves forward in every case, so an
        // old start can never equal the new time by chance.
        EXPECT_EQ(analytics.CurrentSessionStartTimestamp() == gNow, c.begins);
    }
}

TEST_F(AnalyticsSessionTest, TheApplicationsLifecycleNotificationsDriveTheSession)
{
    LMAnalyticsSession& analytics = Analytics();
    const int sessions = LMDataStore::SharedInstance().AppSessionCountSinceInstall();
    NotificationCenter::Default().Post(ViewNotifications::kApplicationWillResignActive, nullptr);
    EXPECT_FALSE(analytics.IsTimerRunning());
    NotificationCenter::Default().Post(ViewNotifications::kApplicationDidEnterBackground, nullptr);
    // Ten minutes is beyond the five that continue a session, so becoming active must begin one.
    gNow += 600.0;
    NotificationCenter::Default().Post(ViewNotifications::kApplicationWillEnterForeground, nullptr);
    EXPECT_FALSE(analytics.IsTimerRunning()) << "only becoming active resumes the clock";
    NotificationCenter::Default().Post(ViewNotifications::kApplicationDidBecomeActive, nullptr);
    EXPECT_TRUE(analytics.IsTimerRunning());
    EXPECT_EQ(LMDataStore::SharedInstance().AppSessionCountSinceInstall(), sessions + 1);
    EXPECT_DOUBLE_EQ(analytics.CurrentSessionStartTimestamp(), gNow);

    reports_ = 0;
    NotificationCenter::Default().Post(ViewNotifications::kApplicationSignificantTimeChange, nullptr);
    // Zero minutes run the clock without adding session time; the time change and this call
    // together must make exactly one report due.
    analytics.ClockSessionMinutes(0);
    EXPECT_EQ(reports_, 1);

    // A released session follows nothing.
    SdkEnvironment::ReleaseSdk();
    // Nothing is compared here: an observer left registered would be called on the destroyed
    // session.
    NotificationCenter::Default().Post(ViewNotifications::kApplicationDidBecomeActive, nullptr);
    ASSERT_TRUE(StartSession());
    Hook();
}

TEST_F(AnalyticsSessionTest, TheMinuteClockMarksAReportDueOnlyWhenNoneWasMadeOrAfterThirtyMinutesWithUsage)
{
    struct Case {
        const char* name;
        double secondsSinceReport;  // < 0: no report made yet
        bool usageWaiting;
        bool uiShown;
        bool due;
    };
    // Minutes since the last report are rounded up and must exceed 30: 1800 seconds give 30 and
    // are not enough, 1801 give 31. Usage data must be waiting too, unless no report was ever
    // made. A shown interface holds back even the first report.
    const Case cases[] = {
        {"no report yet", -1.0, false, false, true},
        {"30 minutes", 1800.0, true, false, false},
        {"just over 30 minutes rounds up to 31", 1801.0, true, false, true},
        {"31 minutes without usage data", 1860.0, false, false, false},
        {"no report yet, interface shown", -1.0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one data store. A missing report stamp means that no report was made
        // yet, so it is erased first and written only for cases with a time of zero or more.
        Store().erase("lastsessiondatainterval");
        Store().erase("currentusagedata");
        if (c.secondsSinceReport >= 0.0)
            Store()["lastsessiondatainterval"] = LMValue::Double(gNow - c.secondsSinceReport);
        if (c.usageWaiting)
            LMDataStore::SharedInstance().LogUsageDataForTabActivated(LMValue::Int(1));
        Analytics().SetUiActiveQuery([&c] { return c.uiShown; });
        reports_ = 0;
        // Erased so that the stamp checked below can only come from this call.
        Store().erase("lastsessioninterval");
        Analytics().EveryMinuteMethod();
        EXPECT_EQ(reports_, c.due ? 1 : 0);
        EXPECT_FALSE(Analytics().IsReportDue());
        EXPECT_DOUBLE_EQ(LMDictionaryGet(Store(), "lastsessioninterval").AsDouble(), gNow) << "always stamped";
    }
    reports_ = 0;
    // The query set by the last case still answers that the interface is shown, and the time
    // change makes a report due all the same.
    Analytics().AnalyticsSignificantTimeChange();
    Analytics().ClockSessionMinutes(0);
    EXPECT_EQ(reports_, 1);
}

TEST_F(AnalyticsSessionTest, TheSessionsAnalyticsRecordCarriesTheSessionKeysAndThePostIndexSurvivesRestarts)
{
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    session->SetAnalyticsPostPath("analytics.luid");
    ASSERT_TRUE(session->PostAnalyticsReport());
    ASSERT_TRUE(RunMainQueueUntil([this] { return server_.Count("/lite/analytics.luid") == 1; }));
    const RecordedRequest request = server_.Requests().back();
    // With exceptions turned off, a broken body gives a discarded value, which the next check
    // reports as a plain failure.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    ASSERT_TRUE(body.is_object());
    const nlohmann::json& data = body["data"];
    ASSERT_TRUE(data.is_object()) << request.body;
    for (const char* key : {"clientsessionid", "lastsessionlength", "minssincelast", "gamesession"})
        EXPECT_TRUE(data.contains(key)) << key;
    EXPECT_EQ(data["clientsessionid"], *Analytics().AnalyticsSessionId());
    EXPECT_EQ(data["gamesession"]["configuration"], "none");
    for (const char* key : {"clientSessionPostIndex", "clientSessionTimestamp", "currentSessionDuration",
                            "minsSinceLastSessionDataPosted", "clientSessionStartTimestamp",
                            "minsSinceClientSessionStart", "clientSessionFinalPost"})
        EXPECT_TRUE(data["extrasessiondata"].contains(key)) << key;
    // The record carries the index as it was before the report, 0, and making the report raises
    // the stored one to 1.
    EXPECT_EQ(data["extrasessiondata"]["clientSessionPostIndex"], 0);
    EXPECT_EQ(Analytics().AnalyticsSessionPostIndex(), 1);

    // Nothing waits for this report to arrive: the index rises to 2 when the report is made, not
    // when it is delivered.
    ASSERT_TRUE(session->PostAnalyticsReport());
    Restart(1.0);
    EXPECT_EQ(Analytics().AnalyticsSessionPostIndex(), 2) << "kept in the data store";
    gNow += 10.0 * 60.0;
    Analytics().AnalyticsDidBecomeActive();
    EXPECT_EQ(Analytics().AnalyticsSessionPostIndex(), 2) << "a new session does not reset it";
}

TEST_F(AnalyticsSessionTest, OneReportWaitsWhileTheHostRefusesThemAlsoAcrossLaunches)
{
    server_.SetAnswer("/lite/analytics.luid", 503);
    // Both conditions are needed. The count alone can be reached while the last answer is still on
    // its way, and an idle queue alone is also true before the first attempt starts.
    const auto idleAfter = [this](size_t attempts) {
        return RunMainQueueUntil([this, attempts] {
            const LMPrivateSession* session = LMPrivateSession::SharedInstanceIfExists();
            return server_.Count("/lite/analytics.luid") >= attempts && !session->PostManager()->IsPostInProgress();
        });
    };
    LMPrivateSession::SharedInstance()->SetAnalyticsPostPath("analytics.luid");
    ASSERT_TRUE(LMPrivateSession::SharedInstance()->PostAnalyticsReport());
    // A failing post is tried twice and then rests in the queue, and while it waits there no
    // second report is accepted.
    ASSERT_TRUE(idleAfter(2));
    EXPECT_FALSE(LMPrivateSession::SharedInstance()->PostAnalyticsReport());

    Restart(1.0);
    LMPrivateSession::SharedInstance()->SetAnalyticsPostPath("analytics.luid");
    // The server lives on across the restart, so its count goes on: two attempts before it and two
    // after make 4.
    ASSERT_TRUE(idleAfter(4)) << "the waiting report is tried again at the launch";
    EXPECT_FALSE(LMPrivateSession::SharedInstance()->PostAnalyticsReport());
    // The one record is the report restored from the first launch; the refused calls added none.
    EXPECT_EQ(LMPrivateSession::SharedInstance()->PostManager()->ServerDataArray().size(), 1u);
}
