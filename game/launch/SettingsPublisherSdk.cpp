/*
 * Stands in for the publisher's session and terms gate: calls go to the platform call log, and the
 * gate's answers come from two configured strings. CreateTerms passes both strings, the delegate
 * and the log to a new SettingsTerms, whose Evaluate and ShowUI turn them into delegate callbacks.
 * These callbacks run before Evaluate or ShowUI returns, so a delegate may be called back in the
 * middle of its own launch code.
 */
#include "game/launch/SettingsPublisherSdk.h"

#include "platform/services/LaunchSettings.h"
#include "platform/services/PlatformCallLog.h"

#include "core/base/GameConsole.h"

namespace {

// Keeps its own copies of the answers, but the delegate and the log are borrowed and must outlive
// it.
class SettingsTerms : public LumeretTerms {
public:
    SettingsTerms(LumeretTermsDelegate* delegate, std::string gateAnswer, std::string dialogAnswer,
                  PlatformCallLog* log)
        : delegate_(delegate), gateAnswer_(std::move(gateAnswer)), dialogAnswer_(std::move(dialogAnswer)), log_(log)
    {
    }

    void Evaluate() override
    {
        Record("Terms.Evaluate");
        Answer(gateAnswer_);
    }

    // A second "pending dialog" becomes "not met": a delegate that answers pending by calling
    // ShowUI would otherwise recurse without end.
    void ShowUI() override
    {
        Record("Terms.ShowUI");
        // The screens answer once; what they answer is the device's setting.
        Answer(dialogAnswer_ == "pending dialog" ? std::string("not met") : dialogAnswer_);
    }

private:
    // The match is exact, so an empty or misspelt answer counts as not met and cannot pass the
    // gate.
    void Answer(const std::string& answer)
    {
        if (!delegate_)
            return;
        if (answer == "criteria met")
            delegate_->AgeVerificationCriteriaMet();
        else if (answer == "pending dialog")
            delegate_->AgeVerificationPendingDialogDisplay();
        else
            delegate_->AgeVerificationCriteriaNotMet();
    }
    void Record(const std::string& call) const
    {
        if (log_)
            log_->Record(call);
    }

    LumeretTermsDelegate* delegate_;
    std::string gateAnswer_;
    std::string dialogAnswer_;
    PlatformCallLog* log_;
};

}  // namespace

SettingsPublisherSdk::SettingsPublisherSdk(std::string gateAnswer, std::string dialogAnswer, PlatformCallLog* log)
    : gateAnswer_(std::move(gateAnswer)), dialogAnswer_(std::move(dialogAnswer)), log_(log)
{
}

bool SettingsPublisherSdk::StartSession(const PublisherSessionConfig& config)
{
    // Recorded before the key check, so a refused start shows in the log too; the key itself is
    // left out.
    Record("Publisher.StartSession(" + config.applicationId + "," + config.version + "," + config.theme + ")");
    if (!LaunchSettings::IsValidSecretKey(config.secretKey)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "SettingsPublisherSdk: no valid publisher secret key in the launch settings; the "
                             "publisher session does not start");
        return false;
    }
    sessionStarted_ = true;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE, "SettingsPublisherSdk: session of %s started (theme %s)",
                    config.applicationId.c_str(), config.theme.c_str());
    return true;
}

void SettingsPublisherSdk::LockToOrientationList(const int* orientations, int count)
{
    // Orientations {3, 4} with count 2 give "3,4"; a count of 0 gives an empty list.
    std::string list;
    for (int i = 0; i < count; ++i)
        list += (i ? "," : "") + std::to_string(orientations[i]);
    Record("Publisher.LockToOrientationList(" + list + ")");
}

void SettingsPublisherSdk::ActivateSetting(int setting, const char* value)
{
    // A null value is recorded as empty text, since appending a null pointer to a string is
    // undefined.
    Record("Publisher.ActivateSetting(" + std::to_string(setting) + "," + (value ? value : "") + ")");
}

void SettingsPublisherSdk::WillRotateToInterfaceOrientation(int orientation, double)
{
    Record("Publisher.WillRotate(" + std::to_string(orientation) + ")");
}

void SettingsPublisherSdk::DidRotateFromInterfaceOrientation(int orientation)
{
    Record("Publisher.DidRotate(" + std::to_string(orientation) + ")");
}

LumeretTerms* SettingsPublisherSdk::CreateTerms(LumeretTermsDelegate* delegate, bool preCOPPA, int complianceLevel)
{
    // preCOPPA false with level 1 is recorded as "Terms.Init(0,1)".
    Record("Terms.Init(" + std::to_string(preCOPPA ? 1 : 0) + "," + std::to_string(complianceLevel) + ")");
    return new SettingsTerms(delegate, gateAnswer_, dialogAnswer_, log_);
}

void SettingsPublisherSdk::Record(const std::string& call) const
{
    if (log_)
        log_->Record(call);
}
