#pragma once
// LMAnalyticsSession: the session's model of the app's usage sessions for
// the analytics report: when the current session started, how many minutes
// it has run, how long ago the previous one ended, how many reports it has
// produced, and whether an earlier session's data is still due as a final
// report. A one-minute timer clocks the minutes into the SDK's data store;
// becoming active after more than 5 minutes without a stamp (or after a
// recorded final report) begins a new session. The analytics record
// (records/LMAnalyticData.h) reads the values through the getters and then
// moves the post index on.
//
// Data store keys: "currentsessionmins", "lastsessioninterval",
// "lastsessiondatainterval", "analyticssessionidx",
// "postedfinalsessiondataonexit", and (read, removed by the final-data step)
// "lastanalyticssessionid", "analyticsprevioussessionmins",
// "analyticsprevsessioninterval", "lastsessionstarttime". A stored value of
// the wrong kind counts as absent.
//
// Missing values are -1 (the post index 0). A missing earlier session is
// absent, not a time: without a stored start or stamp the earlier session's
// start is the current start, never a moment in the future.
//
// Times are on the analytics clock (the data store's offset added) unless
// said otherwise. Owned by the private session. Main thread.

#include "publisher_sdk/core/LMTimer.h"
#include "publisher_sdk/core/records/LMAnalyticData.h"

#include <functional>
#include <optional>
#include <string>

class LMAnalyticsSession : public LMAnalyticsSessionSource {
public:
    static constexpr double kMinuteSeconds = 60.0;
    // Becoming active after more minutes than this without a stamp begins a session.
    static constexpr int kNewSessionMinutes = 5;
    // A report is due again after this many minutes with usage data waiting.
    static constexpr int kReportAgainMinutes = 31;

    LMAnalyticsSession();
    ~LMAnalyticsSession() override;
    LMAnalyticsSession(const LMAnalyticsSession&) = delete;
    LMAnalyticsSession& operator=(const LMAnalyticsSession&) = delete;

    // What a due report does (the host's analytics post; none: nothing sent).
    void SetReportHandler(std::function<void()> handler) { reportHandler_ = std::move(handler); }
    // Whether the SDK's interface is shown (no report is marked due then).
    void SetUiActiveQuery(std::function<bool()> query) { uiActive_ = std::move(query); }

    // --- the bookkeeping -----------------------------------------------------------------------------
    // Loads the stored values; with begin, also starts a new session (counted,
    // clocked at 0, the timer started, a report due).
    void InitialiseAnalyticsDataAndBeginNewSession(bool begin);
    // A new session id when there is none.
    void InitialiseAnalyticsSessionId();
    void AnalyticsDidBecomeActive();
    void AnalyticsWillResignActive();
    void AnalyticsSignificantTimeChange() { postCurrentSessionAnalytics_ = true; }
    void SetupAnalyticsTimer();
    void EveryMinuteMethod();
    void ClockSessionMinutes(int minutes);
    // Records the current data as an earlier session's final data.
    void PostCurrentSessionAnalyticsDataAsFinalData();
    // A post's result ("url", "status"): status 1 marks analytics as started.
    void AnalyticsPostUpdate(int status);

    // --- values for the report (LMAnalyticsSessionSource) ---------------------------------------------------
    std::optional<std::string> AnalyticsSessionId() const override;
    bool AnalyticsIsFinalSessionPost() const override;
    int AnalyticsMinutesSinceLastSession() const override;
    int AnalyticsLastSessionDuration() const override;
    int AnalyticsSessionDuration() const override;
    int AnalyticsSessionPostIndex() const override { return currentSessionPostIndex_; }
    double AnalyticsSessionStartTimestamp() const override;
    int AnalyticsSessionTimeSinceStart() const override;
    double AnalyticsSessionCurrentTimestamp() const override;
    int AnalyticsMinutesSinceLastSessionData() const override;
    nlohmann::json GameSessionAnalytics() const override;
    void AnalyticsUpdateCurrentSessionDataForNextPost() override;
    int AnalyticsMinutesSinceLastStoredData() const;

    // --- state (tests) ----------------------------------------------------------------------------------------
    bool IsReportDue() const { return postCurrentSessionAnalytics_; }
    bool HasPostedAnalyticDataThisSession() const { return hasPostedAnalyticDataThisSession_; }
    bool IsTimerRunning() const { return LMTimer::IsValid(everyMinuteTimer_); }
    int CurrentSessionMinutes() const { return currentSessionMinutes_; }
    const std::optional<std::string>& PreviousSessionId() const { return analyticsPreviousSessionId_; }
    int CurrentSessionMinsSinceLastSession() const { return currentSessionMinsSinceLastSession_; }
    int CurrentSessionLastSessionMinutes() const { return currentSessionLastSessionMinutes_; }
    double PreviousSessionStartTimestamp() const { return previousSessionStartTimestamp_; }
    double CurrentSessionStartTimestamp() const { return currentSessionStartTimestamp_; }

private:
    void PostCurrentSessionAnalyticsData();
    void InvalidateTimer();

    std::optional<std::string> analyticsCurrentSessionId_;
    std::optional<std::string> analyticsPreviousSessionId_;
    int previousSessionLastSessionMinutes_ = -1;
    int previousSessionMinsSinceLastSession_ = -1;
    int currentSessionLastSessionMinutes_ = -1;
    int currentSessionMinsSinceLastSession_ = -1;
    int currentSessionPostIndex_ = 0;
    int currentSessionMinutes_ = 0;
    double currentSessionStartTimestamp_ = 0.0;
    double previousSessionStartTimestamp_ = 0.0;
    bool postCurrentSessionAnalytics_ = false;
    bool hasPostedAnalyticDataThisSession_ = false;
    LMTimer::Id everyMinuteTimer_ = 0;
    std::function<void()> reportHandler_;
    std::function<bool()> uiActive_;
};
