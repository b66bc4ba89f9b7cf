/*
 * Decides whether the user must pass the terms and age screen, and reports the outcome to the host
 * once. The constructor loads the stored state, adapts it to the compliance level, checks whether
 * a download is due, derives the dialog flags and then decides. A downloaded record or an
 * acceptance on the screen reloads and updates the same shared data, saves it and goes back to the
 * reporting steps. Two flags keep callbacks from repeating, and work queued for later holds only a
 * weak handle to the object.
 */
#include "publisher_sdk/core/terms/Terms.h"

#include "publisher_sdk/core/terms/DataStore.h"
#include "publisher_sdk/core/terms/TermsServerData.h"
#include "publisher_sdk/core/terms/TermsSettings.h"
#include "publisher_sdk/core/terms/TermsSharedData.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMDebugLog.h"

#include "platform/services/DeviceInfo.h"
#include "platform/services/MainQueue.h"
#include "platform/views/ViewController.h"

#include <cstdlib>

namespace {

// What a gate without a state object reads: every flag off, every value absent.
const TermsSharedData& NoState()
{
    // Static, so callers can bind a reference to it that stays valid after the return.
    static const TermsSharedData none = [] {
        TermsSharedData data;
        data.versionUserAccepted.reset();
        data.ageOfUserOnAccept.reset();
        data.ageGateRequired = false;
        return data;
    }();
    return none;
}

}  // namespace

Terms::Terms(TermsDelegate* delegate, bool preCOPPA, int termsComplianceLevel, std::optional<TermsUIConfig> uiConfig,
             std::shared_ptr<TermsSharedData> sharedData, std::shared_ptr<DataStore> dataStore,
             std::optional<TermsBundle> bundle)
    : delegate_(delegate), bundle_(bundle ? std::move(*bundle) : TermsBundle::MainBundleResource()),
      preCOPPA_(preCOPPA), termsComplianceLevel_(termsComplianceLevel), self_(std::make_shared<Terms*>(this))
{
    // Comes before this constructor builds a DataStore, because building one unarchives the file.
    TermsSharedData::RegisterArchiveClasses();
    LMLog("[DarazUVU] initWithDelegate [del %p][preCOPPA %d][compliance %d][uiConfig %s]", static_cast<void*>(delegate),
          preCOPPA ? 1 : 0, termsComplianceLevel, uiConfig ? "given" : "(null)");
    LMLog("[DodeviDOR] *** v%s build %s (%s) ***", "2.6", "443", "release");
    LMLog("[DodeviDOR] *** Terms session initialised with bundle ID '%s' ***",
          TermsSettings::BundleIdentifier().c_str());
    dataStore_ = dataStore ? std::move(dataStore) : std::make_shared<DataStore>(kStoreId);
    sharedData_ = sharedData ? std::move(sharedData) : std::make_shared<TermsSharedData>();
    // The order of the steps from here matters. The level change needs the previous level from the
    // store and may drop the last check date, which the download check reads; the dialog flags
    // must be derived before the delegate is informed, since that decision reads them.
    sharedData_->LoadStoredConfig(*dataStore_);
    ProcessComplianceLevelChangeFromSharedData(*sharedData_, termsComplianceLevel);
    haveInformedClientThatDialogRequired_ = false;
    haveInformedClientCriteriaMetOrNot_ = false;
    uiConfig_ = uiConfig ? std::move(*uiConfig) : TermsUIConfig::InitWithDefaultConfig(bundle_);
    StartDownloadOfLatestAgeVerificationDataIfNeeded();
    PopulateSharedDataWithDialogLogic(*sharedData_);
    InformDelegateIfDialogRequired();
    terminateApp_ = false;
}

std::unique_ptr<Terms> Terms::InitAndDisableHTTP(TermsDelegate* delegate, bool preCOPPA, int level,
                                                 std::optional<TermsUIConfig> uiConfig)
{
    auto terms = std::make_unique<Terms>(delegate, preCOPPA, level, std::move(uiConfig));
    // Set after the constructor has returned, so the start-up ran just as it does for a plain
    // Terms object.
    if (terms->sharedData_)
        terms->sharedData_->forceUseBundleForURLs = true;
    return terms;
}

Terms::~Terms()
{
    *self_ = nullptr;
    // The screen is shared and can outlive this object, so it must not keep the delegate pointer.
    if (viewController_)
        viewController_->SetDelegate(nullptr);
    // Released here because the client was given a reference to the store. Members are destroyed
    // in reverse order of declaration, which would end this object's hold on dataStore_ before
    // termsHTTP_ is gone.
    termsHTTP_.reset();
    // The store may be shared with the host and live on, so its own destructor cannot be relied on
    // to wait for pending writes now.
    if (dataStore_)
        dataStore_->Flush();
}

// --- B: a change of the compliance level ---------------------------------------------------------------------

void Terms::ProcessComplianceLevelChangeFromSharedData(TermsSharedData& data, int level)
{
    // Without a stored level there is nothing to compare with: the current one is recorded and no
    // acceptance is asked for again.
    if (!data.previousTermsComplianceLevel) {
        data.previousTermsComplianceLevel = double(level);
        data.SaveStoredConfig(*dataStore_);
        return;
    }
    const int old = int(*data.previousTermsComplianceLevel);
    if (old == level)
        return;
    // 13 applies when no record is stored. A record that names no age counts as 0, so any stored
    // age from 0 upwards meets it.
    int required = 13;
    if (data.lastTermsConfig)
        required = data.lastTermsConfig->ageRequired ? int(*data.lastTermsConfig->ageRequired) : 0;
    // Worked out before the record is dropped below, since the required age comes from it. A
    // missing age counts as not met.
    const bool metAge = data.ageOfUserOnAccept && *data.ageOfUserOnAccept >= required;
    data.dateLastCheckedDate.reset();
    data.lastTermsConfig.reset();
    data.reacceptIsPending = false;
    // Leaving level 0 asks for acceptance again and sets the age to 0, so a later record requiring
    // 13 is not met by an old age. Between 1 and 2, in either direction, only an unmet age asks
    // again: with 13 required, a stored 12 does and a stored 15 does not. A change from 1 or 2 to
    // 0 asks for nothing.
    if (old == 0) {
        data.reacceptIsPending = true;
        data.ageOfUserOnAccept = 0.0;
    } else if ((old == 1 && level == 2 && !metAge) || (old == 2 && level == 1 && !metAge)) {
        data.reacceptIsPending = true;
    }
    data.previousTermsComplianceLevel = double(level);
    data.SaveStoredConfig(*dataStore_);
}

// --- C: the dialog logic ---------------------------------------------------------------------------------------

void Terms::PopulateSharedDataWithDialogLogic(TermsSharedData& data)
{
    bool ageGate = false, termsAccept = false, underAge = false;
    // These are the defaults until a record is stored. A preCOPPA host starts with both the age
    // gate and the acceptance off at every level, so on its own it needs no dialog; level 1 only
    // sets the under-age flag.
    if (!preCOPPA_) {
        if (termsComplianceLevel_ == 0) {
            termsAccept = true;
            underAge = true;
        } else if (termsComplianceLevel_ == 1) {
            ageGate = termsAccept = underAge = true;
        } else if (termsComplianceLevel_ == 2) {
            ageGate = termsAccept = true;
        }
    } else if (termsComplianceLevel_ == 1) {
        underAge = true;
    }
    // The record replaces the acceptance default outright, but the age gate only when it names an
    // age: at level 2 an age of 0 turns the gate off, while an absent one leaves it on. The
    // under-age flag stays as the level set it.
    if (data.lastTermsConfig) {
        termsAccept = data.lastTermsConfig->requiresTermsAccept;
        if (data.lastTermsConfig->ageRequired) {
            if (*data.lastTermsConfig->ageRequired > 0)
                ageGate = true;
            else if (*data.lastTermsConfig->ageRequired == 0)
                ageGate = false;
        }
    }
    data.ageGateRequired = ageGate;
    data.termAcceptanceRequired = termsAccept;
    data.canPassUnderAge = underAge;
    data.SaveStoredConfig(*dataStore_);
}

// --- D: is the dialog required ---------------------------------------------------------------------------------

bool Terms::IsDialogRequiredToBeDisplayed() const
{
    const TermsSharedData& data = sharedData_ ? *sharedData_ : NoState();
    // The tests run from strongest to weakest: with neither flag set nothing else counts, not even
    // a pending re-acceptance.
    if (!data.termAcceptanceRequired && !data.ageGateRequired)
        return false;
    if (!data.hasAcceptedOnFirstRun)
        return true;
    if (data.reacceptIsPending)
        return true;
    // Past the first acceptance, level 1 does not ask again because a record raised the age; only
    // the pending flag above reopens the dialog.
    if (termsComplianceLevel_ == 1)
        return false;
    if (!data.lastTermsConfig || !data.ageOfUserOnAccept)
        return false;
    const double required = data.lastTermsConfig->ageRequired ? *data.lastTermsConfig->ageRequired : 0.0;
    // If the record now requires 16, a user who accepted at 13 is asked again and one who accepted
    // at 16 is not.
    return required > *data.ageOfUserOnAccept;
}

// --- E: informing the delegate --------------------------------------------------------------------------------

void Terms::QueueCallback(void (TermsDelegate::*callback)())
{
    // The callback is posted because the decision can fall inside the constructor, before the host
    // holds the object. The weak handle drops it if the object is gone by then, and delegate_ is
    // read only on delivery.
    std::weak_ptr<Terms*> self = self_;
    MainQueue::Shared().Post([self, callback] {
        const std::shared_ptr<Terms*> alive = self.lock();
        if (alive && *alive && (*alive)->delegate_)
            ((*alive)->delegate_->*callback)();
    });
}

void Terms::InformDelegateIfDialogRequired()
{
    const TermsSharedData& data = sharedData_ ? *sharedData_ : NoState();
    if (preCOPPA_ && (termsComplianceLevel_ == 1 || termsComplianceLevel_ == 2) && !data.lastTermsConfig) {
        // The server's record decides; a failed download or the fallback
        // timer answers from the stored state instead.
        if (!waitingForRecord_) {
            // Keeps a repeated call from starting a second timer. The timer is not cancelled when
            // a record arrives; it finds this flag cleared and does nothing.
            waitingForRecord_ = true;
            std::weak_ptr<Terms*> self = self_;
            MainQueue::Shared().PostAfter(kPreCoppaFallbackSeconds, [self] {
                const std::shared_ptr<Terms*> alive = self.lock();
                if (alive && *alive)
                    (*alive)->AnswerFromStoredState();
            });
        }
        return;
    }
    if (IsDialogRequiredToBeDisplayed())
        PostPendingDialogIfNotAlready();
    else
        PostCriteriaMetOrNotOnlyOnce();
}

void Terms::AnswerFromStoredState()
{
    // Both the timer and a failed download come here, and the first one to answer clears the flag
    // for the other. A host that was not waiting gets nothing from a failed download.
    if (!waitingForRecord_ || haveInformedClientThatDialogRequired_ || haveInformedClientCriteriaMetOrNot_)
        return;
    waitingForRecord_ = false;
    LMLog("[DarazUVU] no terms record arrived; answering from the stored state");
    // No record is stored for a waiting host, so both dialog flags are normally off and the stored
    // age decides. With no age stored, level 1 is told not met and level 2 is told met.
    if (IsDialogRequiredToBeDisplayed())
        PostPendingDialogIfNotAlready();
    else
        PostCriteriaMetOrNotOnlyOnce();
}

void Terms::PostPendingDialogIfNotAlready()
{
    // A dialog request is also held back after a final answer, so a record that arrives late
    // cannot reopen the question on this object.
    if (haveInformedClientThatDialogRequired_ || haveInformedClientCriteriaMetOrNot_)
        return;
    haveInformedClientThatDialogRequired_ = true;
    QueueCallback(&TermsDelegate::AgeVerificationPendingDialogDisplay);
}

void Terms::PostCriteriaMetOrNotOnlyOnce()
{
    // Only its own flag is tested, because the final answer is meant to follow a dialog request.
    if (haveInformedClientCriteriaMetOrNot_)
        return;
    const TermsSharedData& data = sharedData_ ? *sharedData_ : NoState();
    // A missing age counts as under age here, which matters at level 1; level 2 tests for a stored
    // age itself. With a minimum of 13, a stored 12 is under age and 13 is not.
    const bool underAge = !data.ageOfUserOnAccept || *data.ageOfUserOnAccept < data.MinimumAgeOfUser();
    switch (termsComplianceLevel_) {
    case 0:
        haveInformedClientCriteriaMetOrNot_ = true;
        QueueCallback(&TermsDelegate::AgeVerificationCriteriaMet);
        break;
    case 1:
        haveInformedClientCriteriaMetOrNot_ = true;
        QueueCallback(underAge ? &TermsDelegate::AgeVerificationCriteriaNotMet
                               : &TermsDelegate::AgeVerificationCriteriaMet);
        break;
    case 2:
        // An age-gated host is never told "met" for a stored age below the
        // minimum, also when no dialog is required.
        haveInformedClientCriteriaMetOrNot_ = true;
        QueueCallback(data.ageGateRequired && data.ageOfUserOnAccept &&
                              *data.ageOfUserOnAccept < data.MinimumAgeOfUser()
                          ? &TermsDelegate::AgeVerificationCriteriaNotMet
                          : &TermsDelegate::AgeVerificationCriteriaMet);
        break;
    // Any other level sends no callback and leaves the flag unset.
    default: break;
    }
}

// --- F: the screen ------------------------------------------------------------------------------------------------

void Terms::ShowUIUsingViewController(ViewController& controller)
{
    LMLog("[DarazUVU] showUIUsingViewController [%p]", static_cast<void*>(&controller));
    // Nothing clears viewController_ after the screen is dismissed, so a second call on the same
    // object has no effect.
    if (viewController_)
        return;
    // preCOPPA takes precedence over the level; the terms-only layout is left for level 0 without
    // it.
    const char* layout = preCOPPA_                    ? "AgeVerificationViewController_preCOPPA"
                         : termsComplianceLevel_ != 0 ? "AgeVerificationViewController"
                                                      : "AgeVerificationViewController_TermsOnly";
    viewController_ = std::make_shared<AgeVerificationViewController>(layout, bundle_, dataStore_.get());
    // Everything is set before presenting, so the screen has its delegate, configuration and data
    // when it appears.
    viewController_->SetOrientationSupported(DeviceInfo::Current().statusBarOrientation);
    viewController_->SetDelegate(static_cast<AgeVerificationViewControllerDelegate*>(this));
    viewController_->SetUIConfig(uiConfig_);
    viewController_->SetSharedData(sharedData_);
    controller.PresentViewController(viewController_, true, nullptr);
}

// --- G: acceptance ------------------------------------------------------------------------------------------------

void Terms::UserAcceptedTermsForVersion(std::optional<double> version, double age)
{
    // TestAppClearData leaves sharedData_ null, so an acceptance may have to create it.
    if (!sharedData_)
        sharedData_ = std::make_shared<TermsSharedData>();
    // Loaded before the fields are set; the other way round, stored values could replace the new
    // acceptance.
    sharedData_->LoadStoredConfig(*dataStore_);
    sharedData_->ageOfUserOnAccept = age;
    // Without a record there is no version to accept, so 0 is stored whatever the screen passed.
    sharedData_->versionUserAccepted = sharedData_->lastTermsConfig ? version : std::optional<double>(0.0);
    sharedData_->hasAcceptedOnFirstRun = true;
    sharedData_->reacceptIsPending = false;
    sharedData_->SaveStoredConfig(*dataStore_);
    // The answer uses the age just stored: at level 1 an age below the minimum is reported as not
    // met although the terms were accepted. The callback is only queued here, so the dismissal
    // below starts first.
    PostCriteriaMetOrNotOnlyOnce();
    DismissViewController();
}

void Terms::DismissViewController()
{
    if (!viewController_)
        return;
    // The completion can run after this object is destroyed, so it holds the weak handle and not
    // this.
    std::weak_ptr<Terms*> self = self_;
    viewController_->DismissViewController(true, [self] {
        const std::shared_ptr<Terms*> alive = self.lock();
        if (alive && *alive && (*alive)->terminateApp_)
            (*alive)->TerminateApplication();
    });
}

void Terms::TerminateApplication()
{
    LMLog("The user has not met criteria to use this application.  The application is being terminated");
    std::exit(0);
}

// --- H: a fresh record --------------------------------------------------------------------------------------------

void Terms::TermsUpdatedWithData(const std::shared_ptr<TermsServerData>& data)
{
    if (!data)
        return;
    if (!sharedData_)
        sharedData_ = std::make_shared<TermsSharedData>();
    // Reloading first keeps the stored acceptance and age while the record's fields are laid over
    // them.
    sharedData_->LoadStoredConfig(*dataStore_);
    sharedData_->reacceptIsPending = data->requiresReaccept;
    // A record without a country leaves the known one in place.
    if (data->countryCode)
        sharedData_->countryCode = data->countryCode;
    sharedData_->dateLastCheckedDate = LMClock::Now();
    sharedData_->lastTermsConfig = data;
    // Needs lastTermsConfig from the line above, since the record's acceptance and age settings
    // override the level's defaults.
    PopulateSharedDataWithDialogLogic(*sharedData_);
    sharedData_->SaveStoredConfig(*dataStore_);
    waitingForRecord_ = false;
    // With the record stored, a preCOPPA host no longer enters the waiting branch. If a dialog was
    // requested earlier and the record makes it unnecessary, the final answer is sent now, and a
    // later acceptance does not send another.
    InformDelegateIfDialogRequired();
    // The data is passed again because sharedData_ may have been replaced since the screen was
    // presented.
    if (viewController_)
        viewController_->ApplyUIChangesFromTerms(sharedData_);
}

void Terms::TermsDownloadFailed()
{
    AnswerFromStoredState();
}

// --- I: the download ----------------------------------------------------------------------------------------------

void Terms::StartDownloadOfLatestAgeVerificationDataIfNeeded()
{
    const TermsSharedData& data = sharedData_ ? *sharedData_ : NoState();
    // The limit is 14 × 86400 = 1209600 seconds. The check date moves only when a record arrives,
    // so a failed download does not start a new interval.
    if (data.MillisSinceLastCheckedDate() > kDownloadIntervalSeconds)
        StartDownloadOfLatestAgeVerificationData();
}

void Terms::StartDownloadOfLatestAgeVerificationData()
{
    if (!termsHTTP_)
        CreateTermsHTTPInstance();
    std::weak_ptr<Terms*> self = self_;
    // Posted so that the request starts after the constructor has finished. Both the object and
    // its client are tested again, as either may be gone by then.
    MainQueue::Shared().Post([self] {
        const std::shared_ptr<Terms*> alive = self.lock();
        if (alive && *alive && (*alive)->termsHTTP_)
            (*alive)->termsHTTP_->DownloadLatestTerms();
    });
}

void Terms::CreateTermsHTTPInstance()
{
    std::map<std::string, std::string> headers;
    // The fallback text doubles as the mark for no entry: when it comes back, the Accept-Language
    // header is left out.
    const std::string language = bundle_.StringOr("dravensol_language", "language");
    if (language != "language")
        headers["Accept-Language"] = language;
    termsHTTP_ = std::make_unique<TermsHTTP>(static_cast<TermsHTTPDelegate*>(this), *dataStore_, preCOPPA_,
                                             termsComplianceLevel_, headers);
}

// --- URLs and test helpers ------------------------------------------------------------------------------------------

std::string Terms::UrlForTOS() const
{
    // With no state object the address is still resolved, from the empty state and the bundle.
    return (sharedData_ ? *sharedData_ : NoState()).UrlForTOS(bundle_);
}

std::string Terms::UrlForPrivacyPolicy() const
{
    return (sharedData_ ? *sharedData_ : NoState()).UrlForPrivacyPolicy(bundle_);
}

std::string Terms::UrlForEULA() const
{
    return (sharedData_ ? *sharedData_ : NoState()).UrlForEULA(bundle_);
}

void Terms::TestAppClearData()
{
    dataStore_->ClearData();
    // The client is created if needed just so that its own stored data can be cleared too.
    if (!termsHTTP_)
        CreateTermsHTTPInstance();
    // From here the getters read the empty state until an acceptance or a record creates new
    // shared data. The flags for callbacks already sent are not reset.
    sharedData_.reset();
    termsHTTP_->ClearData();
}

void Terms::TestAppClearHTTPCacheData()
{
    if (sharedData_) {
        // Only the check date is dropped; the acceptance, the age and the last record stay.
        sharedData_->dateLastCheckedDate.reset();
        sharedData_->SaveStoredConfig(*dataStore_);
    }
    if (!termsHTTP_)
        CreateTermsHTTPInstance();
    termsHTTP_->ClearData();
}
