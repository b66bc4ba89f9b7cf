#include "game/launch/LumeretPublisherSdk.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/LumeretCorvelSession.h"

#include "core/base/GameConsole.h"
#include "platform/services/LaunchSettings.h"

#include <cstdlib>
#include <vector>

LumeretPublisherSdk::LumeretPublisherSdk(std::string socialHost, std::string gateAnswer, std::string dialogAnswer,
                                         PlatformCallLog* log)
    : socialHost_(std::move(socialHost)), terms_(std::move(gateAnswer), std::move(dialogAnswer), log)
{
}

LumeretPublisherSdk::~LumeretPublisherSdk()
{
    LMHttpClient::Shared().Shutdown();
    LMPrivateLumeretCorvelSession::ReleaseSharedInstance();
    LMPrivateSession::ReleaseSharedInstance();
    LMTheming::ReleaseSharedInstance();
    LMDataStore::ReleaseSharedInstance();
    LMSocialHost::Clear();
}

bool LumeretPublisherSdk::StartSession(const PublisherSessionConfig& config)
{
    if (!LaunchSettings::IsValidSecretKey(config.secretKey)) {
        gConsole.PrintErrorf(0, "LumeretPublisherSdk: no valid publisher secret key in the launch settings; the "
                                "publisher session does not start");
        return false;
    }
    if (!LMSocialHost::Set(socialHost_)) {
        gConsole.PrintErrorf(0, "LumeretPublisherSdk: no usable \"Publisher social host\" in the launch settings; the "
                                "publisher session does not start");
        return false;
    }
    const double version = std::strtod(config.version.c_str(), nullptr);
    return LumeretCorvelSession::InitWithAppID(config.applicationId, nullptr, version, config.theme, config.secretKey);
}

void LumeretPublisherSdk::LockToOrientationList(const int* orientations, int count)
{
    LumeretCorvelSession::LockToOrientationList(std::vector<int>(orientations, orientations + count));
}

void LumeretPublisherSdk::ActivateSetting(int setting, const char* value)
{
    LumeretCorvelSession::ActivateLumeretSetting(setting, value ? LMValue::String(value) : LMValue());
}

void LumeretPublisherSdk::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    LumeretCorvelSession::WillRotateToInterfaceOrientation(orientation, duration);
}

void LumeretPublisherSdk::DidRotateFromInterfaceOrientation(int orientation)
{
    LumeretCorvelSession::DidRotateFromInterfaceOrientation(orientation);
}

LumeretTerms* LumeretPublisherSdk::CreateTerms(LumeretTermsDelegate* delegate, bool preCOPPA, int complianceLevel)
{
    return terms_.CreateTerms(delegate, preCOPPA, complianceLevel);
}
