#pragma once
// The publisher SDK's launch services until the SDK runs here: the session
// only checks and records its configuration, and the terms gate answers from
// the launch settings ("Terms gate answer": "criteria met", "not met" or
// "pending dialog"; after "pending dialog" the screens answer with "Terms
// dialog answer"). Main thread.

#include "game/launch/PublisherSdk.h"

#include <string>

class PlatformCallLog;

class SettingsPublisherSdk : public PublisherSdk {
public:
    SettingsPublisherSdk(std::string gateAnswer, std::string dialogAnswer, PlatformCallLog* log = nullptr);

    bool StartSession(const PublisherSessionConfig& config) override;
    void LockToOrientationList(const int* orientations, int count) override;
    void ActivateSetting(int setting, const char* value) override;
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int orientation) override;
    LumeretTerms* CreateTerms(LumeretTermsDelegate* delegate, bool preCOPPA, int complianceLevel) override;

    bool IsSessionStarted() const { return sessionStarted_; }

private:
    void Record(const std::string& call) const;

    std::string gateAnswer_;
    std::string dialogAnswer_;
    bool sessionStarted_ = false;
    PlatformCallLog* log_;
};
