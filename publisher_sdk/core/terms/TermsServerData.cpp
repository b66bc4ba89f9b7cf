/*
 * Turns a server answer into a terms record, and that record into archive fields and back. The two
 * ways in treat gaps differently: FromAnswer starts from the constructor's values and overwrites
 * only what the answer states properly, while DecodeFromCoder overwrites each field, so a missing
 * text or number becomes absent instead of returning to its default. EncodeWithCoder matches the
 * latter by leaving out the keys of absent fields.
 */
#include "publisher_sdk/core/terms/TermsServerData.h"

#include "publisher_sdk/core/terms/TermsArchiveFields.h"
#include "publisher_sdk/core/terms/TermsSettings.h"

#include "publisher_sdk/core/LMDebugLog.h"

#include <nlohmann/json.hpp>

#include <cmath>

using namespace TermsArchiveFields;

// The legal addresses are put together from LegalHost when the record is made, so a later
// SetLegalHost does not change existing records.
TermsServerData::TermsServerData()
    : termsOfService(TermsSettings::LegalHost() + "/legalapp/webterms/US/EN/PC"),
      eula(TermsSettings::LegalHost() + "/legalapp/mobileeula/US/EN/iOS"),
      privacyPolicy(TermsSettings::LegalHost() + "/legalapp/webprivacy/US/EN/PC"), countryCode("unknown"), version(0.0),
      ageRequired(13.0), ageFailureWaitTime(600.0)
{
}

std::shared_ptr<TermsServerData> TermsServerData::FromAnswer(const std::string& body)
{
    // With exceptions switched off, malformed text gives a discarded value, which is tested before
    // anything is read from it.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        return nullptr;
    auto record = std::make_shared<TermsServerData>();
    // The three helpers share one pattern: a missing key returns silently, a fitting value
    // replaces the default, and anything else, JSON null included, is logged and ignored.
    auto link = [&](const char* key, std::optional<std::string>& field) {
        const auto found = answer.find(key);
        if (found == answer.end())
            return;
        if (found->is_string() && TermsSettings::IsSecureLink(found->get<std::string>()))
            field = found->get<std::string>();
        else
            LMLog("[DarazUVU] terms answer: %s is not an https address; the default stays", key);
    };
    auto number = [&](const char* key, std::optional<double>& field) {
        const auto found = answer.find(key);
        if (found == answer.end())
            return;
        if (found->is_number() && std::isfinite(found->get<double>()))
            field = found->get<double>();
        else
            LMLog("[DarazUVU] terms answer: %s is not a number; the default stays", key);
    };
    // Whole numbers count as booleans too: 0 is false and any other is true. A value written 1.0
    // is a floating-point number in JSON, so it is refused and the default stays.
    auto flag = [&](const char* key, bool& field) {
        const auto found = answer.find(key);
        if (found == answer.end())
            return;
        if (found->is_boolean())
            field = found->get<bool>();
        else if (found->is_number_integer())
            field = found->get<int64_t>() != 0;
        else
            LMLog("[DarazUVU] terms answer: %s is not a boolean; the default stays", key);
    };
    link("termsOfService", record->termsOfService);
    link("eula", record->eula);
    link("privacyPolicy", record->privacyPolicy);
    // The code is taken as any text, without the letter check; TermsHTTP::OnAnswer applies that
    // before it stores the code.
    if (const auto found = answer.find("countryCode"); found != answer.end()) {
        if (found->is_string())
            record->countryCode = found->get<std::string>();
    }
    number("version", record->version);
    number("ageRequired", record->ageRequired);
    number("ageFailureWaitTime", record->ageFailureWaitTime);
    flag("requiresReaccept", record->requiresReaccept);
    flag("requiresTermsAccept", record->requiresTermsAccept);
    return record;
}

void TermsServerData::EncodeWithCoder(LMDictionary& coder) const
{
    auto put = [&coder](const char* key, const std::optional<std::string>& text) {
        if (text)
            coder[key] = LMValue::String(*text);
    };
    put("termsOfService", termsOfService);
    put("eula", eula);
    put("privacyPolicy", privacyPolicy);
    put("countryCode", countryCode);
    // NumberValue picks the archive type by value: version 3.0 is written as the integer 3,
    // version 2.5 as a double. NumberOf reads both back.
    if (version)
        coder["version"] = NumberValue(*version);
    if (ageRequired)
        coder["ageRequired"] = NumberValue(*ageRequired);
    // The wait time does not go through NumberValue, so 600 stays a double in the archive.
    if (ageFailureWaitTime)
        coder["ageFailureWaitTime"] = LMValue::Double(*ageFailureWaitTime);
    coder["requiresReaccept"] = LMValue::Bool(requiresReaccept);
    coder["requiresTermsAccept"] = LMValue::Bool(requiresTermsAccept);
}

std::shared_ptr<LMArchivable> TermsServerData::DecodeFromCoder(const LMDictionary& coder)
{
    auto record = std::make_shared<TermsServerData>();
    record->termsOfService = TextOf(coder, "termsOfService");
    record->eula = TextOf(coder, "eula");
    record->privacyPolicy = TextOf(coder, "privacyPolicy");
    record->countryCode = TextOf(coder, "countryCode");
    record->version = NumberOf(coder, "version");
    record->ageRequired = NumberOf(coder, "ageRequired");
    record->ageFailureWaitTime = NumberOf(coder, "ageFailureWaitTime");
    record->requiresReaccept = LMDictionaryGet(coder, "requiresReaccept").AsBool();
    record->requiresTermsAccept = LMDictionaryGet(coder, "requiresTermsAccept").AsBool();
    return record;
}
