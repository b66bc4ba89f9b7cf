// The terms server's answer (the body of a "/getLatest/..." GET) through
// TermsServerData::FromAnswer, then the gate's decisions on the record.
//
// Oracles: an accepted record's legal addresses are https, and a link is made
// of nothing else; the record survives the archive round trip (written again,
// the same bytes); the gate calls its host back as it promises
// (common/TermsGateRun.h).

#include "common/FuzzSupport.h"
#include "common/TermsGateRun.h"

#include "publisher_sdk/core/LMKeyedArchive.h"
#include "publisher_sdk/core/terms/HtmlMarkup.h"
#include "publisher_sdk/core/terms/TermsServerData.h"
#include "publisher_sdk/core/terms/TermsSettings.h"
#include "publisher_sdk/core/terms/TermsSharedData.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    TermsSharedData::RegisterArchiveClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::shared_ptr<TermsServerData> record = TermsServerData::FromAnswer(body);
    if (!record)
        return 0;
    for (const auto* link : {&record->termsOfService, &record->eula, &record->privacyPolicy}) {
        if (!link->has_value())
            continue;
        FUZZ_CHECK(TermsSettings::IsSecureLink(**link));
        const std::string html = HtmlMarkup::MarkUpAnchorText("Terms", "Terms", **link, std::nullopt);
        FUZZ_CHECK(html.find("<a href=\"https://") == 0);
    }

    const std::string written = LMKeyedArchive::ArchivedData(LMValue::Object(record));
    LMValue again;
    FUZZ_CHECK(LMKeyedArchive::UnarchiveData(written, again));
    FUZZ_CHECK(LMKeyedArchive::ArchivedData(again) == written);

    fuzzsupport::RunTermsGate(TermsSharedData(), record);
    return 0;
}
