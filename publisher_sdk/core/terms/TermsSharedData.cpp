/*
 * Keeps the user's side of the terms gate: what was accepted, at what age, the last server record,
 * and the dates and flags around them. LoadStoredConfig copies the state out of the data store and
 * SaveStoredConfig puts a copy back, so changes made between the two stay in this object until it
 * is saved. The archive methods convert that state to and from keyed fields, and the URL methods
 * choose a legal address from the server record, the bundle or the legal site.
 */
#include "publisher_sdk/core/terms/TermsSharedData.h"

#include "publisher_sdk/core/terms/DataStore.h"
#include "publisher_sdk/core/terms/TermsArchiveFields.h"
#include "publisher_sdk/core/terms/TermsBundle.h"
#include "publisher_sdk/core/terms/TermsSettings.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMKeyedArchive.h"

#include <cmath>
#include <mutex>

namespace {

using namespace TermsArchiveFields;

// The record's address when it is one, else the bundle's entry, else the site's.
std::string LegalUrl(const TermsSharedData& data, const std::optional<std::string>& recordField,
                     const TermsBundle& bundle, const char* entry, const char* sitePath)
{
    // A record made from an answer carries the constructor's addresses for keys the answer lacked,
    // so it still wins over the bundle. The bundle is reached when there is no record, when its
    // field is absent, or when the force flag is set; even then a missing entry falls through to
    // the site.
    if (!data.forceUseBundleForURLs && data.lastTermsConfig && recordField)
        return *recordField;
    if (const std::optional<std::string> text = bundle.String(entry))
        return *text;
    return TermsSettings::LegalHost() + sitePath;
}

}  // namespace

// Version and age become a present 0, not an absent value, so both are written to the archive.
// forceUseBundleForURLs is left as it is.
void TermsSharedData::SetToDefaults()
{
    countryCode.reset();
    versionUserAccepted = 0.0;
    hasAcceptedOnFirstRun = false;
    reacceptIsPending = false;
    ageOfUserOnAccept = 0.0;
    dateLastCheckedDate.reset();
    lastTermsConfig.reset();
    ageGateRequired = true;
    termAcceptanceRequired = false;
    canPassUnderAge = false;
    previousTermsComplianceLevel.reset();
    lockdownExpiryTime.reset();
}

// Both classes are registered together because an archived TermsSharedData can contain a
// TermsServerData. The once flag lets this be called repeatedly, from several threads too.
void TermsSharedData::RegisterArchiveClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        LMKeyedArchive::RegisterClass(TermsServerData::kClassName, &TermsServerData::DecodeFromCoder);
        LMKeyedArchive::RegisterClass(kClassName, &TermsSharedData::DecodeFromCoder);
    });
}

void TermsSharedData::CopyArchivedFields(const TermsSharedData& other)
{
    // The force flag is not part of the archive, so the whole-object assignment would replace this
    // object's choice with the other's. It is saved before and put back after.
    const bool force = forceUseBundleForURLs;
    *this = other;
    forceUseBundleForURLs = force;
}

void TermsSharedData::LoadStoredConfig(DataStore& store)
{
    const std::shared_ptr<TermsSharedData> stored = store.Get(kStoreKey).ObjectAs<TermsSharedData>();
    // With nothing usable in the store the fields keep their present values; they are not reset to
    // defaults.
    if (!stored || stored.get() == this)
        return;
    CopyArchivedFields(*stored);
}

void TermsSharedData::SaveStoredConfig(DataStore& store)
{
    // The store holds a copy: the archive taken at the write is this state,
    // and later changes reach the file with the next save.
    store.Set(kStoreKey, LMValue::Object(std::make_shared<TermsSharedData>(*this)));
    store.WriteToFileAndWait(false);
}

std::string TermsSharedData::UrlForTOS(const TermsBundle& bundle) const
{
    // The test on lastTermsConfig guards the field access: without a record an empty optional is
    // passed, and LegalUrl moves on to the bundle. The other two URL methods do the same.
    return LegalUrl(*this, lastTermsConfig ? lastTermsConfig->termsOfService : std::nullopt, bundle,
                    "dravensol_defaultTermsOfServiceUrl", "/legalapp/WEBTERMS/US/en/PC/");
}

std::string TermsSharedData::UrlForPrivacyPolicy(const TermsBundle& bundle) const
{
    return LegalUrl(*this, lastTermsConfig ? lastTermsConfig->privacyPolicy : std::nullopt, bundle,
                    "dravensol_defaultPrivacyPolicyUrl", "/legalapp/WEBPRIVACY/US/en/PC/");
}

std::string TermsSharedData::UrlForEULA(const TermsBundle& bundle) const
{
    return LegalUrl(*this, lastTermsConfig ? lastTermsConfig->eula : std::nullopt, bundle, "dravensol_defaultEulaUrl",
                    "/legalapp/mobileeula/US/en/OTHER/");
}

double TermsSharedData::MillisSinceLastCheckedDate() const
{
    // Without an earlier check the constant stands in for the elapsed time. Otherwise the result
    // is the plain difference of the two clock values, unscaled, and it is negative if the stored
    // date lies ahead of the clock.
    if (!dateLastCheckedDate)
        return kNoCheckSeconds;
    return LMClock::Now() - *dateLastCheckedDate;
}

int TermsSharedData::MinimumAgeOfUser() const
{
    // Having no record and having a record without an age differ: the first gives 13, the second
    // 0, which sets no minimum. A fraction is cut off, so 13.9 gives 13.
    if (!lastTermsConfig)
        return 13;
    return lastTermsConfig->ageRequired ? int(*lastTermsConfig->ageRequired) : 0;
}

void TermsSharedData::EncodeWithCoder(LMDictionary& coder) const
{
    if (countryCode)
        coder["countryCode"] = LMValue::String(*countryCode);
    // This tests whether a value is present, not whether it is nonzero: an accepted version of 0
    // is still written.
    if (versionUserAccepted)
        coder["versionUserAccepted"] = NumberValue(*versionUserAccepted);
    coder["hasAcceptedOnFirstRun"] = LMValue::Bool(hasAcceptedOnFirstRun);
    coder["reacceptIsPending"] = LMValue::Bool(reacceptIsPending);
    if (ageOfUserOnAccept)
        coder["ageOfUserOnAccept"] = NumberValue(*ageOfUserOnAccept);
    // Dates are stored as date values, not numbers, because DateOf reads an entry of any other
    // kind as absent.
    if (dateLastCheckedDate)
        coder["dateLastCheckedDate"] = LMValue::Date(*dateLastCheckedDate);
    // The archive gets its own copy of the record, so later changes to lastTermsConfig do not
    // alter what was encoded.
    if (lastTermsConfig)
        coder["lastTermsConfig"] = LMValue::Object(lastTermsConfig->Copy());
    coder["ageGateRequired"] = LMValue::Bool(ageGateRequired);
    coder["termAcceptanceRequired"] = LMValue::Bool(termAcceptanceRequired);
    coder["canPassUnderAge"] = LMValue::Bool(canPassUnderAge);
    if (previousTermsComplianceLevel)
        coder["previousTermsComplianceLevel"] = NumberValue(*previousTermsComplianceLevel);
    if (lockdownExpiryTime)
        coder["lockdownExpiryTime"] = LMValue::Date(*lockdownExpiryTime);
}

// Each archived field is assigned, so a missing text, number or date ends up absent whatever the
// constructor set. The force flag has no key and keeps its constructed value; LoadStoredConfig
// then leaves the caller's own flag in place.
std::shared_ptr<LMArchivable> TermsSharedData::DecodeFromCoder(const LMDictionary& coder)
{
    auto data = std::make_shared<TermsSharedData>();
    data->countryCode = TextOf(coder, "countryCode");
    data->versionUserAccepted = NumberOf(coder, "versionUserAccepted");
    data->hasAcceptedOnFirstRun = LMDictionaryGet(coder, "hasAcceptedOnFirstRun").AsBool();
    data->reacceptIsPending = LMDictionaryGet(coder, "reacceptIsPending").AsBool();
    data->ageOfUserOnAccept = NumberOf(coder, "ageOfUserOnAccept");
    data->dateLastCheckedDate = DateOf(coder, "dateLastCheckedDate");
    data->lastTermsConfig = LMDictionaryGet(coder, "lastTermsConfig").ObjectAs<TermsServerData>();
    data->ageGateRequired = LMDictionaryGet(coder, "ageGateRequired").AsBool();
    data->termAcceptanceRequired = LMDictionaryGet(coder, "termAcceptanceRequired").AsBool();
    data->canPassUnderAge = LMDictionaryGet(coder, "canPassUnderAge").AsBool();
    data->previousTermsComplianceLevel = NumberOf(coder, "previousTermsComplianceLevel");
    data->lockdownExpiryTime = DateOf(coder, "lockdownExpiryTime");
    return data;
}
