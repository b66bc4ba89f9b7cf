/*
 * Registers HTTP GET handlers that record the telemetry they receive and answer with fixed or
 * echoed content. A recording handler flattens the query into one line with Parameters, passes it
 * to the TelemetryLog, then sends its reply; the /telemetry/log handler reads the kept lines back
 * as text. Each handler captures its own shared_ptr to the same log, so the log lives at least as
 * long as the registered handlers.
 */
#include "TelemetryRoutes.h"

#include <nlohmann/json.hpp>

namespace {

constexpr size_t kMaxValueBytes = 512;

// The request's parameters as "name=value" words, in name order; control
// characters and blanks in values are shown as "_".
std::string Parameters(const httplib::Request& request)
{
    std::string words;
    for (const auto& [name, raw] : request.params) {
        std::string value = raw.substr(0, kMaxValueBytes);
        // The unsigned cast keeps UTF-8 bytes of 0x80 and above, which a signed char would make
        // negative and turn into "_". A value "a b" becomes "a_b", so a request stays on one line
        // with blanks only between words.
        for (char& c : value)
            if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f)
                c = '_';
        std::string key = name.substr(0, 64);
        for (char& c : key)
            if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f)
                c = '_';
        words += " " + key + "=" + value;
    }
    return words;
}

}  // namespace

void TelemetryLog::Add(const std::string& line)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (lines_.size() < kMaxLines)
        lines_.push_back(line);
    // Runs even when the list is full. The callback must not call Add or Lines on this log,
    // because std::mutex is not recursive.
    if (record_)
        record_(line);
}

std::vector<std::string> TelemetryLog::Lines() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

void AddTelemetryRoutes(httplib::Server& server, const std::shared_ptr<TelemetryLog>& log)
{
    server.Get("/analytics/affiliate.php", [log](const httplib::Request& request, httplib::Response& response) {
        log->Add("telemetry affiliate" + Parameters(request));
        response.set_content("ok", "text/plain");
    });
    server.Get("/collect", [log](const httplib::Request& request, httplib::Response& response) {
        log->Add("telemetry analytics" + Parameters(request));
        response.set_content("ok", "text/plain");
    });
    server.Get("/ConversionTracker/conversionTracker/api-2_0/startEvent", [log](const httplib::Request& request,
                                                                                httplib::Response& response) {
        log->Add("telemetry conversion startEvent" + Parameters(request));
        const nlohmann::json answer = {
            {"trackingId", request.get_param_value("trackingId").substr(0, kMaxValueBytes)},
            {"sourceId", "com.dravensol.tessaryduel"},
            {"targetId", request.get_param_value("targetBundleId").substr(0, kMaxValueBytes)},
            {"splitGroup", "A"},
            {"imageName", "duel_icon"}};
        // Cutting at 512 bytes can split a UTF-8 sequence. The replace handler writes U+FFFD
        // there, where the default strict handler would throw.
        response.set_content(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
    });
    server.Get("/ConversionTracker/conversionTracker/api-2_0/storeEvent",
               [log](const httplib::Request& request, httplib::Response& response) {
                   log->Add("telemetry conversion storeEvent" + Parameters(request));
                   response.set_content("ok", "text/plain");
               });
    server.Get("/telemetry/log", [log](const httplib::Request&, httplib::Response& response) {
        std::string text;
        for (const std::string& line : log->Lines())
            text += line + "\n";
        response.set_content(text, "text/plain");
    });
}
