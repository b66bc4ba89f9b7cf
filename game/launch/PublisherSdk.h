#pragma once
// What the game's launch needs of the publisher SDK core: the session
// (LumeretCorvelSession: start with the application id, version, theme and
// secret key; orientations; settings; rotation events) and the terms and age
// gate (Terms) with its delegate. The SDK's own session implements this; until
// it runs here, SettingsPublisherSdk stands in for it.
//
// Main thread.

#include <string>

// The gate's answers (the Terms delegate).
class LumeretTermsDelegate {
public:
    virtual ~LumeretTermsDelegate() = default;
    virtual void AgeVerificationCriteriaMet() = 0;
    virtual void AgeVerificationCriteriaNotMet() = 0;
    // The gate must show its screens first (ShowUI); it answers afterwards.
    virtual void AgeVerificationPendingDialogDisplay() = 0;
};

// The terms and age gate (Terms).
class LumeretTerms {
public:
    virtual ~LumeretTerms() = default;
    // Decides from what the player answered before: one of the delegate's
    // callbacks follows (at once or later).
    virtual void Evaluate() = 0;
    // Shows the gate's screens over the game's view (showUIUsingViewController:).
    virtual void ShowUI() = 0;
};

struct PublisherSessionConfig {
    std::string applicationId;
    std::string version;
    std::string theme;
    std::string secretKey;  // never logged
};

class ViewController;

class PublisherSdk {
public:
    virtual ~PublisherSdk() = default;
    // The window's root view controller, on which the gate shows its screens
    // (not owned; null: none yet).
    virtual void SetRootViewController(ViewController*) {}
    // initWithAppID:delegate:version:theme:secretKey:. False when the session
    // cannot start (logged without the key).
    virtual bool StartSession(const PublisherSessionConfig& config) = 0;
    virtual void LockToOrientationList(const int* orientations, int count) = 0;
    virtual void ActivateSetting(int setting, const char* value) = 0;
    virtual void WillRotateToInterfaceOrientation(int orientation, double duration) = 0;
    virtual void DidRotateFromInterfaceOrientation(int orientation) = 0;
    // initWithDelegate:preCOPPA:termsComplianceLevel:uiConfig: with the
    // default UI configuration. Owned by the caller.
    virtual LumeretTerms* CreateTerms(LumeretTermsDelegate* delegate, bool preCOPPA, int complianceLevel) = 0;
};
