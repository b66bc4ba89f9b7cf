#pragma once
// The online services the launch starts: Game Center authentication after
// game-active mode, and push registration when the application thread starts
// its frames (register when the age gate was passed, unregister otherwise).
// The online-services subsystem implements them; until then
// RecordingOnlineServices only logs and records what was asked.

#include <string>

class PlatformCallLog;

class LaunchOnlineServices {
public:
    virtual ~LaunchOnlineServices() = default;
    // Main thread.
    virtual void AuthenticateLocalPlayer() = 0;
    // Application thread (message 9).
    virtual void RegisterForRemoteNotifications() = 0;
    virtual void UnregisterForRemoteNotifications() = 0;
};

class RecordingOnlineServices : public LaunchOnlineServices {
public:
    explicit RecordingOnlineServices(PlatformCallLog* log = nullptr) : log_(log) {}
    void AuthenticateLocalPlayer() override;
    void RegisterForRemoteNotifications() override;
    void UnregisterForRemoteNotifications() override;

private:
    void Record(const std::string& call);
    PlatformCallLog* log_;
};
