#pragma once
// Terms: the terms-of-service and age gate. The host makes one at launch,
// before its content starts, and waits for one of its delegate's three
// callbacks: the criteria are met, not met, or the gate's screen must be
// shown first (the host then calls ShowUIUsingViewController and the met or
// not-met callback follows the screen). The gate decides from its stored
// state (TermsSharedData in the "Terms_DataStore" store), the host's two
// settings (preCOPPA and the compliance level 0 "fullyCompliant", 1
// "ageSensitive", 2 "ageGated") and the terms server's latest record, which
// it downloads at most once in 14 days; the download never holds the
// decision up.
//
// Each Terms object sends at most one pending-dialog callback and at most
// one met-or-not-met callback, none of them inside the call that decided it
// (they are queued to the main queue), and no pending-dialog callback after a
// met-or-not-met one. A preCOPPA host at level 1 or 2 without a stored terms
// record waits for the server's record, but not for ever: when the download
// fails or kPreCoppaFallbackSeconds pass, it is answered from the stored
// state alone.
//
// Log lines carry "[DarazUVU]" (and "[DodeviDOR]" for the shared start line).
// Main thread.

#include "publisher_sdk/core/terms/AgeVerificationViewController.h"
#include "publisher_sdk/core/terms/TermsBundle.h"
#include "publisher_sdk/core/terms/TermsHTTP.h"
#include "publisher_sdk/core/terms/TermsUIConfig.h"

#include <memory>
#include <optional>
#include <string>

class DataStore;
class TermsSharedData;
class ViewController;

class TermsDelegate {
public:
    virtual ~TermsDelegate() = default;
    virtual void AgeVerificationCriteriaMet() = 0;
    virtual void AgeVerificationCriteriaNotMet() = 0;
    virtual void AgeVerificationPendingDialogDisplay() = 0;
};

class Terms : private AgeVerificationViewControllerDelegate, private TermsHTTPDelegate {
public:
    static constexpr const char* kStoreId = "Terms_DataStore";
    static constexpr double kDownloadIntervalSeconds = 1209600.0;
    static constexpr double kPreCoppaFallbackSeconds = 10.0;

    // initWithDelegate:preCOPPA:termsComplianceLevel:uiConfig:(sharedData:dataStore:).
    // Null shared data and store: fresh ones ("Terms_DataStore"). Runs the start-up.
    Terms(TermsDelegate* delegate, bool preCOPPA, int termsComplianceLevel, std::optional<TermsUIConfig> uiConfig,
          std::shared_ptr<TermsSharedData> sharedData = nullptr, std::shared_ptr<DataStore> dataStore = nullptr,
          std::optional<TermsBundle> bundle = std::nullopt);
    // initAndDisableHTTPWithDelegate:...: the legal addresses always come from the bundle.
    static std::unique_ptr<Terms> InitAndDisableHTTP(TermsDelegate* delegate, bool preCOPPA, int level,
                                                     std::optional<TermsUIConfig> uiConfig);
    ~Terms() override;
    Terms(const Terms&) = delete;
    Terms& operator=(const Terms&) = delete;

    // Presents the screen on the controller (at most once per object).
    void ShowUIUsingViewController(ViewController& controller);

    // --- the steps (public for tests and tools) ----------------------------------------------------
    void StartDownloadOfLatestAgeVerificationDataIfNeeded();
    void StartDownloadOfLatestAgeVerificationData();
    void PopulateSharedDataWithDialogLogic(TermsSharedData& data);
    void ProcessComplianceLevelChangeFromSharedData(TermsSharedData& data, int level);
    bool IsDialogRequiredToBeDisplayed() const;
    void InformDelegateIfDialogRequired();
    void UserAcceptedTermsForVersion(std::optional<double> version, double age) override;
    void TermsUpdatedWithData(const std::shared_ptr<TermsServerData>& data) override;
    void TermsDownloadFailed() override;

    // --- state ---------------------------------------------------------------------------------------
    const std::shared_ptr<TermsSharedData>& SharedData() const { return sharedData_; }
    DataStore& GetDataStore() { return *dataStore_; }
    const TermsBundle& Bundle() const { return bundle_; }
    const std::shared_ptr<AgeVerificationViewController>& ViewControllerRef() const { return viewController_; }
    bool HaveInformedClientThatDialogRequired() const { return haveInformedClientThatDialogRequired_; }
    bool HaveInformedClientCriteriaMetOrNot() const { return haveInformedClientCriteriaMetOrNot_; }
    std::string UrlForTOS() const;
    std::string UrlForPrivacyPolicy() const;
    std::string UrlForEULA() const;

    // --- test application helpers ---------------------------------------------------------------------
    void TestAppClearData();
    void TestAppClearHTTPCacheData();

private:
    void CreateTermsHTTPInstance();
    void PostPendingDialogIfNotAlready();
    void PostCriteriaMetOrNotOnlyOnce();
    void DismissViewController();
    void TerminateApplication();
    void QueueCallback(void (TermsDelegate::*callback)());
    void AnswerFromStoredState();

    TermsDelegate* delegate_;
    std::shared_ptr<AgeVerificationViewController> viewController_;
    std::unique_ptr<TermsHTTP> termsHTTP_;
    std::shared_ptr<DataStore> dataStore_;
    std::shared_ptr<TermsSharedData> sharedData_;
    TermsUIConfig uiConfig_;
    TermsBundle bundle_;
    bool preCOPPA_;
    int termsComplianceLevel_;
    bool haveInformedClientThatDialogRequired_ = false;
    bool haveInformedClientCriteriaMetOrNot_ = false;
    bool terminateApp_ = false;
    bool waitingForRecord_ = false;
    // Queued callbacks and timers hold this; it expires with the object.
    std::shared_ptr<Terms*> self_;
};
