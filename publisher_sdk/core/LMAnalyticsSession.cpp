/*
 * Rebuilds the last session's figures from the shared data store and clocks the running session
 * back into the same keys. InitialiseAnalyticsDataAndBeginNewSession must therefore load the
 * stored values into members before ClockSessionMinutes(0) overwrites them. After that each timer
 * tick goes through EveryMinuteMethod to ClockSessionMinutes, which decides whether a report is
 * due, calls the report handler and saves the new stamp. The report's getters switch on
 * analyticsPreviousSessionId_: while it is set they describe the earlier session, otherwise the
 * running one.
 */
#include "LMAnalyticsSession.h"

#include "LMClock.h"
#include "LMDataStore.h"
#include "LMDebugLog.h"
#include "LMGameSession.h"
#include "LMUniqueId.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

LMValue Stored(const char* key)
{
    return LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), key);
}

// Whole minutes as a 32-bit integer: values beyond its range (a clock or a
// stored time far off) stay at its ends.
int ClampedMinutes(double minutes)
{
    // NaN passes through std::clamp unchanged, and converting it to int is undefined, so it
    // becomes the missing value -1 first.
    if (std::isnan(minutes))
        return -1;
    return int(std::clamp(minutes, double(INT_MIN + 1), double(INT_MAX)));
}

int StoredInt(const char* key, int otherwise)
{
    const LMValue value = Stored(key);
    // A non-finite number counts as missing too; a finite one outside the int range is held at the
    // nearest end instead.
    if (!value.IsNumber() || !std::isfinite(value.AsDouble()))
        return otherwise;
    return int(std::clamp<int64_t>(value.AsInt(), INT_MIN + 1, INT_MAX));
}

// A stored time in seconds since 1970, or nothing.
std::optional<double> StoredTime(const char* key)
{
    const LMValue value = Stored(key);
    if (!value.IsNumber() || !std::isfinite(value.AsDouble()))
        return std::nullopt;
    return value.AsDouble();
}

double AnalyticsNow()
{
    return LMDataStore::SharedInstance().IntervalSince1970WithAnalyticOffset();
}

}  // namespace

LMAnalyticsSession::LMAnalyticsSession() = default;

LMAnalyticsSession::~LMAnalyticsSession()
{
    InvalidateTimer();
}

void LMAnalyticsSession::InvalidateTimer()
{
    LMTimer::Invalidate(everyMinuteTimer_);
    everyMinuteTimer_ = 0;
}

void LMAnalyticsSession::InitialiseAnalyticsDataAndBeginNewSession(bool begin)
{
    LMDataStore& store = LMDataStore::SharedInstance();
    const double now = AnalyticsNow();

    // An earlier session exists once a minute was clocked or stamped.
    const bool hadEarlierSession = Stored("currentsessionmins").IsNumber() || StoredTime("lastsessioninterval");
    const LMValue previousId = Stored("lastanalyticssessionid");
    analyticsPreviousSessionId_.reset();
    if (previousId.IsString()) {
        analyticsPreviousSessionId_ = previousId.AsString();
    } else {
        // The flag has to be read before it is erased below. YES means the earlier session was
        // already recorded as final, so nothing is owed for it; otherwise "-1" stands in for the
        // id that was not stored and makes the getters describe that earlier session.
        if (hadEarlierSession && !Stored("postedfinalsessiondataonexit").IsString("YES"))
            analyticsPreviousSessionId_ = "-1";
        store.Dictionary().erase("postedfinalsessiondataonexit");
    }

    // These two describe the session before the earlier one; the values loaded after them describe
    // the earlier session itself.
    previousSessionLastSessionMinutes_ = StoredInt("analyticsprevioussessionmins", -1);
    previousSessionMinsSinceLastSession_ = StoredInt("analyticsprevsessioninterval", -1);
    currentSessionLastSessionMinutes_ = StoredInt("currentsessionmins", -1);
    const std::optional<double> lastStamp = StoredTime("lastsessioninterval");
    // Only full minutes count: a stamp 359 seconds old gives 5, one 360 seconds old gives 6.
    currentSessionMinsSinceLastSession_ = lastStamp ? ClampedMinutes(std::trunc((now - *lastStamp) / 60.0)) : -1;
    currentSessionPostIndex_ = StoredInt("analyticssessionidx", 0);

    analyticsCurrentSessionId_.reset();
    currentSessionStartTimestamp_ = now;

    if (const std::optional<double> start = StoredTime("lastsessionstarttime")) {
        previousSessionStartTimestamp_ = *start;
    } else if (!lastStamp && currentSessionLastSessionMinutes_ < 0) {
        // No earlier session: its start is this one's.
        previousSessionStartTimestamp_ = currentSessionStartTimestamp_;
    } else {
        // A value that was never stored adds nothing: without an earlier
        // session its start is this one's, not minutes ahead of the clock.
        const double sinceStamp = lastStamp ? (now - *lastStamp) / 60.0 : 0.0;
        // Counts back over the gap and then over the earlier session's length: a stamp 10 minutes
        // old and a length of 7 put the start (10 + 7) * 60 = 1020 seconds back. A stamp ahead of
        // the clock counts as no gap.
        const double lastLength = currentSessionLastSessionMinutes_ >= 0 ? currentSessionLastSessionMinutes_ : 0;
        previousSessionStartTimestamp_ = LMClock::Now() - (std::max(sinceStamp, 0.0) + lastLength) * 60.0;
    }

    currentSessionMinutes_ = 0;
    postCurrentSessionAnalytics_ = false;
    if (!begin)
        return;
    store.SetAppSessionCount();
    // The report names the session it belongs to.
    InitialiseAnalyticsSessionId();
    if (LMGameSession* game = LMGameSession::SharedInstanceIfExists())
        game->LogApplicationInstallEvent();
    ClockSessionMinutes(0);
    SetupAnalyticsTimer();
    // Set only after ClockSessionMinutes(0), which would otherwise call the report handler at
    // once; this way the report goes out with the next clocked minute.
    postCurrentSessionAnalytics_ = true;
}

// Keeps an id that is already there, so repeated calls within a session are harmless; a new
// session gets a fresh one because the loading step resets it first.
void LMAnalyticsSession::InitialiseAnalyticsSessionId()
{
    if (!analyticsCurrentSessionId_)
        analyticsCurrentSessionId_ = LMUniqueId::NewUUIDString();
}

void LMAnalyticsSession::AnalyticsDidBecomeActive()
{
    const int sinceStamp = AnalyticsMinutesSinceLastStoredData();
    // A gap of 5 minutes 59 seconds truncates to 5 and continues the session; 6 minutes begins a
    // new one. With no stamp the value is -1, so only the final-data flag can begin a session
    // here.
    if (sinceStamp > kNewSessionMinutes || Stored("postedfinalsessiondataonexit").IsString("YES")) {
        InitialiseAnalyticsDataAndBeginNewSession(true);
        return;
    }
    SetupAnalyticsTimer();
}

void LMAnalyticsSession::AnalyticsWillResignActive()
{
    InvalidateTimer();
}

// Cancels the pending timer first, so that calling this repeatedly still leaves one timer. The
// timer fires once and is set up anew after each tick.
void LMAnalyticsSession::SetupAnalyticsTimer()
{
    InvalidateTimer();
    everyMinuteTimer_ = LMTimer::ScheduleOnce(kMinuteSeconds, [this] {
        // The fired timer's id is cleared before the work, because the report handler may set up a
        // timer of its own; the check below then leaves that one in place.
        everyMinuteTimer_ = 0;
        EveryMinuteMethod();
        if (!everyMinuteTimer_)
            SetupAnalyticsTimer();
    });
}

void LMAnalyticsSession::EveryMinuteMethod()
{
    if (currentSessionMinutes_ < INT_MAX)
        ++currentSessionMinutes_;
    ClockSessionMinutes(currentSessionMinutes_);
}

// Stores the minutes and the time of this stamp, calling the report handler first if a report is
// due. Without a mark already set, a report becomes due only while the interface is hidden and
// after minute 0: either no report time is stored (-1) or it lies a minute or more ahead, or at
// least 31 minutes have passed and usage data is waiting.
void LMAnalyticsSession::ClockSessionMinutes(int minutes)
{
    LMDataStore& store = LMDataStore::SharedInstance();
    const bool uiActive = uiActive_ && uiActive_();
    if (!uiActive && minutes > 0 && !postCurrentSessionAnalytics_) {
        const int sinceReport = AnalyticsMinutesSinceLastSessionData();
        if (sinceReport < 0 || (sinceReport >= kReportAgainMinutes && !store.CurrentUsageData().IsNil()))
            postCurrentSessionAnalytics_ = true;
    }
    if (postCurrentSessionAnalytics_) {
        // Runs before the two keys below are written, so a handler that looks in the store still
        // finds the previous stamp, while the getters already give the new minute count. The mark
        // is used up even when no handler is set.
        PostCurrentSessionAnalyticsData();
        postCurrentSessionAnalytics_ = false;
    }
    store.Dictionary()["currentsessionmins"] = LMValue::Int(minutes);
    store.Dictionary()["lastsessioninterval"] = LMValue::Double(AnalyticsNow());
    store.WriteToFile();
}

void LMAnalyticsSession::PostCurrentSessionAnalyticsData()
{
    if (reportHandler_)
        reportHandler_();
}

// Does not call the report handler: it reloads the stored figures without starting a session,
// moves the usage data on and leaves a flag for the next activation. The reload also drops the
// current id, the minute count and a due report.
void LMAnalyticsSession::PostCurrentSessionAnalyticsDataAsFinalData()
{
    InitialiseAnalyticsDataAndBeginNewSession(false);
    LMDataStore& store = LMDataStore::SharedInstance();
    store.MoveUsageDataToReadyToGo();
    LMLog("Clearing old analytics data");
    for (const char* key : {"lastanalyticssessionid", "analyticsprevsessioninterval", "analyticsprevioussessionmins",
                            "lastsessionstarttime", "postedfinalsessiondataonexit"})
        store.Dictionary().erase(key);
    // Written after the loop, which erases this same key. The next AnalyticsDidBecomeActive then
    // begins a new session however short the gap.
    store.Dictionary()["postedfinalsessiondataonexit"] = LMValue::String("YES");
    store.WriteToFile();
}

void LMAnalyticsSession::AnalyticsPostUpdate(int status)
{
    // Acts on the first success only; other statuses and later successes change nothing.
    if (status == 1 && !hasPostedAnalyticDataThisSession_) {
        LMLog("[LMPrivateSession] analytics initialisation succeeded");
        hasPostedAnalyticDataThisSession_ = true;
    }
}

// --- values for the report ----------------------------------------------------------------------------------

std::optional<std::string> LMAnalyticsSession::AnalyticsSessionId() const
{
    return analyticsPreviousSessionId_ ? analyticsPreviousSessionId_ : analyticsCurrentSessionId_;
}

bool LMAnalyticsSession::AnalyticsIsFinalSessionPost() const
{
    return analyticsPreviousSessionId_.has_value();
}

int LMAnalyticsSession::AnalyticsMinutesSinceLastSession() const
{
    return analyticsPreviousSessionId_ ? previousSessionMinsSinceLastSession_ : currentSessionMinsSinceLastSession_;
}

// The stored figures shift by one session. With 12 stored under "currentsessionmins" and 40 under
// "analyticsprevioussessionmins", a report on the earlier session gives duration 12 and last
// duration 40; a report on the running session gives its live count and last duration 12.
int LMAnalyticsSession::AnalyticsLastSessionDuration() const
{
    return analyticsPreviousSessionId_ ? previousSessionLastSessionMinutes_ : currentSessionLastSessionMinutes_;
}

int LMAnalyticsSession::AnalyticsSessionDuration() const
{
    return analyticsPreviousSessionId_ ? currentSessionLastSessionMinutes_ : currentSessionMinutes_;
}

double LMAnalyticsSession::AnalyticsSessionStartTimestamp() const
{
    return analyticsPreviousSessionId_ ? previousSessionStartTimestamp_ : currentSessionStartTimestamp_;
}

int LMAnalyticsSession::AnalyticsSessionTimeSinceStart() const
{
    return ClampedMinutes(std::trunc((AnalyticsNow() - AnalyticsSessionStartTimestamp()) / 60.0));
}

double LMAnalyticsSession::AnalyticsSessionCurrentTimestamp() const
{
    return LMClock::Now();
}

// Rounds up, unlike the other minute counts here: 30 minutes and 1 second give 31, which already
// reaches kReportAgainMinutes.
int LMAnalyticsSession::AnalyticsMinutesSinceLastSessionData() const
{
    const std::optional<double> last = StoredTime("lastsessiondatainterval");
    if (!last)
        return -1;
    return ClampedMinutes(std::ceil((AnalyticsNow() - *last) / 60.0));
}

int LMAnalyticsSession::AnalyticsMinutesSinceLastStoredData() const
{
    const std::optional<double> last = StoredTime("lastsessioninterval");
    if (!last)
        return -1;
    return ClampedMinutes(std::trunc((LMClock::Now() - *last) / 60.0));
}

nlohmann::json LMAnalyticsSession::GameSessionAnalytics() const
{
    nlohmann::json analytics = nlohmann::json::object();
    const LMGameSession* game = LMGameSession::SharedInstanceIfExists();
    // Without a game session the report still carries an object, with the single entry
    // "configuration": "none".
    const LMDictionary values =
        game ? game->GameSessionAnalytics() : LMDictionary{{"configuration", LMValue::String("none")}};
    for (const auto& [key, value] : values)
        analytics[key] = LMValueToJson(value);
    return analytics;
}

// To be called once per report produced: the time stored here is what ClockSessionMinutes measures
// the wait for the next report from, and the index is loaded again when a later session starts.
void LMAnalyticsSession::AnalyticsUpdateCurrentSessionDataForNextPost()
{
    LMDataStore& store = LMDataStore::SharedInstance();
    store.Dictionary()["lastsessiondatainterval"] = LMValue::Double(AnalyticsNow());
    if (currentSessionPostIndex_ < INT_MAX)
        ++currentSessionPostIndex_;
    store.Dictionary()["analyticssessionidx"] = LMValue::Double(currentSessionPostIndex_);
    store.WriteToFile();
}
