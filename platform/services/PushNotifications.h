#pragma once
// The phone's push notification registration. Registering gives the
// application its device token: here a random 32-byte token kept in
// "<device>/Push/DeviceToken" (owner-only; made on the first registration,
// the same on every later one, as a device's token stays). No notification
// server reaches this machine: notifications arrive only when a test or a
// scripted input says so.
//
// Register and Unregister: any thread (the application thread registers when
// its frames start); the answer reaches the delegate on the main queue
// (MainQueue.h), as the platform answers on the main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class PushNotificationsDelegate {
public:
    virtual ~PushNotificationsDelegate() = default;
    virtual void DidRegisterForRemoteNotifications(const uint8_t* token, size_t length) = 0;
    virtual void DidFailToRegisterForRemoteNotifications(int code, const std::string& description) = 0;
};

class PushNotifications {
public:
    static constexpr size_t kTokenBytes = 32;
    // The error code of a token that cannot be kept.
    static constexpr int kErrorNoToken = 3000;

    // folder: where the token lives (created when needed).
    explicit PushNotifications(std::string folder);

    // Main thread, before any registration; null: answers are dropped. The
    // delegate must outlive the main queue's pending answers.
    void SetDelegate(PushNotificationsDelegate* delegate) { delegate_.store(delegate); }
    void Register();
    void Unregister();
    bool IsRegistered() const { return registered_.load(); }

private:
    // The kept token, or a new one written there; false when neither works.
    bool LoadOrCreateToken(std::string& token, std::string& error) const;

    std::string folder_;
    std::atomic<PushNotificationsDelegate*> delegate_{nullptr};
    std::atomic<bool> registered_{false};
};
