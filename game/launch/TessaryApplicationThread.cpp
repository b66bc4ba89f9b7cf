/*
 * Carries out the game's push registration at the end of the application thread's initialization
 * and implements the online calls behind it. FinishInitialization picks register or unregister by
 * the age gate. RecordingOnlineServices notes each call by name before handing it to the Game
 * Center bridge, the push service or the push server. The online, push and log pointers may all be
 * null, and the step that needs one is then skipped.
 */
#include "game/launch/TessaryApplicationThread.h"

#include "game/launch/LaunchOnlineServices.h"
#include "game/launch/TessaryAppDelegate.h"
#include "game/online/GameCenterBridge.h"
#include "game/online/PushRegistration.h"

#include "core/base/GameConsole.h"
#include "platform/services/PlatformCallLog.h"
#include "platform/services/PushNotifications.h"

TessaryApplicationThread::TessaryApplicationThread(const char* title, const ApplicationServices& services,
                                                   LaunchOnlineServices* online)
    : ApplicationThread(title, services), online_(online)
{
}

void TessaryApplicationThread::FinishInitialization()
{
    // Runs before the null check, so the engine's part of the initialization happens even when the
    // game has no online services.
    ApplicationThread::FinishInitialization();
    if (!online_)
        return;
    if (TessaryAppDelegate::IsAgeGatePassed())
        online_->RegisterForRemoteNotifications();
    else
        online_->UnregisterForRemoteNotifications();
}

void RecordingOnlineServices::AuthenticateLocalPlayer()
{
    Record("GameCenter.Authenticate");
    // Nothing when the launch started no game services.
    gGameCenterBridge.Authenticate();
}

void RecordingOnlineServices::RegisterForRemoteNotifications()
{
    Record("Push.Register");
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "LaunchOnlineServices: push notifications requested");
    if (push_)
        push_->Register();
}

void RecordingOnlineServices::UnregisterForRemoteNotifications()
{
    Record("Push.Unregister");
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "LaunchOnlineServices: push notifications withdrawn");
    if (push_)
        push_->Unregister();
}

void RecordingOnlineServices::SetDeviceToken(const std::string& token)
{
    // The token identifies the device to the notification server: kept, not logged.
    deviceToken_ = token;
    Record("Push.DeviceToken");
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE,
                    "LaunchOnlineServices: the device token (%zu digits) goes to the push server", token.size());
    PushRegistration::SendToken(token, false);
}

void RecordingOnlineServices::Record(const std::string& call)
{
    // The log is optional: the callers carry on with the real call whether or not it was recorded.
    if (log_)
        log_->Record(call);
}
