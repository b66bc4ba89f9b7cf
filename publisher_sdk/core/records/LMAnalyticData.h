#pragma once
// LMAnalyticData: the body of an analytics post (data type 1, "analytic"):
// a snapshot of the device, the application, the analytics session's
// counters and the usage data waiting in the data store, posted through the
// post queue to a URL the scheduling code chooses. The data keys:
//
//   "osversion", "devicemodel", "deviceuname", "preferredlang" (left out:
//   this platform names no preferred language), "clientsessionid",
//   "extrasessiondata" { "clientSessionPostIndex", "clientSessionTimestamp",
//   "currentSessionDuration", "minsSinceLastSessionDataPosted",
//   "clientSessionStartTimestamp", "minsSinceClientSessionStart",
//   "clientSessionFinalPost", "sdkVersion", "lastUserLevel" },
//   "analyticsversion" 3, "appid", "appversion", "lastsessionlength",
//   "minssincelast", "gamesession", "connection" ("cell", "wifi", "none"),
//   "usage", "impression", "gameusage" (the data store's ready-to-go data,
//   taken and cleared; each left out when none), "gkplayerid" (the signed-in
//   Game Center player, only while Game Center support is on).
//
// The analytics session's values come from the session's analytics
// bookkeeping through LMAnalyticsSessionSource (LMAnalyticsSession.h, set by
// the private session); without one, the keys it gives are left out. A user who opted out (the data store's
// "useroptout") gets no analytics body: nothing is gathered or taken, and the post queue drops analytics records
// unsent.
//
// Main thread.

#include "LMAbstractServerData.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// What the analytics bookkeeping of the session answers for a report.
class LMAnalyticsSessionSource {
public:
    virtual ~LMAnalyticsSessionSource() = default;
    virtual std::optional<std::string> AnalyticsSessionId() const = 0;
    virtual int AnalyticsSessionPostIndex() const = 0;
    virtual double AnalyticsSessionCurrentTimestamp() const = 0;
    virtual int AnalyticsSessionDuration() const = 0;
    virtual int AnalyticsMinutesSinceLastSessionData() const = 0;
    virtual double AnalyticsSessionStartTimestamp() const = 0;
    virtual int AnalyticsSessionTimeSinceStart() const = 0;
    virtual bool AnalyticsIsFinalSessionPost() const = 0;
    virtual int AnalyticsLastSessionDuration() const = 0;
    virtual int AnalyticsMinutesSinceLastSession() const = 0;
    // The A/B game session's { "configuration": name or "none" }.
    virtual nlohmann::json GameSessionAnalytics() const = 0;
    // A report was built: the post index moves on.
    virtual void AnalyticsUpdateCurrentSessionDataForNextPost() = 0;
};

class LMAnalyticData : public LMAbstractServerData {
public:
    // An empty body, data type 1.
    LMAnalyticData();

    // Writes the keys above (replacing earlier values), takes the ready-to-go
    // data out of the data store and moves the session's counters on. False,
    // with nothing gathered or taken, while the user opted out.
    bool PopulateWithCurrentData();

    // The session's analytics bookkeeping (not owned; null: none).
    static void SetSessionSource(LMAnalyticsSessionSource* source);
    static LMAnalyticsSessionSource* SessionSource();
};

// A stored value as JSON: dates as seconds since 1970, bytes as base64,
// archived objects as null.
nlohmann::json LMValueToJson(const LMValue& value);
