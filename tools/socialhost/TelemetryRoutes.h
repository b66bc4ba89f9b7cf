#pragma once
// The local social host's telemetry routes: the three offers telemetry
// streams' endpoints, each answering as the real service would and keeping
// a line of what it received (query values decoded, names in order):
//
//   GET /analytics/affiliate.php       "ok"       affiliate storeId=a tracker1=kelvaro ...
//   GET /collect                       "ok"       analytics t=event ec=offer ea=activate ...
//   GET /ConversionTracker/conversionTracker/api-2_0/startEvent
//                                      the conversion answer below
//                                                 conversion startEvent targetBundleId=... trackingId=...
//   GET /ConversionTracker/conversionTracker/api-2_0/storeEvent
//                                      "ok"       conversion storeEvent ...
//   GET /telemetry/log                 the kept lines, one a line
//
// The start event's answer names this host's demo source game
// ({"trackingId", "sourceId": "com.dravensol.tessaryduel", "targetId",
// "splitGroup": "A", "imageName": "duel_icon"}). At most kMaxLines lines are
// kept (later ones are counted, not kept); a value is cut at 512 bytes.
//
// Handlers run on the server's threads; the log has its own lock, and the
// record callback (the host's request log) is called under it.

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TelemetryLog {
public:
    static constexpr size_t kMaxLines = 4096;

    // record: also told every line (the host's log file), or empty.
    explicit TelemetryLog(std::function<void(const std::string&)> record = {}) : record_(std::move(record)) {}

    void Add(const std::string& line);
    std::vector<std::string> Lines() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    std::function<void(const std::string&)> record_;
};

void AddTelemetryRoutes(httplib::Server& server, const std::shared_ptr<TelemetryLog>& log);
