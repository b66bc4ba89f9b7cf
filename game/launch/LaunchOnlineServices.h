#pragma once
// The online services the launch starts: Game Center authentication after
// game-active mode, and push registration when the application thread starts
// its frames (register when the age gate was passed, unregister otherwise).
// RecordingOnlineServices records what was asked and hands it on: the sign-in
// to the game services bridge (game/online/GameCenterBridge.h), the device
// token to the push registration (game/online/PushRegistration.h); each does
// nothing when the launch did not start it.

#include <string>

class PlatformCallLog;
class PushNotifications;

class LaunchOnlineServices {
public:
    virtual ~LaunchOnlineServices() = default;
    // Main thread.
    virtual void AuthenticateLocalPlayer() = 0;
    // Application thread (message 9).
    virtual void RegisterForRemoteNotifications() = 0;
    virtual void UnregisterForRemoteNotifications() = 0;
    // Main thread: the device token of a registration, as upper-case
    // hexadecimal text, for the push registration.
    virtual void SetDeviceToken(const std::string& token) = 0;
};

class RecordingOnlineServices : public LaunchOnlineServices {
public:
    // push: the platform's registration the push requests go to (may be null).
    explicit RecordingOnlineServices(PlatformCallLog* log = nullptr, PushNotifications* push = nullptr)
        : log_(log), push_(push)
    {
    }
    void AuthenticateLocalPlayer() override;
    void RegisterForRemoteNotifications() override;
    void UnregisterForRemoteNotifications() override;
    void SetDeviceToken(const std::string& token) override;
    const std::string& GetDeviceToken() const { return deviceToken_; }

private:
    void Record(const std::string& call);
    PlatformCallLog* log_;
    PushNotifications* push_;
    std::string deviceToken_;
};
