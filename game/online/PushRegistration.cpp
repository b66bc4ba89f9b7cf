/*
 * Forwards push registration calls to platform objects held in file-level pointers. Install fills
 * the pointers and Uninstall clears them, so a call outside that span does nothing.
 */
#include "game/online/PushRegistration.h"

#include "platform/services/PushNotifications.h"

#include "core/base/GameConsole.h"

namespace {

PushNotifications* gHelper = nullptr;
PushTokenRequest* gRequest = nullptr;
PushServerSettings gSettings;

}  // namespace

void PushRegistration::Install(PushNotifications* helper, PushTokenRequest* request, const PushServerSettings& settings)
{
    // Both pointers are borrowed and must stay valid until Uninstall; the settings are copied.
    gHelper = helper;
    gRequest = request;
    gSettings = settings;
}

void PushRegistration::Uninstall()
{
    gHelper = nullptr;
    gRequest = nullptr;
    gSettings = PushServerSettings();
}

void PushRegistration::Register()
{
    if (!gHelper)
        return;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[Push] Registering...");
    gHelper->Register();
}

void PushRegistration::Unregister()
{
    if (!gHelper)
        return;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[Push] Unregistering...");
    gHelper->Unregister();
}

bool PushRegistration::SendToken(const std::string& token, bool remove)
{
    // Without a request object the test stops at gRequest and the answer is false.
    return gRequest && gRequest->Send(token, remove, gSettings);
}
