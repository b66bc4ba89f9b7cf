#pragma once
// TermsSharedData: the terms gate's state across launches, kept in the
// gate's DataStore under "termsData" (archived as "TermsSharedData"):
//
//   field                         after SetToDefaults   archive key
//   countryCode                   absent                "countryCode"
//   versionUserAccepted           0                     "versionUserAccepted"
//   hasAcceptedOnFirstRun         no                    "hasAcceptedOnFirstRun"
//   reacceptIsPending             no                    "reacceptIsPending"
//   ageOfUserOnAccept             0                     "ageOfUserOnAccept" (only when present)
//   dateLastCheckedDate           absent                "dateLastCheckedDate"
//   lastTermsConfig               absent                "lastTermsConfig" (a TermsServerData)
//   ageGateRequired               yes                   "ageGateRequired"
//   termAcceptanceRequired        no                    "termAcceptanceRequired"
//   canPassUnderAge               no                    "canPassUnderAge"
//   previousTermsComplianceLevel  absent                "previousTermsComplianceLevel" (only when present)
//   lockdownExpiryTime            absent                "lockdownExpiryTime" (only when present)
//   forceUseBundleForURLs         no                    not archived
//
// The under-age lock-out of the age screen ends at lockdownExpiryTime; it is
// kept here so that a restart of the application does not lift it.
//
// Main thread.

#include "publisher_sdk/core/terms/TermsServerData.h"

#include "publisher_sdk/core/LMValue.h"

#include <memory>
#include <optional>
#include <string>

class DataStore;
class TermsBundle;

class TermsSharedData : public LMArchivable {
public:
    static constexpr const char* kClassName = "TermsSharedData";
    static constexpr const char* kStoreKey = "termsData";
    // The "seconds since the last check" without a check.
    static constexpr double kNoCheckSeconds = 978307200.0;

    // init: SetToDefaults.
    TermsSharedData() { SetToDefaults(); }
    void SetToDefaults();

    // loadStoredConfig:: copies every archived field of the store's object; a
    // store without one changes nothing.
    void LoadStoredConfig(DataStore& store);
    // saveStoredConfig:: puts this object into the store and writes without waiting.
    void SaveStoredConfig(DataStore& store);

    // The legal addresses: the last record's, else (or always, with
    // forceUseBundleForURLs) the bundle's entry, else the legal site's.
    std::string UrlForTOS(const TermsBundle& bundle) const;
    std::string UrlForPrivacyPolicy(const TermsBundle& bundle) const;
    std::string UrlForEULA(const TermsBundle& bundle) const;
    // Seconds (not milliseconds) since dateLastCheckedDate; kNoCheckSeconds without one.
    double MillisSinceLastCheckedDate() const;
    // ageRequired of the last record (0 when it has none), 13 without a record.
    int MinimumAgeOfUser() const;

    std::optional<std::string> countryCode;
    std::optional<double> versionUserAccepted;
    bool hasAcceptedOnFirstRun = false;
    bool reacceptIsPending = false;
    std::optional<double> ageOfUserOnAccept;
    std::optional<double> dateLastCheckedDate;
    std::shared_ptr<TermsServerData> lastTermsConfig;
    bool ageGateRequired = true;
    bool termAcceptanceRequired = false;
    bool canPassUnderAge = false;
    std::optional<double> previousTermsComplianceLevel;
    std::optional<double> lockdownExpiryTime;
    bool forceUseBundleForURLs = false;

    std::string ArchiveClassName() const override { return kClassName; }
    void EncodeWithCoder(LMDictionary& coder) const override;
    static std::shared_ptr<LMArchivable> DecodeFromCoder(const LMDictionary& coder);

    // Registers both record classes with the archive (once, at start-up).
    static void RegisterArchiveClasses();

private:
    void CopyArchivedFields(const TermsSharedData& other);
};
