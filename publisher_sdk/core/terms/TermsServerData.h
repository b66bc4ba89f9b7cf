#pragma once
// TermsServerData: the latest terms record of the terms server: where the
// three legal documents are, the current terms version, the minimum age, the
// lock-out after a failed age entry, and whether the user must accept (again).
// The answer's keys, the archive keys and the field names are the same:
//
//   termsOfService, eula, privacyPolicy   text (https addresses)
//   countryCode                           text ("unknown" in a new record)
//   version                               number (0)
//   ageRequired                           number (13)
//   ageFailureWaitTime                    number, seconds (600)
//   requiresReaccept                      boolean (false)
//   requiresTermsAccept                   boolean (true)
//
// A field can be absent (an archive without its key). An answer is one JSON
// object; a key it lacks keeps the new record's value, and a key whose value
// is of the wrong kind, or a legal address that is not https, is left at the
// new record's value as well. Archived as "TermsServerData".
//
// Main thread.

#include "publisher_sdk/core/LMValue.h"

#include <memory>
#include <optional>
#include <string>

class TermsServerData : public LMArchivable {
public:
    static constexpr const char* kClassName = "TermsServerData";

    // init: the values of a new record (the legal addresses on the legal-text site).
    TermsServerData();

    // The record an answer maps to; null when the answer is no JSON object.
    static std::shared_ptr<TermsServerData> FromAnswer(const std::string& body);

    std::optional<std::string> termsOfService;
    std::optional<std::string> eula;
    std::optional<std::string> privacyPolicy;
    std::optional<std::string> countryCode;
    std::optional<double> version;
    std::optional<double> ageRequired;
    std::optional<double> ageFailureWaitTime;
    bool requiresReaccept = false;
    bool requiresTermsAccept = true;

    std::string ArchiveClassName() const override { return kClassName; }
    void EncodeWithCoder(LMDictionary& coder) const override;
    // initWithCoder:: starts from a new record; a missing object key is an absent field.
    static std::shared_ptr<LMArchivable> DecodeFromCoder(const LMDictionary& coder);
    // A copy (the gate keeps records by value where it compares them).
    std::shared_ptr<TermsServerData> Copy() const { return std::make_shared<TermsServerData>(*this); }
};
