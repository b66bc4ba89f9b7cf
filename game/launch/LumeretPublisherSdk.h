#pragma once
// The publisher SDK at the game's launch: the real Lumeret session
// (publisher_sdk/core/LumeretCorvelSession.h) started with the launch
// settings' application id, version, theme, secret key and social host. The
// terms and age gate still answer from the launch settings
// (SettingsPublisherSdk) until the SDK's own gate runs here.
//
// Made and released by the launch; releasing it writes the SDK's data store
// and stops its HTTP client. Main thread.

#include "game/launch/PublisherSdk.h"
#include "game/launch/SettingsPublisherSdk.h"

#include <string>

class LumeretPublisherSdk : public PublisherSdk {
public:
    // socialHost: the SDK server's base address (https, or http to this machine).
    LumeretPublisherSdk(std::string socialHost, std::string gateAnswer, std::string dialogAnswer,
                        PlatformCallLog* log = nullptr);
    ~LumeretPublisherSdk() override;

    bool StartSession(const PublisherSessionConfig& config) override;
    void LockToOrientationList(const int* orientations, int count) override;
    void ActivateSetting(int setting, const char* value) override;
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int orientation) override;
    LumeretTerms* CreateTerms(LumeretTermsDelegate* delegate, bool preCOPPA, int complianceLevel) override;

private:
    std::string socialHost_;
    SettingsPublisherSdk terms_;
};
