// The conversion server's answer to the start event, as the request queue
// hands it to the conversion stream (status 200 and the body).
//
// Oracle: a purchase conversion is reported exactly when the body is a JSON
// object (within the answer bound) whose "sourceId" is a non-empty text,
// and it carries that object.

#include "common/FuzzSupport.h"

#include "publisher_sdk/offers/FireAndForget.h"
#include "publisher_sdk/offers/OffersTelemetryConversions.h"

#include "publisher_sdk/core/terms/DataStore.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

class RecordingProxy : public OffersTelemetry {
public:
    void LogPurchaseConversionEventWithData(const nlohmann::json& conversion) override
    {
        reports.push_back(conversion);
    }
    std::vector<nlohmann::json> reports;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    FireAndForgetManager::RegisterArchiveClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    DataStore store("");
    FireAndForgetManager queue(store, nullptr);
    RecordingProxy proxy;
    OffersTelemetryConversions stream("com.test.game", "Game", "1.0", store, queue, proxy);
    stream.LogConversionWithBody(body);

    const nlohmann::json parsed = size <= OffersTelemetryConversions::kMaxAnswerBytes
                                      ? nlohmann::json::parse(body, nullptr, false)
                                      : nlohmann::json(nlohmann::json::value_t::discarded);
    const bool expected = !parsed.is_discarded() && parsed.is_object() && parsed.contains("sourceId") &&
                          parsed["sourceId"].is_string() && !parsed["sourceId"].get<std::string>().empty();
    FUZZ_CHECK(proxy.reports.size() == (expected ? 1u : 0u));
    if (expected)
        FUZZ_CHECK(proxy.reports[0] == parsed);
    return 0;
}
